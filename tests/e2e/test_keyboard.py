#!/usr/bin/python3
"""Everything the mouse does, done by keys alone, on the real binary under
Xvfb + icewm: no pointer event at all. An alarm set, started, snoozed and
answered; the settings changed and saved; an armed alarm cleared and the
program quit. Where the focus is is read over AT-SPI, as a screen reader
reads it; keys are typed with xdotool, as a keyboard types them.

Run: /usr/bin/python3 tests/e2e/test_keyboard.py --binary build/tapbell --shots build/e2e-shots
(it runs itself again under dbus-run-session, for a session and AT-SPI bus of its own).
"""

import time

import harness

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
WINDOW_MODE_INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
# Keys pressed once the alarm is up wait for this long first: keys typed as
# the alarm comes up are taken for typing meant for another window.
QUIET_BEFORE_ANSWERING = 2.0
# A key pressed at once after a Tab is taken for typing.
AFTER_TAB = 0.4
MESSAGE = "時間ですよ～"
# Longer than the banner's line.
LONG_MESSAGE = "会議の資料を持っていく、それから鍵と傘も忘れずに。" * 4


class KeyboardTest(harness.DesktopTestCase):

    def launch_by_keys(self, ini, faketime):
        d = self.desktop
        run = self.launch(ini=ini, faketime=faketime, env=harness.ACCESSIBILITY_ENV)
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        d.activate(main)
        tree = harness.AccessibleApp(run.pid)
        return run, main, tree

    @staticmethod
    def focused(tree):
        """The names of the focused controls (windows and panels left aside)."""
        return [node.get_name() for node in tree.descendants()
                if {"focused", "focusable"} <= tree.states(node)]

    def wait_focus(self, tree, name):
        harness.wait_until(lambda: self.focused(tree) == [name], what=f"the focus on {name!r}")

    def tab_to(self, tree, name, key="Tab"):
        """Presses Tab until `name` (a control's name, or a list's label) has
        the focus; fails when it never comes."""
        def there():
            # An editable list and its text field both have the focus.
            focus = [node for node in tree.descendants() if {"focused", "focusable"} <= tree.states(node)]
            return any(name in [node.get_name(), *tree.labels(node)] for node in focus)
        for _ in range(30):
            if there():
                return
            self.desktop.key(key)
            time.sleep(0.15)
        self.fail(f"Tab never reached {name!r}; the focus is on {self.focused(tree)}")

    def choose(self, tree, steps, name):
        """Moves `steps` buttons to the right along the focused row and chooses there."""
        for _ in range(steps):
            self.desktop.key("Right")
        self.wait_focus(tree, name)
        self.desktop.key("space")
        harness.wait_until(lambda: "checked" in tree.states(tree.find(name, "radio button")),
                           what=f"{name} to be chosen")

    def choose_half_past_seven_and_the_phone(self, tree):
        self.wait_focus(tree, "0時")  # the first focus
        self.choose(tree, 7, "7時")
        self.desktop.key("Tab")
        self.wait_focus(tree, "0分")
        self.choose(tree, 6, "30分")
        self.desktop.key("Tab")
        self.wait_focus(tree, "番組")
        self.choose(tree, 2, "電話")
        self.desktop.key("Tab")
        self.wait_focus(tree, "スタート")

    def wait_alarm_up(self, run, main, timeout):
        d = self.desktop

        def up():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and d.active_window() == main
        harness.wait_until(up, timeout, interval=0.1, what="the alarm to come up active")
        time.sleep(QUIET_BEFORE_ANSWERING)

    def test_an_alarm_set_started_snoozed_and_answered_by_keys(self):
        d = self.desktop
        run, main, tree = self.launch_by_keys(INI, "2024-04-01 07:29:25")
        self.choose_half_past_seven_and_the_phone(tree)
        self.shot("chosen", d.frame_geometry(main))
        d.key("space")
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), "電話 07:30")

        # The keyboard starts on the alarm's message; Tab reaches its buttons.
        self.wait_alarm_up(run, main, 45)
        self.assertEqual(self.focused(tree), [MESSAGE])
        d.key("Tab")
        self.wait_focus(tree, "わかったよ")
        d.key("Tab")
        self.wait_focus(tree, "もう少し待って")
        time.sleep(AFTER_TAB)
        d.key("space")
        d.wait_state(main, "Iconic")
        self.assertTrue(run.alive())

        # The snooze minute: 07:31, and only acknowledging is left.
        self.wait_alarm_up(run, main, 75)
        self.assertTrue(tree.find_all("もう待たない！", "label"))
        self.assertEqual(self.focused(tree), ["もう待たない！"])
        d.key("Tab")
        self.wait_focus(tree, "わかったよ")
        time.sleep(AFTER_TAB)
        d.key("Return")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_settings_changed_and_saved_by_keys(self):
        d = self.desktop
        run, main, tree = self.launch_by_keys(WINDOW_MODE_INI, "2024-04-01 10:00:00")
        with open(run.ini_path, "rb") as f:
            before = f.read()
        self.tab_to(tree, "動作設定")
        d.key("space")
        self.tab_to(tree, "待ち時間(分)")
        d.key("Down")  # 3 -> 4 minutes
        harness.wait_until(lambda: tree.find_all("4", "combo box"), what="the snooze list to show 4")
        self.tab_to(tree, "サウンド")
        d.key("Down")  # 無音 -> BEEP
        harness.wait_until(lambda: tree.find_all("BEEP", "combo box"), what="the sound list to show BEEP")

        # Keys that lead nowhere: the ends of a row, keys nothing takes.
        self.tab_to(tree, "0時")
        d.key("Left", "Up", "Home", "Escape", "Return", "Prior", "Next", "a", "BackSpace")
        self.assertEqual(self.focused(tree), ["0時"])
        d.key("End", "Right", "Down", "Escape")
        self.assertEqual(self.focused(tree), ["23時"])
        self.assertEqual(d.active_window(), main)
        with open(run.ini_path, "rb") as f:
            self.assertEqual(f.read(), before, "the settings file changed before 設定を保存")

        self.tab_to(tree, "設定を保存")
        self.shot("before-saving", d.frame_geometry(main))
        d.key("space")

        def saved():
            with open(run.ini_path, "rb") as f:
                return f.read() != before
        harness.wait_until(saved, what="the settings file to be written")
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), before.decode().replace("ALARM=0", "ALARM=1").replace("TWAIT=3", "TWAIT=4"))
        self.assertTrue(run.alive())

    def test_an_armed_alarm_cleared_and_the_program_quit_by_keys(self):
        d = self.desktop
        run, main, tree = self.launch_by_keys(WINDOW_MODE_INI, "2024-04-01 07:29:35")
        self.choose_half_past_seven_and_the_phone(tree)
        d.key("space")
        d.wait_state(main, "Iconic")
        # Brought back as a taskbar or a window switcher does (no pointer here).
        d.restore(main)
        d.activate(main)
        self.wait_focus(tree, "スタート")
        d.key("Tab")
        self.wait_focus(tree, "解除する")
        d.key("space")
        plan = tree.find(role="label", description="予定 (24時間)")
        harness.wait_until(lambda: plan.get_name() == "", what="the plan to be cleared")
        self.assertNotIn("sensitive", tree.states(tree.find("スタート", "push button")))

        # The minute passes with nothing armed.
        time.sleep(max(0.0, 28 - (time.monotonic() - self.started)))
        self.assertFalse([b for b in tree.find_all("わかったよ", "push button") if "showing" in tree.states(b)],
                         "the cleared alarm rang")
        self.assertEqual(d.wm_state(main), "Normal")
        self.tab_to(tree, "終了する")
        d.key("space")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_a_long_banner_message_is_read_whole_by_keys(self):
        d = self.desktop
        run = self.launch(ini=WINDOW_MODE_INI, faketime="2024-04-01 06:00:00", args=["", "", LONG_MESSAGE],
                          env=harness.ACCESSIBILITY_ENV)
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        d.activate(main)
        tree = harness.AccessibleApp(run.pid)
        self.wait_focus(tree, "0時")
        # The window below the banner's line, which the whole text covers.
        below = harness.Rect(0, 230, 590, 91)
        at_rest = list(d.grab_window(main).pixels(below))
        # The last stop of Tab, one step back from the first.
        d.key("shift+Tab")
        harness.wait_until(lambda: [n for n in self.focused(tree) if LONG_MESSAGE in n], what="the banner focused")
        harness.wait_until(lambda: list(d.grab_window(main).pixels(below)) != at_rest, what="the whole message shown")
        self.shot("banner-by-keys", d.frame_geometry(main))
        d.key("space", "Return")
        d.key("Tab")
        self.wait_focus(tree, "0時")
        harness.wait_until(lambda: list(d.grab_window(main).pixels(below)) == at_rest, what="the banner as it was")
        self.assertTrue(run.alive())
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), WINDOW_MODE_INI)

    def setUp(self):
        super().setUp()
        self.started = time.monotonic()


if __name__ == "__main__":
    harness.run_on_private_session_bus()
    harness.main()
