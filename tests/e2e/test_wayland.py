#!/usr/bin/python3
"""Tapbell in a Wayland session: on a headless Weston compositor when the user
asks for Wayland, and the advice it gives when a Wayland session has no X display.

Run: /usr/bin/python3 tests/e2e/test_wayland.py --binary build/tapbell
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None


class WaylandTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tapbell-wayland-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.program_dir = os.path.join(self.tmp, "program")
        os.mkdir(self.program_dir)
        shutil.copy2(BINARY, self.program_dir)
        with open(os.path.join(self.program_dir, "Tapbell.Ini"), "w", encoding="utf-8") as ini:
            ini.write("[TAPBELL]\nALARM=0\n")

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_RUNTIME_DIR=self.runtime, SDL_AUDIODRIVER="dummy")
        env.update(extra)
        return env

    def start_weston(self):
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=wayland-tapbell", "--idle-time=0"],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.end, weston)
        socket = os.path.join(self.runtime, "wayland-tapbell")
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            self.assertIsNone(weston.poll(), "weston ended before it opened its socket")
            self.assertLess(time.monotonic(), deadline, "weston opened no socket in 10 s")
            time.sleep(0.05)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def test_runs_on_wayland_when_asked_and_says_what_it_cannot_do(self):
        self.start_weston()
        tapbell = subprocess.Popen([os.path.join(self.program_dir, "tapbell")],
                                   env=self.env(WAYLAND_DISPLAY="wayland-tapbell", QT_QPA_PLATFORM="wayland"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.end, tapbell)
        time.sleep(3)
        self.assertIsNone(tapbell.poll(), "tapbell ended on Wayland instead of running")
        tapbell.terminate()
        _, err = tapbell.communicate(timeout=10)
        lines = [line for line in err.decode("utf-8", "replace").splitlines() if line.startswith("tapbell:")]
        self.assertEqual(len(lines), 1, err)
        self.assertIn("Wayland", lines[0])
        self.assertIn("front", lines[0])

    def test_wayland_session_without_x_display_is_told_of_xwayland(self):
        result = subprocess.run([os.path.join(self.program_dir, "tapbell")],
                                env=self.env(WAYLAND_DISPLAY="wayland-0"), capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        err = result.stderr.decode("utf-8", "replace")
        self.assertIn("XWayland", err)
        self.assertNotIn("Xvfb", err)

    def test_no_desktop_at_all_is_told_of_xvfb(self):
        result = subprocess.run([os.path.join(self.program_dir, "tapbell")],
                                env=self.env(), capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertIn("xvfb-run", result.stderr.decode("utf-8", "replace"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--shots")  # taken like the other end-to-end tests; nothing here is photographed
    options, rest = parser.parse_known_args()
    BINARY = os.path.abspath(options.binary)
    unittest.main(argv=[sys.argv[0]] + rest)
