#!/usr/bin/python3
"""Start-up arguments on the real binary under Xvfb + icewm: an alarm set and
started from the command line, a clock time already past, times that do not
convert, the time-from-now form, the banner message, and arguments meant to
break it.

Run: /usr/bin/python3 tests/e2e/test_command_line.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import time
import unittest

import harness
from fixtures import QUIET_INI
from geometry import (CLIENT_SIZE, CURRENT_TIME_ROW, HEADLINE, NOW_PANELS, PHONE, PLAN_PANELS, START, Rect,
                      activity_button, hour_button, minute_button, without)
from pictures import is_aqua, is_dark, is_navy
from window_log import WindowLog

MORNING = "2024-04-01 07:00:00"
# Command-line starts in a row on each window manager.
STARTS_IN_A_ROW = int(os.environ.get("TAPBELL_E2E_STARTS", "4"))
# The banner's message line, in client coordinates of the main window.
MESSAGE_LINE = Rect(10, 238, 570, 22)


def is_green(rgb):
    r, g, b = rgb
    return g >= 90 and r <= 60 and b <= 60


def navy_columns(image):
    """Client x of every column of the message line with navy in it."""
    return sorted({x for x in range(MESSAGE_LINE.x, MESSAGE_LINE.right)
                   if image.count(is_navy, Rect(x, MESSAGE_LINE.y, 1, MESSAGE_LINE.height))})


class CommandLineTest(harness.DesktopTestCase):

    def is_main_window(self, window):
        d = self.desktop
        g = d.geometry(window)
        return (g.width, g.height) == CLIENT_SIZE and "DIALOG" not in d.window_types(window)

    def start(self, args, clock=MORNING, taskbar_only=True):
        return self.launch(ini=QUIET_INI.format(taskbar=int(taskbar_only)), faketime=clock, args=args)

    def main_window(self, run):
        return run.wait_window(predicate=self.is_main_window, what="the main window")

    def settled_picture(self, main):
        """The client area after the first tick (which fills the current time
        and the day's progress bar), with the pointer off the window so no
        button is lit."""
        d = self.desktop
        d.pointer_to(d.width - 10, 10)
        harness.wait_until(lambda: d.grab_window(main).count(is_dark, NOW_PANELS) > 20, 5,
                           what="the first tick to show the current time")
        time.sleep(0.3)
        return d.grab_window(main)

    def clicked_picture(self, clicks):
        """The main window of a run without arguments after these clicks: what
        the arguments are expected to have chosen."""
        run = self.start([])
        main = self.main_window(run)
        time.sleep(0.3)
        for spot in clicks:
            self.desktop.click(main, *spot)
        picture = self.settled_picture(main)
        run.stop()
        return picture

    def assert_same_choice(self, picture, expected, what):
        """The two windows agree everywhere but the ticking current time."""
        for rect in without(Rect(0, 0, *CLIENT_SIZE), CURRENT_TIME_ROW):
            self.assertEqual(list(picture.pixels(rect)), list(expected.pixels(rect)),
                             f"{what}: the window differs from the clicked one in {rect}")

    # -- an alarm from the command line ----------------------------------

    def test_started_alarm_stays_in_the_taskbar_until_the_minute(self):
        d = self.desktop
        watch = d.watch_maps()
        launched = time.monotonic()
        run = self.start(["0730c", "電話"], clock="2024-04-01 07:29:55")

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and d.title(windows[0]) == "電話 07:30" and windows
        windows = harness.wait_until(entry, what="the taskbar entry with the alarm")
        self.assertEqual(len(windows), 1, "one taskbar entry")
        main = windows[0]
        self.assertEqual(d.wm_state(main), "Iconic")
        self.assertEqual(d.visible_name(main) or d.title(main), "電話 07:30")
        self.assertEqual(run.windows(), [])
        frame = d.top_level(main)
        self.shot("taskbar")

        # Shortly before the minute: nothing of the program was ever mapped,
        # not even for a moment between creation and minimising.
        self.assertLess(time.monotonic() - launched, 4.3, "too slow to look before the minute")
        time.sleep(max(0.0, launched + 4.3 - time.monotonic()))
        watch.mark("before-the-minute")
        self.assertEqual(d.wm_state(main), "Iconic")
        self.assertNotIn(main, watch.of_kind("MapNotify"))
        self.assertEqual(watch.mapped(before="before-the-minute"), [], "a window was mapped before the alarm")

        harness.wait_until(lambda: main in run.windows(), 10, interval=0.02, what="the alarm to fire")
        self.assertLessEqual(time.monotonic() - launched, 5 + 2.0, "fired late")
        self.assertIn(frame, watch.mapped(), "the watch missed the firing's map: it proves nothing")
        self.assertEqual(d.wm_state(main), "Normal")
        harness.wait_until(lambda: "ABOVE" in d.net_wm_state(main), 5, what="the alarm window to stay on top")
        harness.wait_until(lambda: d.active_window() == main, what="the alarm window to become active")
        # First shown by the firing, in the centre of the work area. The frame is
        # known only once mapped, so allow half of it.
        frame = d.frame_geometry(main)
        left, right, top, bottom = d.frame_extents(main)
        area = d.workarea()
        self.assertLessEqual(abs(frame.centre[0] - area.centre[0]), (left + right) / 2 + 1, f"{frame} in {area}")
        self.assertLessEqual(abs(frame.centre[1] - area.centre[1]), (top + bottom) / 2 + 1, f"{frame} in {area}")
        time.sleep(0.3)
        self.shot("fired", d.frame_geometry(main))
        self.assertGreater(d.grab_window(main).count(harness.is_strong_red, HEADLINE), 1500, "the red 時間ですよ～")

    def test_started_alarm_stays_minimised_on_any_window_manager(self):
        """The user types into another program and starts the alarm from the
        command line, again and again, taskbar mode on and off by turns,
        while a taskbar follows every window. However the window manager
        first maps a window that starts minimised (mutter and KWin map it
        normal, then minimise it a moment later), each start is still
        minimised 2 s after its entry appeared, the entry reading the alarm,
        and the window being typed into keeps the focus all along: nothing
        asks for the focus, the active window never changes.
        TAPBELL_E2E_STARTS starts."""
        d = self.desktop
        cover = d.start_cover()
        log = WindowLog(d)
        self.addCleanup(log.stop)
        for attempt in range(STARTS_IN_A_ROW):
            taskbar_only = attempt % 2 == 0
            with self.subTest(attempt=attempt, taskbar_only=taskbar_only):
                if d.active_window() != cover:
                    d.activate(cover)  # taken by a start that failed
                d.type_text("ok ")
                log.mark(f"launch-{attempt}")
                run = self.start(["0730c", "電話"], taskbar_only=taskbar_only)
                try:
                    main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
                    time.sleep(2)
                    log.mark(f"settled-{attempt}")
                    events = log.events(after=f"launch-{attempt}", before=f"settled-{attempt}")
                    story = "; what happened, from the start:\n" + WindowLog.story(events, {main, cover})
                    seen = (d.wm_state(main), d.title(main), d.active_window() == cover)
                    self.assertEqual(seen, ("Iconic", "電話 07:30", True),
                                     "(state, title, whether the cover is active) 2 s after the start" + story)
                    self.assertEqual(WindowLog.focus_changes(events), [], "the focus was asked for or moved" + story)
                    self.assertTrue(run.alive(), run.output())
                finally:
                    run.stop()

    def test_clock_time_already_past_ends_at_once_without_a_window(self):
        d = self.desktop
        watch = d.watch_maps()
        # 07:30:00 passed a second ago.
        run = self.start(["0730c", "電話"], clock="2024-04-01 07:30:01")
        self.assertEqual(run.wait_exit(5), 0)
        watch.mark("ended")
        self.assertEqual(run.output(), "tapbell: 07:30 has already passed today, so no alarm is set; "
                                       "the mode letter \"-\" rings tomorrow: tapbell 0730-\n",
                         "one line on standard error says why")
        self.assertEqual(watch.of_kind("ReparentNotify"), [], "a window was given to the window manager")
        self.assertEqual(watch.mapped(), [], "a window was mapped")
        with open(run.ini_path, encoding="utf-8") as ini:
            self.assertEqual(ini.read(), QUIET_INI.format(taskbar=1), "the settings file was rewritten")

    def test_help_and_version_answer_on_standard_output(self):
        watch = self.desktop.watch_maps()
        for option in ("--help", "--version"):
            with self.subTest(option):
                run = self.start([option])
                self.assertEqual(run.wait_exit(5), 0)
                if option == "--help":
                    self.assertIn("Usage: tapbell [HHMMx [activity [message]]]", run.output())
                    self.assertIn("tomorrow if the time has passed", run.output())
                    self.assertIn("Settings file: " + run.ini_path, run.output())
                else:
                    self.assertRegex(run.output(), r"^Tapbell \d+\.\d+\n$")
        self.assertEqual(watch.mapped(), [], "a window was mapped")

    def test_capital_c_chooses_the_alarm_and_leaves_start_to_the_user(self):
        d = self.desktop
        expected = self.clicked_picture([hour_button(7), minute_button(30), activity_button(PHONE)])
        run = self.start(["0730C", "電話"])
        main = self.main_window(run)
        self.assertEqual(run.windows(), [main], "no box with a valid time")
        picture = self.settled_picture(main)
        self.shot("chosen", d.frame_geometry(main))
        self.assertEqual(d.wm_state(main), "Normal", "Start was pressed")
        self.assertEqual(d.title(main), "Tapbell")
        self.assertGreater(picture.count(is_aqua, PLAN_PANELS), 30, "the planned time in aqua")
        self.assert_same_choice(picture, expected, "0730C 電話")
        # Start is enabled: pressing it now starts the alarm.
        d.click(main, *START)
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), "電話 07:30")

    def test_time_that_does_not_convert_is_reported_before_the_window_shows(self):
        d = self.desktop
        nothing_chosen = self.clicked_picture([])
        cases = (
            # argument, message, what the window is then to show chosen
            ("9900a", "加算時間を指定したパラメータ 9900 は不適当な値です", [minute_button(0)]),
            ("0799C", "アラーム時刻を指定したパラメータ 0799 は不適当な値です", [hour_button(7)]),
            ("2460c", "アラーム時刻を指定したパラメータ 2460 は不適当な値です", []),
        )
        for argument, message, clicks in cases:
            with self.subTest(argument=argument):
                expected = self.clicked_picture(clicks) if clicks else nothing_chosen
                run = self.start([argument])
                box = run.wait_window("Tapbell", what="the message box")
                self.assertIn("DIALOG", d.window_types(box))
                self.assertIn("MODAL", d.net_wm_state(box))
                self.assertEqual(run.windows(), [box], "the main window is up before the message")
                self.shot("message", d.frame_geometry(box))
                d.click(box, 120, 18, repeat=3)
                line = harness.wait_until(lambda: d.selection("primary"), what="the message selected")
                self.assertEqual(line.strip(), message)
                self.assertEqual(run.windows(), [box], "the main window appeared while the message was open")

                g = d.geometry(box)
                d.click(box, g.width - 50, g.height - 24)  # OK, the lone button at the bottom right
                main = self.main_window(run)
                harness.wait_until(lambda: run.windows() == [main], what="the message to close")
                picture = self.settled_picture(main)
                self.shot("main", d.frame_geometry(main))
                self.assert_same_choice(picture, expected, argument)
                if clicks:
                    self.assertNotEqual(list(picture.pixels(PLAN_PANELS)), list(nothing_chosen.pixels(PLAN_PANELS)),
                                        "the plan panels show nothing chosen")
                run.stop()

    def start_meal_from_now(self):
        """0030a 食事 at 10:07:45 in window mode; returns the run and its main window."""
        d = self.desktop
        run = self.start(["0030a", "食事"], clock="2024-04-01 10:07:45", taskbar_only=False)
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the main window")[0]
        return run, main

    def test_time_from_now_in_window_mode_puts_the_alarm_in_the_caption(self):
        d = self.desktop
        run, main = self.start_meal_from_now()
        # 10:07:45 + 00:30 is 10:37, down to the five minutes: 10:35.
        harness.wait_until(lambda: d.title(main) == "食事 10:35", what=f"the alarm caption (it is {d.title(main)!r})")
        time.sleep(0.5)
        self.shot("started")
        self.assertEqual(d.title(main), "食事 10:35", "the caption keeps the alarm")
        self.assertEqual(d.managed_windows(run.pid), [main])

    def test_time_from_now_in_window_mode_minimises_as_start_by_hand_does(self):
        d = self.desktop
        run, main = self.start_meal_from_now()
        harness.wait_until(lambda: d.title(main) == "食事 10:35", what="the alarm caption")
        d.wait_state(main, "Iconic", timeout=3)
        self.assertEqual(run.windows(), [], "the window is still on the screen")

    def banner_pictures(self, *messages):
        """{message: picture} of runs with `0730C 電話 message` (None: no message)."""
        pictures = {}
        for message in messages:
            run = self.start(["0730C", "電話"] + ([message] if message else []))
            main = self.main_window(run)
            pictures[message] = self.settled_picture(main)
            self.shot("banner", self.desktop.frame_geometry(main))
            run.stop()
        return pictures

    def test_message_is_shown_on_the_banner_as_plain_text(self):
        pictures = self.banner_pictures(None, "会議室へ", "<b>会議室へ</b>")
        self.assertEqual(navy_columns(pictures[None]), [], "the message line shows with no message")
        plain = navy_columns(pictures["会議室へ"])
        marked = navy_columns(pictures["<b>会議室へ</b>"])
        self.assertGreater(len(plain), 30, "the message is drawn")
        # One leading space, then the text from the left of the line.
        self.assertTrue(MESSAGE_LINE.x + 4 <= plain[0] <= MESSAGE_LINE.x + 12, f"the text starts at x={plain[0]}")
        self.assertLessEqual(abs(marked[0] - plain[0]), 3)
        # Read as markup, <b>…</b> would leave the same bold text; drawn as
        # text, "<b>" and "</b>" widen it by seven letters.
        self.assertGreater(marked[-1] - plain[-1], 35, f"plain text ends at {plain[-1]}, marked up at {marked[-1]}")

    def test_message_covers_the_tag_line(self):
        pictures = self.banner_pictures(None, "会議室へ")
        self.assertGreater(pictures[None].count(is_green, MESSAGE_LINE), 100, "the tag line is where it was")
        self.assertEqual(pictures["会議室へ"].count(is_green, MESSAGE_LINE), 0, "the tag line shows through the message")

    # -- arguments meant to break it ---------------------------------------

    def test_hostile_arguments_neither_crash_nor_stop_the_program(self):
        d = self.desktop
        cases = {
            # Not UTF-8 at all: each byte must become some character, not an error.
            "broken UTF-8": [b"07\xff\xfe\xc3\x28C", b"\xe9\x9b", b"\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc"],
            "control characters": ["0730\x07", "\x1b[31m電話", "line\none\r\t\x01\x7f\x1b]0;title\x07"],
            # Linux takes no single argument over 128 KiB: the longest message
            # there can be, and 1 MB spread over every argument.
            "longest message": ["0730C", "電話", "会議室へ" * 10900],
            "1 MB in all": ["0730C" + "9" * 131000, "電話" * 21000, "会議室へ" * 10900] + ["x" * 131000] * 5,
            "more than three": ["0730C", "電話", "会議", "extra", "0815c", ""],
            "Qt's own options": ["0730C", "電話", "会議", "-style", "fusion", "-reverse"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                run = self.start(args)
                main = self.main_window(run)
                time.sleep(0.5)
                self.assertTrue(run.alive(), run.output())
                self.assertEqual(d.wm_state(main), "Normal")
                self.shot(name.replace(" ", "-"), d.frame_geometry(main))
                d.close_box(main)
                self.assertEqual(run.wait_exit(10), 0, run.output())


if __name__ == "__main__":
    harness.main()
