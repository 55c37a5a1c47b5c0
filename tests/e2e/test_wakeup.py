#!/usr/bin/python3
"""Waking the computer for the alarm, on the real binary with its wake-up
helper beside it: while an alarm is armed exactly one wake-up timer on
CLOCK_REALTIME_ALARM exists in the program's process tree, for the alarm's
minute (moved with a picker, then for the snoozed minute); none before スタート,
while it rings, or after 解除する (clear), わかったよ, 終了する, a SIGHUP or a SIGKILL.

The helper runs on the system's clock, so the program's clock starts
tomorrow (see wakeups.fake_day): the alarm's moment is then ahead of both.

Run: /usr/bin/python3 tests/e2e/test_wakeup.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import signal
import time

import harness
import wakeups
from geometry import (CLEAR, MORE_BUTTON, OK_BUTTON, PHONE, QUIT, START, activity_button, centre, hour_button,
                      minute_button)

INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=2\nTWAIT=1\nTONLY=0\nWPATH=\nMPATH=\n"
# The helper copied beside the program is made executable before the program starts.
MAKE_HELPER_EXECUTABLE = ("/bin/sh", "-c", 'chmod 755 "${0%/*}/tapbell-wakeup" && exec "$0" "$@"')


class WakeUpTest(harness.DesktopTestCase):

    def launch_with_helper(self, clock, args=()):
        helper = os.path.join(os.path.dirname(os.path.abspath(harness.OPTIONS.binary)), "tapbell-wakeup")
        with open(helper, "rb") as f:
            files = {"tapbell-wakeup": f.read()}
        return self.launch(ini=INI, faketime=clock, args=args, files=files, wrapper=MAKE_HELPER_EXECUTABLE)

    def main_window(self, run):
        d = self.desktop
        return run.wait_window("Tapbell", what="the main window", predicate=lambda w: "DIALOG" not in d.window_types(w))

    def wait_one_wake_up(self, run, day, hh_mm):
        """Waits until the one wake-up in the tree is for hh:mm on day; returns the helper's pid."""
        def armed():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with status {run.process.returncode}:\n{run.output()}")
            found = wakeups.wake_ups(run.pid)
            return len(found) == 1 and found[0][1] == wakeups.moment(day, hh_mm) and found
        try:
            found = harness.wait_until(armed, what=f"one wake-up for {hh_mm}")
        except harness.HarnessError:
            raise AssertionError(f"wake-ups: {wakeups.wake_ups(run.pid)}, expected one for "
                                 f"{wakeups.moment(day, hh_mm)}:\n{run.output()}") from None
        # And only one: a helper that was moved is gone, not just ending.
        time.sleep(0.3)
        self.assertEqual(wakeups.wake_ups(run.pid), found)
        return found[0][0]

    def wait_none(self, run, helpers):
        harness.wait_until(lambda: all(wakeups.gone(pid) for pid in helpers), 3, what=f"helpers {helpers} to end")
        if run.alive():
            self.assertEqual(wakeups.wake_ups(run.pid), [])

    def test_armed_moved_snoozed_and_acknowledged(self):
        d = self.desktop
        day = wakeups.fake_day()
        launched = time.monotonic()
        run = self.launch_with_helper(f"{day} 07:29:30")
        main = self.main_window(run)
        time.sleep(1.5)  # past the first tick
        self.assertEqual(wakeups.wake_ups(run.pid), [], "a wake-up before スタート")

        for spot in (hour_button(7), minute_button(30), activity_button(PHONE), START):
            d.click(main, *spot)
        d.wait_state(main, "Iconic")
        helpers = [self.wait_one_wake_up(run, day, "07:30")]

        # A picker pressed while armed moves the wake-up with the alarm.
        d.restore(main)
        time.sleep(0.3)
        d.click(main, *minute_button(35))
        helpers.append(self.wait_one_wake_up(run, day, "07:35"))
        d.click(main, *minute_button(30))
        helpers.append(self.wait_one_wake_up(run, day, "07:30"))
        self.assertEqual(len(set(helpers)), 3, "each move starts a helper for the new moment")
        self.assertTrue(wakeups.gone(helpers[0]) and wakeups.gone(helpers[1]))
        self.assertLess(time.monotonic() - launched, 28, "too slow to move the alarm before its minute")

        # Ringing, nothing is armed: the helper ended at its moment.
        # The window, restored for the pickers, stays on top from the firing on.
        harness.wait_until(lambda: "ABOVE" in d.net_wm_state(main), 45, what="the alarm to fire")
        self.wait_none(run, helpers)
        time.sleep(harness.CLICK_HELD_BACK)

        d.click(main, *centre(MORE_BUTTON))
        d.wait_state(main, "Iconic")
        helpers.append(self.wait_one_wake_up(run, day, "07:31"))

        d.restore(main)
        time.sleep(harness.CLICK_HELD_BACK)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(10), 0, run.output())
        self.wait_none(run, helpers)
        self.assertNotIn("cannot wake", run.output())

    def test_clear_quit_and_kill_end_the_wake_up(self):
        d = self.desktop
        day = wakeups.fake_day()
        # SIGHUP as a logout sends it to the program alone.
        for how in ("解除する", "終了する", "SIGHUP", "SIGKILL"):
            with self.subTest(how):
                run = self.launch_with_helper(f"{day} 07:20:00", args=["0730c", "電話"])
                main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
                helper = self.wait_one_wake_up(run, day, "07:30")
                if how.startswith("SIG"):
                    os.kill(run.pid, getattr(signal, how))
                    run.process.wait(5)
                else:
                    d.restore(main)
                    time.sleep(0.3)
                    d.click(main, *(CLEAR if how == "解除する" else QUIT))
                    if how == "終了する":
                        self.assertEqual(run.wait_exit(10), 0, run.output())
                self.wait_none(run, [helper])
                if how == "解除する":
                    self.assertTrue(run.alive())
                    run.stop()


if __name__ == "__main__":
    harness.main()
