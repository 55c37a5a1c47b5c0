#!/usr/bin/python3
"""An alarm that reaches its user on a real desktop (Xvfb + icewm): the window
comes back at the minute however it was minimised, a box open at the minute
stays above the window and can be closed, and the alarm is answered by keys
alone without touching the controls it covers.

The cases of a user busy in another program run on each window manager in
harness.WINDOW_MANAGERS (TAPBELL_E2E_WM names it; icewm by default): the
window comes back over a window the user has just typed into, and a click
that was aimed at what lay there before it is held back.

Run: /usr/bin/python3 tests/e2e/test_alarm_in_reach.py --binary build/tapbell --shots build/e2e-shots
"""

import calendar
import time

import harness
from geometry import ABOUT_OK, MARK, MORE_BUTTON, OK_BUTTON, centre

INI = "[TAPBELL]\nALARM=0\nALING={interval}\nBEEPS=3\nTWAIT=1\nTONLY={taskbar}\nWPATH=\nMPATH=\n"
ALARM_ARGS = ["0730c", "電話"]
ALARM_TEXT = "電話 07:30"
WARNING_OK = (360, 111)  # は～い on the warning box


class AlarmInReachTest(harness.DesktopTestCase):

    def start_alarm(self, taskbar_only=True, clock="2024-04-01 07:29:50", interval=0, args=ALARM_ARGS,
                    minimised=True, **kwargs):
        """Starts an alarm from the command line on `clock` (a start time, or
        a SteppedClock); returns the run and its main window, once minimised
        if `minimised`."""
        d = self.desktop
        when = {"faketime": clock} if isinstance(clock, str) else {"clock": clock}
        run = self.launch(ini=INI.format(taskbar=int(taskbar_only), interval=interval), args=args,
                          **when, **kwargs)

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and (not minimised or d.wm_state(windows[0]) == "Iconic") and windows[0]
        return run, harness.wait_until(entry, what="the minimised main window")

    def wait_firing(self, run, main, timeout=20, settle=0.5):
        """Waits until the alarm has brought the window back on top, and then
        `settle` seconds; returns when it was seen back (time.monotonic())."""
        d = self.desktop

        def fired():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and "ABOVE" in d.net_wm_state(main)
        harness.wait_until(fired, timeout, interval=0.05, what="the alarm to bring the window back on top")
        seen = time.monotonic()
        time.sleep(settle)  # the window manager restacks the rest
        return seen

    def answer(self, run, main, fired):
        time.sleep(max(0.0, fired + harness.CLICK_HELD_BACK + 0.2 - time.monotonic()))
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
        fired = self.wait_firing(run, main)
        self.assertEqual(d.title(main), restored_title)
        self.assertIn(main, run.windows())
        self.shot(f"fired-after-{route.replace(' ', '-')}")
        self.answer(run, main, fired)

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
        fired = self.wait_firing(run, main)
        self.assert_box_above(run, main, box)
        d.click(box, *ABOUT_OK)
        harness.wait_until(lambda: box not in run.windows(), what="the about box to close")
        self.answer(run, main, fired)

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
        fired = self.wait_firing(run, main, timeout=90)
        self.assert_box_above(run, main, box)
        # Shown again as the alarm window's own when it came up: a click at once is held back.
        time.sleep(harness.CLICK_HELD_BACK + 0.2)
        d.click(box, *WARNING_OK)
        harness.wait_until(lambda: box not in run.windows(), what="the warning box to close")
        self.answer(run, main, fired)

    # -- a user busy in another program, on each window manager -------------

    def minimised_after_use(self, clock):
        """An alarm from the command line that the user has had on screen and
        minimised again: the program has seen no event of its own since."""
        d = self.desktop
        run, main = self.start_alarm(clock=clock, minimised=False)
        # However the window manager first maps it (mutter: normal, then
        # minimised), it has settled before the user restores it.
        seen = {"state": None, "since": time.monotonic()}

        def settled():
            state = d.wm_state(main)
            if state != seen["state"]:
                seen.update(state=state, since=time.monotonic())
            return state is not None and time.monotonic() - seen["since"] >= 0.5
        harness.wait_until(settled, what="the window's first state to settle")
        d.restore(main)
        time.sleep(0.3)
        d.minimise(main)
        d.wait_state(main, "Iconic")
        return run, main

    def come_back_over_typing(self, run, main, cover, text, button):
        """The user types `text` into the cover until shortly before the
        minute; the alarm must come back shown, on top and active, and a click
        on `button` 0.2 s after it came back, aimed at the cover, does nothing.
        Returns when it was seen back."""
        d = self.desktop
        d.activate(cover)
        d.type_text(text)
        fired = self.wait_firing(run, main, settle=0)
        time.sleep(max(0.0, fired + 0.2 - time.monotonic()))
        d.click(main, *centre(button))
        time.sleep(max(0.0, fired + 0.8 - time.monotonic()))
        self.assertTrue(run.alive(), "a click 0.2 s after the alarm came up answered it")
        self.assertEqual(d.wm_state(main), "Normal")
        harness.wait_until(lambda: d.active_window() == main, 3, what="the alarm window to take the focus")
        stack = d.stacking()
        self.assertGreater(stack.index(main), stack.index(cover), "the alarm window is under the cover")
        self.shot("back-over-the-cover")
        return fired

    def test_comes_back_over_a_window_being_typed_into(self):
        """The user had the window on screen and minimised it, so the program
        has seen no event since; then they typed into another program. At the
        minute the window comes back; a click on わかったよ 0.2 s later does
        nothing, one 1.5 s later ends the program."""
        d = self.desktop
        run, main = self.minimised_after_use("2024-04-01 07:29:44")
        cover = d.start_cover()
        fired = self.come_back_over_typing(run, main, cover, "Notes for the call:\nask about the dates ", OK_BUTTON)
        time.sleep(max(0.0, fired + 1.5 - time.monotonic()))
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_snoozed_alarm_comes_back_over_a_window_being_typed_into(self):
        """The snooze's second firing, a minute later, the same."""
        d = self.desktop
        run, main = self.minimised_after_use("2024-04-01 07:29:46")
        cover = d.start_cover()
        fired = self.come_back_over_typing(run, main, cover, "first ", MORE_BUTTON)
        time.sleep(max(0.0, fired + 1.5 - time.monotonic()))
        d.click(main, *centre(MORE_BUTTON))
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), ALARM_TEXT)
        # Typed into until shortly before the second firing, at 07:31.
        time.sleep(max(0.0, fired + 52 - time.monotonic()))
        fired = self.come_back_over_typing(run, main, cover, "and second ", OK_BUTTON)
        self.answer(run, main, fired)


