"""Drives the real Tapbell binary on a private X desktop: Xvfb with icewm, or
with another window manager (WINDOW_MANAGERS) on a session bus of its own.

Everything here talks to X through the command-line tools installed by
scripts/install-deps (xdotool, xprop, xwininfo, xclip, ImageMagick's import),
so the tests need nothing beyond the Python standard library; only the
assistive-technology tests read the AT-SPI tree, through python3-gi's Atspi.

Every wait has a timeout, and every process started here is ended again by
Desktop.stop(), which also runs when a test fails or the desktop is used as a
context manager and an exception escapes.

This file is where a test script starts: main() and DesktopTestCase, and the
harness's names under one roof (`import harness`, `from harness import ...`).
Each concern has a module of its own beside it:

    waiting         wait_until, HarnessError and the timeouts
    x_session       the X display, the window managers, the processes on it
    x_windows       the windows: found, their properties and states; MapWatch
    x_input         clicks, keys, typing, the window manager's actions
    pictures        screenshots, Image, the colours the tests count
    desktop         Desktop, made of the five above, and a window to type into
    program         the program under test (Tapbell) and its faked clock
    sound_capture   the program's sound from SDL's disk output
    accessibility   the AT-SPI tree, on a session bus of the script's own
    screen_reader   Orca speaking into a file
    ping_watch      _NET_WM_PING, as a window manager asks a window
    hostile         a hung bus, stalling sound servers, full and hung disks
    fixtures        files for the program: settings, sounds, pictures
    geometry        Rect and the places on the windows that tests share
"""

import os
import unittest
from dataclasses import dataclass

from accessibility import ACCESSIBILITY_ENV, AccessibleApp, run_on_private_session_bus
from desktop import Desktop
from geometry import Rect
from hostile import SessionBus
from pictures import Image, is_strong_red, is_white
from ping_watch import PingWatch
from program import LIBFAKETIME, REAL_FILE_TIMES, SteppedClock, Tapbell
from screen_reader import ScreenReader
from sound_capture import CAPTURE_CHANNELS, CAPTURE_RATE, SILENCE_RMS, burst_starts, read_capture
from waiting import DEFAULT_TIMEOUT, TOOL_TIMEOUT, HarnessError, wait_until
from x_session import ICEWM_PREFERENCES, SCREEN_HEIGHT, SCREEN_WIDTH, SESSION_BUS_CONFIG, WINDOW_MANAGERS
from x_windows import MapWatch

__all__ = [
    "ACCESSIBILITY_ENV", "AccessibleApp", "run_on_private_session_bus", "Desktop", "Rect", "SessionBus",
    "Image", "is_strong_red", "is_white", "PingWatch", "LIBFAKETIME", "REAL_FILE_TIMES", "SteppedClock",
    "Tapbell", "ScreenReader", "CAPTURE_CHANNELS", "CAPTURE_RATE", "SILENCE_RMS", "burst_starts",
    "read_capture", "DEFAULT_TIMEOUT", "TOOL_TIMEOUT", "HarnessError", "wait_until", "ICEWM_PREFERENCES",
    "SCREEN_HEIGHT", "SCREEN_WIDTH", "SESSION_BUS_CONFIG", "WINDOW_MANAGERS", "MapWatch",
    "CLICK_HELD_BACK", "KEYS_HELD_BACK", "WINDOW_MANAGER", "REPO_ROOT", "Options", "OPTIONS", "main",
    "DesktopTestCase",
]

# A window that comes up by itself (the alarm, a box it brings) takes no
# click for a second after it appears, counted from the focus when the window
# manager gives it a little later: the click was aimed at what lay there
# before. The tests wait that second and the focus's lag from what they see.
# Keys act once the keyboard has been quiet for KEYS_HELD_BACK.
CLICK_HELD_BACK = 1.5
KEYS_HELD_BACK = 1.5
# The window manager of DesktopTestCase, for running a test on each in turn.
WINDOW_MANAGER = os.environ.get("TAPBELL_E2E_WM", "icewm")


# -- command line of the test scripts ---------------------------------------

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@dataclass
class Options:
    binary: str
    shots_dir: str


OPTIONS = Options(binary=os.environ.get("TAPBELL_BINARY", os.path.join(REPO_ROOT, "build", "tapbell")),
                  shots_dir=os.environ.get("TAPBELL_SHOTS", os.path.join(REPO_ROOT, "build", "e2e-shots")))


def main(argv=None):
    """Runs the unittest cases of __main__ after taking --binary and --shots off the command line.

    Usage: test_x.py [--binary build/tapbell] [--shots build/e2e-shots] [unittest options]
    """
    import argparse
    import sys

    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary")
    parser.add_argument("--shots")
    known, rest = parser.parse_known_args(sys.argv[1:] if argv is None else argv)
    if known.binary:
        OPTIONS.binary = os.path.abspath(known.binary)
    if known.shots:
        OPTIONS.shots_dir = os.path.abspath(known.shots)
    if not os.access(OPTIONS.binary, os.X_OK):
        sys.exit(f"no tapbell binary at {OPTIONS.binary}; build it first or pass --binary")
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)


class DesktopTestCase(unittest.TestCase):
    """One desktop per test class; every program a test launches ends with the test."""

    desktop = None
    icewm_winoptions = ""  # see Desktop

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(shots_dir=OPTIONS.shots_dir, wm=WINDOW_MANAGER, icewm_winoptions=cls.icewm_winoptions)
        cls.desktop.start()
        cls.addClassCleanup(cls.desktop.stop)

    def setUp(self):
        self._shots = 0

    def launch(self, **kwargs):
        """Desktop.launch of the binary under test, ended (after a last screenshot) when the test ends."""
        run = self.desktop.launch(OPTIONS.binary, **kwargs)
        self.addCleanup(run.stop)
        # Cleanups run last-in first-out: a program still running when the test
        # ends (a failure, mostly) is photographed before it is ended.
        self.addCleanup(lambda: run.alive() and self.shot("left-running"))
        return run

    def shot(self, label, rect=None):
        """Keeps a screenshot named after the test, for looking at after a failure."""
        self._shots += 1
        wm = "" if self.desktop.wm == "icewm" else f"-{self.desktop.wm}"
        return self.desktop.screenshot(f"{self._testMethodName}{wm}-{self._shots:02d}-{label}", rect)
