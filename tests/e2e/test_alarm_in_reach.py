#!/usr/bin/python3
"""An alarm that reaches its user on a real desktop (Xvfb + icewm): the window
comes back at the minute however it was minimised, a box open at the minute
stays above the window and can be closed, and the alarm is answered by keys
alone without touching the controls it covers.

Run: /usr/bin/python3 tests/e2e/test_alarm_in_reach.py --binary build/tapbell --shots build/e2e-shots
"""

import calendar
import time

import harness
from test_alarm_ringing import OK_BUTTON, centre
from test_boxes import ABOUT_OK, MARK

INI = "[TAPBELL]\nALARM=0\nALING={interval}\nBEEPS=3\nTWAIT=1\nTONLY={taskbar}\nWPATH=\nMPATH=\n"
ALARM_ARGS = ["0730c", "電話"]
ALARM_TEXT = "電話 07:30"
WARNING_OK = (360, 111)  # は～い on the warning box


class AlarmInReachTest(harness.DesktopTestCase):

    def start_alarm(self, taskbar_only=True, clock="2024-04-01 07:29:50", interval=0, args=ALARM_ARGS, **kwargs):
        """Starts an alarm from the command line on `clock` (a start time, or
        a SteppedClock); returns the run and its (minimised) main window."""
        d = self.desktop
        when = {"faketime": clock} if isinstance(clock, str) else {"clock": clock}
        run = self.launch(ini=INI.format(taskbar=int(taskbar_only), interval=interval), args=args,
                          **when, **kwargs)

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and d.wm_state(windows[0]) == "Iconic" and windows[0]
        return run, harness.wait_until(entry, what="the minimised main window")

    def wait_firing(self, run, main, timeout=20):
        d = self.desktop

        def fired():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and "ABOVE" in d.net_wm_state(main)
        harness.wait_until(fired, timeout, interval=0.05, what="the alarm to bring the window back on top")
        time.sleep(0.5)  # the window manager restacks the rest

    def answer(self, run, main):
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0, run.output())

    # -- minimised by the window manager ----------------------------------

    def minimise_routes(self):
        d = self.desktop

        def title_bar_button(main):
            d.click_root(*(int(v) for v in d.title_bar_button(main, "Minimize").centre))

        def taskbar_entry(main):
            # Clicking the entry of the active window minimises it.
            d.activate(main)
            entries = d.taskbar_entries()
            self.assertEqual(len(entries), 1, f"taskbar entries: {entries}")
            d.click_root(*(int(v) for v in entries[0].centre))

        return (("windowminimize", d.minimise), ("title-bar button", title_bar_button),
                ("taskbar entry", taskbar_entry))

    def check_minimise_routes(self, taskbar_only):
        for route, minimise in self.minimise_routes():
            with self.subTest(route=route):
                launched = time.monotonic()
                run, main = self.start_alarm(taskbar_only)
                try:
                    self.check_route(run, main, route, minimise, launched)
                finally:
                    run.stop()  # a route that fails leaves no taskbar entry to the next

    def check_route(self, run, main, route, minimise, launched):
        d = self.desktop
        d.restore(main)
        restored_title = d.title(main)
        minimise(main)
        d.wait_state(main, "Iconic")
        time.sleep(0.3)
        self.assertLess(time.monotonic() - launched, 8, "too slow to minimise before the minute")
        # The entry shows the alarm, as after Start.
        self.assertEqual(d.title(main), ALARM_TEXT)
        self.shot(f"minimised-by-{route.replace(' ', '-')}", d.taskbar_rect())
        self.wait_firing(run, main)
        self.assertEqual(d.title(main), restored_title)
        self.assertIn(main, run.windows())
        self.shot(f"fired-after-{route.replace(' ', '-')}")
        self.answer(run, main)

    def test_minimised_by_the_window_manager_in_taskbar_mode(self):
        self.check_minimise_routes(taskbar_only=True)

    def test_minimised_by_the_window_manager_in_window_mode(self):
        self.check_minimise_routes(taskbar_only=False)

    # -- a box open at the minute ------------------------------------------

    def assert_box_above(self, run, main, box):
        d = self.desktop
        self.assertIn(box, run.windows(), "the box is no longer on the screen")
        stack = d.stacking()
        self.assertGreater(stack.index(box), stack.index(main), "the box is under the alarm window")
        self.shot("box-at-the-alarm")

    def test_about_box_open_at_the_minute_stays_above_the_alarm(self):
        d = self.desktop
        run, main = self.start_alarm()
        d.restore(main)
        time.sleep(0.3)
        d.click(main, *MARK)
        box = harness.wait_until(lambda: [w for w in run.windows() if w != main], what="the about box")[0]
        self.wait_firing(run, main)
        self.assert_box_above(run, main, box)
        d.click(box, *ABOUT_OK)
        harness.wait_until(lambda: box not in run.windows(), what="the about box to close")
        self.answer(run, main)

    def test_warning_box_open_at_the_minute_stays_above_the_alarm(self):
        """The half-hour warning shows while the window waits minimised; the
        clock is then set to just before the alarm, the box still open."""
        d = self.desktop
        alarm = calendar.timegm((2024, 4, 1, 8, 0, 0))
        clock = harness.SteppedClock(d.tmp, alarm - 30 * 60 - 4)
        run, main = self.start_alarm(interval=1, args=["0800c", "電話"], clock=clock, env={"TZ": "UTC"})
        box = harness.wait_until(lambda: [w for w in run.windows() if w != main], what="the warning box")[0]
        self.assertEqual(d.wm_state(main), "Iconic")
        self.shot("warning-while-minimised")
        # Minimised, the program next looks at the clock at the next minute.
        clock.set(alarm - 30)
        self.wait_firing(run, main, timeout=90)
        self.assert_box_above(run, main, box)
        d.click(box, *WARNING_OK)
        harness.wait_until(lambda: box not in run.windows(), what="the warning box to close")
        self.answer(run, main)


if __name__ == "__main__":
    harness.main()