class RefusingWindowManagerTest(harness.DesktopTestCase):
    """icewm told to let only the user focus Tapbell: a desktop that refuses
    even a pager's request to bring it forward."""

    icewm_winoptions = "tapbell.ignoreActivationMessages: 1\ntapbell.noFocusOnMap: 1\n"

    def test_refused_focus_flags_the_taskbar_entry_urgent(self):
        """The window comes up on top all the same, without the focus; its
        taskbar entry is flagged urgent until the user clicks into it."""
        d = self.desktop
        run = self.launch(ini=INI.format(taskbar=1, interval=0), args=ALARM_ARGS, faketime="2024-04-01 07:29:54")
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
        cover = d.start_cover()
        d.type_text("typing on ")
        harness.wait_until(lambda: d.wm_state(main) == "Normal" and "ABOVE" in d.net_wm_state(main), 15,
                           what="the alarm window on top")
        harness.wait_until(lambda: d.urgent(main) and "DEMANDS_ATTENTION" in d.net_wm_state(main), 3,
                           what="the taskbar entry flagged urgent")
        self.assertEqual(d.active_window(), cover, "the window manager did not refuse: the case proves nothing")
        self.shot("flagged-urgent")
        d.click(main, 300, 60)  # on the headline
        harness.wait_until(lambda: d.active_window() == main, what="the alarm window to take the focus")
        harness.wait_until(lambda: not d.urgent(main) and "DEMANDS_ATTENTION" not in d.net_wm_state(main),
                           what="the flag to be taken back")
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0, run.output())


if __name__ == "__main__":
    harness.main()
