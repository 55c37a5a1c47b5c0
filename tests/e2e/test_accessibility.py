#!/usr/bin/python3
"""Setting an alarm as a screen reader user does: the real binary under Xvfb +
icewm, its accessibility tree read over AT-SPI, and only the objects' actions
used (no pointer, no keys).

Run: /usr/bin/python3 tests/e2e/test_accessibility.py --binary build/tapbell --shots build/e2e-shots
(it runs itself again under dbus-run-session, for a session and AT-SPI bus of its own).
"""

import harness

CONFIGURED_INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=10\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"


class AccessibilityTest(harness.DesktopTestCase):

    def launch_read_by_a_screen_reader(self):
        d = self.desktop
        run = self.launch(ini=CONFIGURED_INI, faketime="2024-04-01 06:00:00", env=harness.ACCESSIBILITY_ENV)
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        return run, main, harness.AccessibleApp(run.pid)

    def test_an_alarm_set_and_started_by_actions_alone(self):
        d = self.desktop
        run, main, tree = self.launch_read_by_a_screen_reader()
        hour = tree.find("7時", "push button")
        minute = tree.find("30分", "push button")
        phone = tree.find("電話", "push button")
        start = tree.find("スタート", "push button")
        plan12 = tree.find(role="label", description="予定 (12時間)")
        plan24 = tree.find(role="label", description="予定 (24時間)")
        self.assertNotIn("sensitive", tree.states(start))
        self.assertNotIn("checked", tree.states(hour))
        # The afternoon's buttons read as the hour of the day, not as 1..11 again.
        self.assertEqual([b.get_name() for b in tree.find_all(role="push button") if b.get_name().endswith("時")],
                         [f"{h}時" for h in range(24)])

        # Toggle is the action that used to leave the plan empty.
        tree.do_action(hour, "Toggle")
        tree.do_action(minute, "Press")
        tree.do_action(phone, "Toggle")

        harness.wait_until(lambda: tree.states(start) >= {"sensitive", "enabled"}, what="Start to be enabled")
        self.assertEqual(plan12.get_name(), "AM 07:30")
        self.assertEqual(plan24.get_name(), "07:30")
        for picked in (hour, minute, phone):
            self.assertIn("checked", tree.states(picked), picked.get_name())
        self.shot("chosen", d.frame_geometry(main))

        tree.do_action(start, "Press")
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), "電話 07:30")

    def test_lists_and_the_day_bar_read_by_label_and_value(self):
        run, main, tree = self.launch_read_by_a_screen_reader()
        # The settings strip is made when first uncovered, and read from then on.
        tree.do_action(tree.find("動作設定", "push button"), "Press")
        harness.wait_until(lambda: tree.find_all("無音", "combo box"), what="the settings strip's lists")
        # On Linux a list reads its current text as its name, its label through the relation.
        for label, value in (("サウンド", "無音"), ("待ち時間(分)", "3"), ("途中警告", "途中警告はしない")):
            with self.subTest(list=label):
                self.assertEqual(tree.labels(tree.find(value, "combo box")), [label])

        bar = tree.find("一日の経過", "progress bar")
        harness.wait_until(lambda: "indeterminate" not in tree.states(bar), what="the first tick to set the bar")
        # 06:00 and a few seconds: 2 * 360 / 3 + 5.
        self.assertEqual(tree.value(bar), 245.0)


if __name__ == "__main__":
    harness.run_on_private_session_bus()
    harness.main()
