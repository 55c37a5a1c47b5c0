#!/usr/bin/python3
"""Setting an alarm by clicks, Start in both taskbar modes, Clear, and the
settings panel's save and close, on the real binary under Xvfb + icewm.

Run: /usr/bin/python3 tests/e2e/test_alarm_setting.py --binary build/tapbell --shots build/e2e-shots
"""

import time

import harness
from geometry import (BANNER_LETTERS, PHONE, PLAN_PANELS, SAVE, SET_UP, START, TASKBAR_ONLY_BOX, activity_button,
                      hour_button, minute_button)
from pictures import is_aqua

CONFIGURED_INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=10\nTWAIT=3\nTONLY={taskbar}\nWPATH=\nMPATH=\n"

# Centres of the controls, in client coordinates of the main window.
CLEAR = (534, 158)
CLOSE_PANEL = (531, 306)


class AlarmSettingTest(harness.DesktopTestCase):

    def main_window(self, run):
        d = self.desktop
        return run.wait_window(predicate=lambda w: "DIALOG" not in d.window_types(w)
                               and (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")

    def launch_configured(self, taskbar_only):
        run = self.launch(ini=CONFIGURED_INI.format(taskbar=int(taskbar_only)), faketime="2024-04-01 06:00:00")
        main = self.main_window(run)
        time.sleep(0.3)
        return run, main

    def choose_phone_call_at_half_past_seven(self, main):
        d = self.desktop
        for spot in (hour_button(7), minute_button(30), activity_button(PHONE)):
            d.click(main, *spot)
        time.sleep(0.3)

    def banner_shows(self, main):
        return self.desktop.grab_window(main).count(harness.is_strong_red, BANNER_LETTERS) > 500

    def read_ini(self, run):
        with open(run.ini_path, encoding="utf-8") as ini:
            return ini.read()

    def test_start_in_taskbar_only_mode_leaves_a_taskbar_entry_with_the_alarm(self):
        d = self.desktop
        run, main = self.launch_configured(taskbar_only=True)
        self.choose_phone_call_at_half_past_seven(main)
        self.assertGreater(d.grab_window(main).count(is_aqua, PLAN_PANELS), 30, "the planned time is shown in aqua")
        self.shot("chosen", d.frame_geometry(main))

        d.click(main, *START)
        d.wait_state(main, "Iconic")
        self.assertEqual(run.windows(), [], "no window of the program is left on the screen")
        self.assertEqual(d.managed_windows(run.pid), [main], "one taskbar entry")
        self.assertEqual(d.title(main), "電話 07:30")
        self.assertEqual(d.visible_name(main) or d.title(main), "電話 07:30")
        self.shot("minimised")

        d.restore(main)
        harness.wait_until(lambda: d.title(main) == "Tapbell", what="the caption to come back")
        time.sleep(0.3)
        self.assertGreater(d.grab_window(main).count(is_aqua, PLAN_PANELS), 30, "the alarm is still chosen")

        d.click(main, *CLEAR)
        time.sleep(0.3)
        self.assertEqual(d.grab_window(main).count(is_aqua, PLAN_PANELS), 0, "Clear empties the plan panels")
        # Start is disabled after Clear: clicking it minimises nothing.
        d.click(main, *START)
        time.sleep(0.5)
        self.assertEqual(d.wm_state(main), "Normal")

    def test_start_in_window_mode_puts_the_alarm_in_the_caption(self):
        d = self.desktop
        run, main = self.launch_configured(taskbar_only=False)
        self.choose_phone_call_at_half_past_seven(main)
        d.click(main, *START)
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), "電話 07:30")
        d.restore(main)
        time.sleep(0.3)
        self.assertEqual(d.title(main), "電話 07:30", "the caption keeps the alarm")

    def test_first_save_writes_the_whole_settings_file(self):
        d = self.desktop
        run = self.launch()
        box = run.wait_window("Tapbell", what="the greeting")
        size = d.geometry(box)
        d.click(box, size.width - 50, size.height - 24)
        main = self.main_window(run)
        time.sleep(0.3)
        self.shot("settings-open", d.frame_geometry(main))
        d.click(main, *SAVE)
        harness.wait_until(lambda: self.banner_shows(main), what="the banner after saving")
        self.assertEqual(self.read_ini(run), "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=10\nTWAIT=3\nTONLY=1\nWPATH=\nMPATH=\n")

    def test_closing_the_changed_panel_asks_and_each_answer_does_its_part(self):
        d = self.desktop
        original = CONFIGURED_INI.format(taskbar=1)
        answers = (("Escape", False, original),
                   ("alt+n", True, original),
                   ("Return", True, original.replace("TONLY=1", "TONLY=0")))
        for key, closes, saved in answers:
            with self.subTest(answer=key):
                run, main = self.launch_configured(taskbar_only=True)
                d.click(main, *SET_UP)
                time.sleep(0.2)
                self.assertFalse(self.banner_shows(main))
                d.click(main, *TASKBAR_ONLY_BOX)
                d.click(main, *CLOSE_PANEL)
                question = run.wait_window("警告", what="the question")
                self.shot("question", d.frame_geometry(question))
                d.activate(question)
                d.key(key)
                harness.wait_until(lambda: question not in run.windows(), what="the question to close")
                time.sleep(0.3)
                self.assertEqual(self.banner_shows(main), closes)
                self.assertEqual(self.read_ini(run), saved)
                run.stop()


if __name__ == "__main__":
    harness.main()
