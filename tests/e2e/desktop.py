"""Desktop: a private X desktop to run the program on, put together from
its concerns: the X session and its window manager (x_session), the
windows on it (x_windows), a user's input (x_input), pictures of its
screen (pictures) and the program launched on it (program); with the other
programs a test runs beside it."""

import os

from pictures import ScreenPictures
from ping_watch import PingWatch
from program import ProgramLauncher
from waiting import DEFAULT_TIMEOUT, HarnessError, wait_until
from x_input import Input
from x_session import XSession
from x_windows import WindowQueries


class Desktop(XSession, WindowQueries, Input, ScreenPictures, ProgramLauncher):
    """A private X display with a window manager (icewm and its taskbar by
    default), and a tidy teardown."""

    def start_cover(self, timeout=DEFAULT_TIMEOUT):
        """Starts a GTK text window (cover_window.py) over most of the screen,
        clicks into it, and returns its window id once it has the focus."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cover_window.py")
        process = self._spawn(["/usr/bin/python3", script], log="cover.log",
                              env=self.env({"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}))

        def shown():
            if process.poll() is not None:
                raise HarnessError("the cover window exited:\n" + self._log("cover.log"))
            windows = self.windows(process.pid)
            return windows and self.wm_state(windows[0]) == "Normal" and windows[0]
        cover = wait_until(shown, timeout, what="the cover window")
        self.click(cover, 300, 200)
        wait_until(lambda: self.active_window() == cover, timeout, what="the cover window to take the focus")
        return cover

    def ping_watch(self, window, **kwargs):
        """Starts a PingWatch of the window; stop() it to read how it answered."""
        return PingWatch(self.display, window, **kwargs)
