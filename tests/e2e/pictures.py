"""The screen as pictures: grabbing it (ImageMagick's import), reading the
pixels back, and the colours the tests count in them."""

import os
import re
import subprocess

from geometry import Rect
from waiting import TOOL_TIMEOUT, HarnessError


class Image:
    """An RGB picture read from a binary PPM (P6)."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        # Header: magic, width, height, maxval, separated by whitespace or comments.
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(ppm, pos)
            if not match:
                raise HarnessError("not a PPM picture")
            fields.append(match.group(2))
            pos = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError(f"unsupported picture format {fields[0]!r}/{fields[3]!r}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:pos + 1 + 3 * self.width * self.height]
        if len(self.data) != 3 * self.width * self.height:
            raise HarnessError("truncated PPM picture")

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def pixels(self, rect=None):
        """Yields the (r, g, b) of every pixel in rect (the whole picture by default)."""
        rect = rect or Rect(0, 0, self.width, self.height)
        for y in range(max(rect.y, 0), min(rect.bottom, self.height)):
            row = 3 * y * self.width
            for x in range(max(rect.x, 0), min(rect.right, self.width)):
                i = row + 3 * x
                yield self.data[i], self.data[i + 1], self.data[i + 2]

    def count(self, predicate, rect=None):
        return sum(1 for p in self.pixels(rect) if predicate(p))


def distinct_colours(image, rect):
    return len(set(image.pixels(rect)))


# -- colours that more than one test counts -----------------------------------

def is_strong_red(rgb):
    r, g, b = rgb
    return r >= 170 and g <= 80 and b <= 80


def is_white(rgb):
    return min(rgb) >= 250


def is_dark(rgb):
    return max(rgb) <= 60


def is_aqua(rgb):
    r, g, b = rgb
    return r < 90 and g > 180 and b > 180


def is_navy(rgb):
    r, g, b = rgb
    return r <= 40 and g <= 40 and 90 <= b <= 170


class ScreenPictures:
    """Desktop's pictures of its screen (a mixin: needs run(), env(),
    workarea(), geometry(), width, height, wm and shots_dir)."""

    def grab(self, rect=None):
        """The screen (or part of it, in root coordinates) as an Image."""
        argv = ["import", "-window", "root"]
        if rect is not None:
            argv += ["-crop", rect.geometry(), "+repage"]
        try:
            done = subprocess.run(argv + ["-depth", "8", "ppm:-"], env=self.env(),
                                  capture_output=True, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise HarnessError("taking a screenshot took too long") from None
        if done.returncode != 0:
            raise HarnessError("import failed: " + done.stderr.decode("utf-8", errors="replace"))
        return Image(done.stdout)

    def taskbar_rect(self):
        """The strip of the screen outside the work area: icewm's taskbar at the bottom."""
        area = self.workarea()
        return Rect(0, area.bottom, self.width, self.height - area.bottom)

    def grab_window(self, window):
        """The client area of a window, in window-relative pixels."""
        return self.grab(self.geometry(window))

    def screenshot(self, name, rect=None, path=None):
        """Saves the screen (or rect of it) as a PNG in the shots directory;
        returns its path. None on Xwayland, whose root window has no picture."""
        if self.wm == "mutter-wayland":
            return None
        if path is None:
            if not self.shots_dir:
                return None
            os.makedirs(self.shots_dir, exist_ok=True)
            path = os.path.join(self.shots_dir, name + ".png")
        argv = ["import", "-window", "root"]
        if rect is not None:
            argv += ["-crop", rect.geometry(), "+repage"]
        self.run(argv + [path])
        return path
