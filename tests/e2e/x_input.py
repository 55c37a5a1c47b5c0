"""Input to a Desktop as a user gives it, through XTEST (xdotool): clicks,
keys and typing; the window manager's own actions (focus, minimise,
restore, move); and the X selections (xclip)."""

import subprocess
import time

from waiting import DEFAULT_TIMEOUT, TOOL_TIMEOUT, HarnessError, wait_until


class Input:
    """Desktop's input (a mixin: needs run(), env(), geometry(),
    frame_extents(), wait_state() and active_window())."""

    def click(self, window, x, y, button=1, repeat=1):
        """Clicks at (x, y) relative to the window's client area, through XTEST."""
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                  "click", "--repeat", str(repeat), "--delay", "80", str(button)])

    def click_root(self, x, y, button=1):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def press(self, window, x, y, button=1):
        """Moves to (x, y) of the window's client area and holds the button down."""
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "mousedown", str(button)])

    def release(self, button=1):
        """Lets go of a button held by press(), wherever the pointer is now."""
        self.run(["xdotool", "mouseup", str(button)])

    def pointer_to(self, x, y):
        """Moves the pointer to (x, y) on the screen, no button changing."""
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def activate(self, window, timeout=DEFAULT_TIMEOUT):
        """Asks the window manager to focus the window and waits until it has."""
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        wait_until(lambda: self.active_window() == window, timeout, what=f"window {window} to become active")

    def minimise(self, window):
        """Asks the window manager to minimise the window, as its title-bar button does."""
        self.run(["xdotool", "windowminimize", str(window)])

    def restore(self, window, timeout=DEFAULT_TIMEOUT):
        """Restores a minimised window the way a taskbar does (_NET_ACTIVE_WINDOW) and waits for it."""
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        self.wait_state(window, "Normal", timeout)

    def key(self, *keys):
        """Types keys (xdotool names, e.g. 'Return', 'alt+F4') to whatever has the focus.

        These go through XTEST like real keystrokes, so the window manager's
        own key bindings see them too.
        """
        self.run(["xdotool", "key", "--delay", "50", *keys])

    def close_box(self, window):
        """Clicks the close button on the window manager's title bar (icewm's rightmost button)."""
        client = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        title_bar = top - bottom  # the frame's top minus its border
        self.click_root(client.right - title_bar // 2, client.y - title_bar // 2 - 1)

    def selection(self, name="primary"):
        """The text of an X selection ('primary' or 'clipboard'), None when nobody offers one."""
        try:
            done = subprocess.run(["xclip", "-selection", name, "-o", "-t", "UTF8_STRING"],
                                  env=self.env(), capture_output=True, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"reading the {name} selection took too long") from None
        return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None


    def type_text(self, text, delay_ms=120):
        """Types text through XTEST into whatever has the focus, as a user
        types: a key every delay_ms; each newline as Return."""
        for i, line in enumerate(text.split("\n")):
            if i:
                self.run(["xdotool", "key", "Return"])
                time.sleep(delay_ms / 1000)
            if line:
                self.run(["xdotool", "type", "--delay", str(delay_ms), line],
                         timeout=TOOL_TIMEOUT + len(line) * delay_ms / 1000)

    def move(self, window, x, y):
        """Moves a window (its frame's top left) to (x, y) on the screen."""
        self.run(["xdotool", "windowmove", str(window), str(x), str(y)])
