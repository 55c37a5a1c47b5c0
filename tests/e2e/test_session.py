#!/usr/bin/env python3
"""Session restore with a real X session manager (tests/e2e/session_manager.c,
on libSM): saved while an alarm waits, the session holds a command that arms
the same alarm again; saved with nothing armed, it asks not to be restarted."""

import os
import socket
import subprocess
import threading
import time

import harness
from fixtures import QUIET_INI
from geometry import HEADLINE
from sound_capture import heard

SESSION_MANAGER = os.environ.get("TAPBELL_SESSION_MANAGER", os.path.join(harness.REPO_ROOT, "build", "tests", "e2e",
                                                                         "session_manager"))
RESTART_IF_RUNNING, RESTART_NEVER = 0, 3
OK_BUTTON_CENTRE = (208 + 60, 180 + 15)


class SessionManager:
    """The test's session manager, talked to line by line."""

    def __init__(self, test):
        self.process = subprocess.Popen([SESSION_MANAGER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, errors="backslashreplace")
        test.addCleanup(self.stop)
        self.address = self.expect("SESSION_MANAGER=").split("=", 1)[1]

    def expect(self, start, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                raise harness.HarnessError(f"the session manager ended before saying {start!r}")
            if line.startswith(start):
                return line.rstrip("\n")
        raise harness.HarnessError(f"the session manager did not say {start!r}")

    def save(self):
        """Saves the session for a shutdown: the client's restart command and style."""
        self.process.stdin.write("save\n")
        self.process.stdin.flush()
        found = {}
        while True:
            line = self.expect("")
            if line == "saved":
                return found.get("RestartCommand", "").split("\t"), int(found.get("RestartStyleHint", RESTART_IF_RUNNING))
            name, _, value = line.partition("=")
            found[name] = value

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class SessionRestoreTest(harness.DesktopTestCase):

    def is_main_window(self, window):
        return self.desktop.geometry(window).width == 590 and "DIALOG" not in self.desktop.window_types(window)

    def taskbar_entry(self, run, title):
        """The program's one window the window manager lists, once titled `title`."""
        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = self.desktop.managed_windows(run.pid)
            return len(windows) == 1 and self.desktop.title(windows[0]) == title and windows[0]
        return harness.wait_until(entry, what=f"the taskbar entry {title!r}")

    def test_an_armed_alarm_is_armed_again_after_the_next_login(self):
        d = self.desktop
        manager = SessionManager(self)
        ini = QUIET_INI.format(taskbar=1)
        run = self.launch(ini=ini, faketime="2024-04-01 07:29:35", args=["0730c", "電話", "会議室へ"],
                          env={"SESSION_MANAGER": manager.address})
        self.taskbar_entry(run, "電話 07:30")
        manager.expect("registered")
        command, style = manager.save()
        self.assertEqual(command, [os.path.join(run.directory, "tapbell"), "0730-", "電話", "会議室へ"])
        self.assertEqual(style, RESTART_IF_RUNNING)
        # The session ends: the manager tells the program to die, and it ends cleanly.
        self.assertEqual(run.wait_exit(5), 0, run.output())
        self.assertEqual(d.managed_windows(run.pid), [])

        # The next login: the command the session holds, in the program's folder, still before 07:30.
        again = self.launch(ini=ini, faketime="2024-04-01 07:29:52", args=command[1:])
        main = self.taskbar_entry(again, "電話 07:30")
        self.assertEqual(d.wm_state(main), "Iconic", "the restarted alarm does not wait in the taskbar")
        harness.wait_until(lambda: d.wm_state(main) == "Normal"
                           and d.grab_window(main).count(harness.is_strong_red, HEADLINE) > 1500,
                           20, what="the restarted alarm to fire at 07:30")
        self.shot("fired-after-restart", d.frame_geometry(main))
        time.sleep(harness.CLICK_HELD_BACK)
        d.click(main, *OK_BUTTON_CENTRE)
        self.assertEqual(again.wait_exit(5), 0, again.output())

    def test_nothing_armed_asks_not_to_be_restarted(self):
        manager = SessionManager(self)
        run = self.launch(ini=QUIET_INI.format(taskbar=1), faketime="2024-04-01 07:00:00",
                          env={"SESSION_MANAGER": manager.address})
        run.wait_window(predicate=self.is_main_window, what="the main window")
        manager.expect("registered")
        _, style = manager.save()
        self.assertEqual(style, RESTART_NEVER)
        self.assertEqual(run.wait_exit(5), 0, run.output())



class SilentListener:
    """A session manager that takes connections and never says a word."""

    def __init__(self, test, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(path)
        self.socket.listen(8)
        self.address = f"local/{socket.gethostname()}:{path}"
        self.accepted = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()
        test.addCleanup(self.close)

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.accepted.append(connection)

    def close(self):
        self.socket.close()
        for connection in self.accepted:
            connection.close()


class SilentServicesTest(harness.DesktopTestCase):
    """A session manager that accepts and never answers, and a session bus
    that has stopped, at start: the window comes at once, the command
    line's alarm at its minute, and each service is given up, said once."""

    def test_silent_session_manager_and_stopped_bus(self):
        d = self.desktop
        manager = SilentListener(self, os.path.join(d.tmp, "silent-manager"))
        bus = harness.SessionBus(self, d)
        bus.stop()
        launched = time.monotonic()
        run = self.launch(ini=QUIET_INI.format(taskbar=1).replace("ALARM=0", "ALARM=1"), faketime="2024-04-01 07:29:52",
                          args=["0730c", "電話"],
                          env={"SESSION_MANAGER": manager.address, **bus.env()}, capture_audio=True)

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and windows[0]
        main = harness.wait_until(entry, 5, what="the window within 5 s of the start")
        harness.wait_until(lambda: manager.accepted, 5, what="the program to call on the session manager")

        minute = launched + 8
        harness.wait_until(lambda: heard(run), minute + 10 - time.monotonic(), interval=0.05, what="the alarm's sound")
        self.assertLessEqual(time.monotonic() - minute, 2.0, "the alarm's sound came late")
        harness.wait_until(lambda: d.wm_state(main) == "Normal", 2, what="the alarm window")
        said = run.output()
        self.assertEqual(said.count("the session bus did not answer"), 1, said)
        self.assertEqual(said.count("the session manager did not answer"), 1, said)
        d.click(main, *OK_BUTTON_CENTRE)
        self.assertEqual(run.wait_exit(3), 0, run.output())


if __name__ == "__main__":
    harness.main()
