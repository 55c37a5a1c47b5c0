#!/usr/bin/python3
"""Start-up and quitting of the real binary on Xvfb + icewm.

Run: /usr/bin/python3 tests/e2e/test_startup.py --binary build/tapbell --shots build/e2e-shots
"""

import calendar
import os
import time

import harness
from geometry import BANNER_LETTERS, CLIENT_SIZE, CURRENT_TIME_ROW, NOW_PANELS, Rect, without
from pictures import is_dark

CONFIGURED_INI = ("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
                  "WPATH=/home/u/chime.wav\nMPATH=\n")

FIRST_RUN_TEXT = ("最初に「動作設定」をしてください．ＭＩＤＩやＷＡＶＥを使用する場合は"
                  "ＭＩＤＩ／ＷＡＶＥファイルのパスも設定します．")

QUIT_BUTTON = (534, 208)          # 終了する
SETTINGS_STRIP = Rect(0, 230, 590, 91)
# The window test holds the wake-up to the millisecond; on a loaded desktop a
# repaint may come a little after the program woke.
CLOCK_GRACE = 0.1


class StartupTest(harness.DesktopTestCase):

    def is_main_window(self, window):
        d = self.desktop
        g = d.geometry(window)
        return (g.width, g.height) == CLIENT_SIZE and "DIALOG" not in d.window_types(window)

    def wait_main_window(self, run):
        return run.wait_window("Tapbell", predicate=self.is_main_window, what="the main window")

    def wait_greeting(self, run):
        """Waits for the first-run box and checks that it is all there is on the screen."""
        d = self.desktop
        box = run.wait_window("Tapbell", what="the first-run message box")
        self.assertEqual(run.windows(), [box], "the main window is mapped while the greeting is open")
        self.assertIn("DIALOG", d.window_types(box))
        self.assertIn("MODAL", d.net_wm_state(box))
        return box

    def press_ok(self, box):
        g = self.desktop.geometry(box)
        self.desktop.click(box, g.width - 50, g.height - 24)  # the lone button sits bottom right

    def first_run_main_window(self, **launch):
        run = self.launch(**launch)
        self.press_ok(self.wait_greeting(run))
        main = self.wait_main_window(run)
        time.sleep(0.3)  # let it paint
        return run, main

    def assert_quits(self, run, timeout=5):
        self.assertEqual(run.wait_exit(timeout), 0, run.output())

    # -- first run -------------------------------------------------------

    def test_first_run_greets_before_the_main_window_and_uncovers_the_settings(self):
        d = self.desktop
        run = self.launch()
        box = self.wait_greeting(run)
        self.shot("greeting", d.frame_geometry(box))

        # A triple click selects the whole message, which X then offers as the primary selection.
        d.click(box, 40, 18, repeat=3)
        self.assertEqual(d.selection("primary"), FIRST_RUN_TEXT)
        self.assertEqual(run.windows(), [box], "the main window appeared while the greeting was still open")

        self.press_ok(box)
        main = self.wait_main_window(run)
        harness.wait_until(lambda: run.windows() == [main], what="the greeting to close")
        self.assertEqual(d.title(main), "Tapbell")
        time.sleep(0.3)
        picture = d.grab_window(main)
        self.shot("main", d.frame_geometry(main))
        self.assertEqual(picture.count(harness.is_strong_red, BANNER_LETTERS), 0,
                         "the banner still covers the settings strip")
        # The two path edit boxes are white: proof that controls, not the banner, fill the strip.
        self.assertGreater(picture.count(harness.is_white, SETTINGS_STRIP), 5000)

        self.assertEqual(os.listdir(run.directory), ["tapbell"], "the greeting alone must not write settings")
        d.click(main, *QUIT_BUTTON)
        self.assert_quits(run)
        self.assertEqual(os.listdir(run.directory), ["tapbell"], "quitting must not write settings")

    def test_first_run_ignores_the_command_line(self):
        d = self.desktop
        # Both runs start their clock at the same moment, so that only the
        # arguments could tell the two windows apart.
        when = "2024-05-01 06:58:00"
        pictures = []
        for args in ([], ["7:30", "電話", "hello"]):
            with self.subTest(args=args):
                run, main = self.first_run_main_window(args=args, faketime=when)
                self.assertEqual(d.title(main), "Tapbell")
                pictures.append(d.grab_window(main))
                self.shot("args" if args else "no-args", d.frame_geometry(main))
                d.click(main, *QUIT_BUTTON)
                self.assert_quits(run)
                self.assertEqual(os.listdir(run.directory), ["tapbell"])
        plain, with_args = pictures
        # The hour, minute and activity pickers, the plan panels and the title stay as without arguments.
        for rect in without(Rect(0, 0, *CLIENT_SIZE), CURRENT_TIME_ROW):
            self.assertEqual(list(plain.pixels(rect)), list(with_args.pixels(rect)),
                             f"the window differs in {rect} when arguments are given")

    # -- configured run --------------------------------------------------

    def test_configured_run_maps_the_centred_main_window_with_the_banner(self):
        d = self.desktop
        run = self.launch(ini=CONFIGURED_INI)
        main = self.wait_main_window(run)
        self.assertEqual(run.windows(), [main], "a configured run shows no box")
        time.sleep(0.5)
        self.assertEqual(run.windows(), [main], "a configured run shows no box")

        self.assertEqual(d.title(main), "Tapbell")
        self.assertEqual(d.wm_state(main), "Normal")
        self.assertEqual(d.window_types(main), ["NORMAL"])
        # Fixed size, and the window manager offers no maximise.
        self.assertEqual(d.size_hints(main), {"minimum": CLIENT_SIZE, "maximum": CLIENT_SIZE})
        self.assertFalse({"MAXIMIZE_HORZ", "MAXIMIZE_VERT"} & d.allowed_actions(main))

        # Centred on the work area (the screen without the taskbar). Qt knows the
        # frame only once it is mapped, so allow half the frame's size.
        frame = d.frame_geometry(main)
        left, right, top, bottom = d.frame_extents(main)
        area = d.workarea()
        self.assertLessEqual(abs(frame.centre[0] - area.centre[0]), (left + right) / 2 + 1, f"{frame} in {area}")
        self.assertLessEqual(abs(frame.centre[1] - area.centre[1]), (top + bottom) / 2 + 1, f"{frame} in {area}")

        picture = d.grab_window(main)
        self.shot("main", frame)
        self.assertGreater(picture.count(harness.is_strong_red, BANNER_LETTERS), 500,
                           "no big red Tapbell on the banner")
        self.assertLess(picture.count(harness.is_white, SETTINGS_STRIP), 1000,
                        "the settings controls show through the banner")

    def test_clock_panels_change_at_the_minute(self):
        # The shown window sleeps until the minute changes: the panels show
        # the new minute at its boundary, not up to a second later, nor early.
        d = self.desktop
        boundary = calendar.timegm((2024, 4, 1, 7, 0, 0))
        clock = harness.SteppedClock(d.tmp, boundary - 4)
        run = self.launch(ini=CONFIGURED_INI, clock=clock, env={"TZ": "UTC"})
        main = self.wait_main_window(run)

        def time_row():
            return bytes(v for pixel in d.grab_window(main).pixels(CURRENT_TIME_ROW) for v in pixel)

        harness.wait_until(lambda: d.grab_window(main).count(is_dark, NOW_PANELS) > 20, 5,
                           what="the clock's first tick")
        before = time_row()
        self.assertLess(clock.now(), boundary - 0.5, "no time left to watch the minute change")
        grabs = []  # (fake time the grab began, fake time it ended, what it showed)
        while clock.now() < boundary + 1.0:
            began = clock.now()
            shown = time_row()
            grabs.append((began, clock.now(), shown))
        for began, ended, shown in grabs:
            if ended < boundary:
                self.assertEqual(shown, before, f"the clock changed {boundary - ended:.3f} s before the minute")
            elif began >= boundary + CLOCK_GRACE:
                self.assertNotEqual(shown, before, f"06:59 still shown {began - boundary:.3f} s into 07:00")
        self.assertTrue(any(ended < boundary for _, ended, _ in grabs), "no look before the minute")
        self.assertTrue(any(began >= boundary + CLOCK_GRACE for began, _, _ in grabs), "no look after it")
        run.stop()

    def test_every_way_of_closing_ends_the_program_with_status_0(self):
        d = self.desktop

        def quit_button(window):
            d.click(window, *QUIT_BUTTON)

        def close_box(window):
            d.close_box(window)

        def alt_f4(window):
            # icewm's own binding: it asks the window to close (WM_DELETE_WINDOW).
            d.activate(window)
            d.key("alt+F4")

        for way in (quit_button, close_box, alt_f4):
            with self.subTest(way=way.__name__):
                run = self.launch(ini=CONFIGURED_INI)
                main = self.wait_main_window(run)
                time.sleep(0.2)
                way(main)
                self.assert_quits(run)
                with open(run.ini_path, encoding="utf-8") as ini:
                    self.assertEqual(ini.read(), CONFIGURED_INI, "quitting must not rewrite the settings")


if __name__ == "__main__":
    harness.main()
