#!/usr/bin/python3
"""The desktop notification of a firing alarm, against a real notification
daemon (dunst) on a private session bus: posted at the minute with the alarm's
texts, bringing the window back when clicked, and taken away by わかったよ.

Run: /usr/bin/python3 tests/e2e/test_notification.py --binary build/tapbell --shots build/e2e-shots
"""

import json
import os
import re
import signal
import subprocess
import time

import harness
from geometry import OK_BUTTON, centre
from sound_capture import heard

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"


class NotificationDesktop(harness.DesktopTestCase):
    """A desktop with a session bus and dunst of its own."""

    def taskbar_entry(self, run):
        d = self.desktop

        def entry():
            windows = d.managed_windows(run.pid)
            return windows and d.title(windows[0]) == "電話 07:30" and windows[0]
        return harness.wait_until(entry, what="the taskbar entry with the alarm")

    def start_session_bus(self):
        d = self.desktop
        socket = os.path.join(d.tmp, f"session-bus-{len(d._processes)}")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--address=unix:path={socket}"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(d._end, bus)
        self.bus_process = bus
        harness.wait_until(lambda: os.path.exists(socket), what="the session bus")
        self.bus = f"unix:path={socket}"
        self.monitor_log = os.path.join(d.tmp, "bus-monitor.log")
        with open(self.monitor_log, "wb") as log:
            monitor = subprocess.Popen(["dbus-monitor", "--address", self.bus,
                                        "interface='org.freedesktop.Notifications'"],
                                       stdout=log, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(d._end, monitor)
        dunst = subprocess.Popen(["dunst"], env=d.env({"DBUS_SESSION_BUS_ADDRESS": self.bus}),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(d._end, dunst)
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "0", what="dunst on the bus")

    def dunstctl(self, *args):
        done = subprocess.run(["dunstctl", *args], env=self.desktop.env({"DBUS_SESSION_BUS_ADDRESS": self.bus}),
                              capture_output=True, text=True, timeout=harness.TOOL_TIMEOUT)
        return done.stdout.strip() if done.returncode == 0 else None

    def bus_traffic(self):
        with open(self.monitor_log, encoding="utf-8", errors="replace") as log:
            return log.read()


class NotificationTest(NotificationDesktop):

    def test_alarm_is_notified_and_the_notice_withdrawn(self):
        d = self.desktop
        self.start_session_bus()
        run = self.launch(ini=INI, args=["0730c", "電話", "会議室へ"], faketime="2024-04-01 07:29:57",
                          env={"DBUS_SESSION_BUS_ADDRESS": self.bus})
        main = self.taskbar_entry(run)
        self.assertEqual(self.dunstctl("count", "displayed"), "0", "nothing before the minute")

        harness.wait_until(lambda: d.wm_state(main) == "Normal", 15, what="the alarm to fire")
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "1", what="the notification to show")
        traffic = self.bus_traffic()
        self.assertIn('member=Notify', traffic)
        self.assertIn('string "時間ですよ～"', traffic)
        # The banner's message of the command line under the alarm.
        self.assertIn('string "電話 07:30\n会議室へ"', traffic)
        # Run from a folder of its own, the program has no icon in the desktop's
        # theme: the notification carries its own picture as a file.
        icon = re.search(r'member=Notify\n\s*string "Tapbell"\n\s*uint32 \d+\n\s*string "([^"]*)"', traffic).group(1)
        self.assertTrue(os.path.isabs(icon), f"the notification's icon is {icon!r}, not a file")
        self.assertEqual(self.picture(icon), self.picture(os.path.join(harness.REPO_ROOT, "resources", "icon.bmp")))

        # Clicked, the notification brings the window back.
        d.minimise(main)
        d.wait_state(main, "Iconic")
        self.dunstctl("action", "0")
        d.wait_state(main, "Normal")

        time.sleep(harness.CLICK_HELD_BACK)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("member=CloseNotification", self.bus_traffic())
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "0", what="the notification to go")

    @staticmethod
    def picture(path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                             timeout=harness.TOOL_TIMEOUT).stdout
        image = harness.Image(ppm)
        return image.width, image.height, list(image.pixels())

    def test_no_session_bus_means_no_notice_and_no_delay(self):
        d = self.desktop
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:58",
                          env={"DBUS_SESSION_BUS_ADDRESS": "", "XDG_RUNTIME_DIR": d.tmp})
        main = self.taskbar_entry(run)
        harness.wait_until(lambda: d.wm_state(main) == "Normal", 15, what="the alarm to fire")
        time.sleep(harness.CLICK_HELD_BACK)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0)
        self.assertNotIn("dbus", run.output().lower())



BEEP_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"


def shown_text(markup):
    """What a notification server that reads markup (dunst, through Pango) shows of `markup`."""
    import gi
    gi.require_version("Pango", "1.0")
    from gi.repository import Pango
    return Pango.parse_markup(markup, -1, "\0")[2]


class NotificationFaultTest(NotificationDesktop):
    """The notification's server reads markup, or its bus stops answering."""

    def test_message_shows_as_typed(self):
        self.start_session_bus()
        message = "<b>x</b> & <会議室>"
        run = self.launch(ini=INI, args=["0730c", "電話", message], faketime="2024-04-01 07:29:58",
                          env={"DBUS_SESSION_BUS_ADDRESS": self.bus})
        self.taskbar_entry(run)
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "1", 10, what="the notification to show")
        self.shot("notification")
        # dunst keeps what it showed once the notification is closed.
        self.dunstctl("close-all")
        history = harness.wait_until(lambda: json.loads(self.dunstctl("history") or "{}").get("data", [[]])[0], 5,
                                     what="the notification in dunst's history")
        self.assertEqual(shown_text(history[0]["message"]["data"]), f"時間ですよ～\n電話 07:30\n{message}")
        self.assertTrue(run.alive(), run.output())

    def test_bus_stopped_before_the_minute(self):
        self.start_session_bus()
        launched = time.monotonic()
        run = self.launch(ini=BEEP_INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:56",
                          env={"DBUS_SESSION_BUS_ADDRESS": self.bus}, capture_audio=True)
        main = self.taskbar_entry(run)
        minute = launched + 4
        time.sleep(max(0.0, minute - 2 - time.monotonic()))
        os.kill(self.bus_process.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, self.bus_process.pid, signal.SIGCONT)
        harness.wait_until(lambda: heard(run), minute + 10 - time.monotonic(), interval=0.05,
                           what="the alarm's sound")
        self.assertLessEqual(time.monotonic() - minute, 2.0, "the alarm's sound came late")
        harness.wait_until(lambda: self.desktop.wm_state(main) == "Normal", 2, what="the alarm window")
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(3), 0, run.output())


if __name__ == "__main__":
    harness.main()
