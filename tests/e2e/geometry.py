"""Where things are: Rect, and the places on the program's windows that more
than one test looks at or clicks, in client coordinates of their window.

A place only one test uses stays with that test."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def centre(self):
        return (self.x + self.width / 2, self.y + self.height / 2)

    def offset(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.width, self.height)

    def geometry(self):
        """ImageMagick's WxH+X+Y form."""
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def centre(rect):
    return (rect.x + rect.width // 2, rect.y + rect.height // 2)


def without(rect, hole):
    """rect without hole, as rects, for a hole that reaches rect's right edge."""
    return [Rect(rect.x, rect.y, rect.width, hole.y - rect.y),
            Rect(rect.x, hole.y, hole.x - rect.x, hole.height),
            Rect(rect.x, hole.bottom, rect.width, rect.bottom - hole.bottom)]


# -- the main window ----------------------------------------------------------

CLIENT_SIZE = (590, 321)


# Centres of the controls.
def hour_button(hour):
    return (29 + hour * 23, 59)


def minute_button(minute):
    return (30 + minute // 5 * 23, 117)


def activity_button(number):
    return (43 + (number - 1) * 44, 177)


PHONE = 3  # the activity of the phone call

START = (430, 170)
SET_UP = (534, 183)
TASKBAR_ONLY_BOX = (452, 248)
SAVE = (439, 306)
MARK = (334, 114)  # the program mark, which opens the about box

PLAN_PANELS = Rect(400, 114, 173, 21)
BANNER_LETTERS = Rect(190, 255, 160, 55)   # the big red "Tapbell" when the strip is covered
CURRENT_TIME_ROW = Rect(360, 85, 230, 30)  # 現在: changes with every tick
NOW_PANELS = Rect(400, 92, 173, 21)        # its two clock panels


# -- the alarm panel, over the main window ------------------------------------

HEADLINE = Rect(172, 20, 417, 69)
OK_BUTTON = Rect(208, 180, 121, 31)
MORE_BUTTON = Rect(352, 180, 121, 31)
PHOTO = Rect(28, 20, 140, 185)


# -- the about box ------------------------------------------------------------

ABOUT_OK = (192, 180)
