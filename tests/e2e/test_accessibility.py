#!/usr/bin/python3
"""What a screen reader finds in the real binary under Xvfb + icewm, read over
AT-SPI: an alarm set by the objects' actions alone (no pointer, no keys), and
a table of the window's states (at rest, the settings open, the warning box,
the alarm shown) with what must hold in each.

Run: /usr/bin/python3 tests/e2e/test_accessibility.py --binary build/tapbell --shots build/e2e-shots
(it runs itself again under dbus-run-session, for a session and AT-SPI bus of its own).
"""

import time

import harness

CONFIGURED_INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=10\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
WARNING_INI = "[TAPBELL]\nALARM=0\nALING=1\nBEEPS=3\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
ABOUT_MESSAGE = "小さなプログラムをつくってみました．あなたのデスクトップのお友達になれるかな？"
JOKE = "だから何も起きないんだってば（笑）"
# Keys typed as the alarm comes up are taken for typing meant elsewhere.
QUIET_BEFORE_ANSWERING = 2.0
HOURS = [f"{h}時" for h in range(24)]
MINUTES = [f"{m}分" for m in range(0, 60, 5)]
ACTIVITIES = ["番組", "約束", "電話", "食事", "外出", "会議", "秘密", "寝る"]


class AccessibilityTest(harness.DesktopTestCase):

    def launch_read_by_a_screen_reader(self, ini=CONFIGURED_INI, faketime="2024-04-01 06:00:00", args=(),
                                       shown=True):
        d = self.desktop
        run = self.launch(ini=ini, faketime=faketime, args=args, env=harness.ACCESSIBILITY_ENV)
        if shown:
            run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                            what="the main window")
        return run, harness.AccessibleApp(run.pid)

    def test_an_alarm_set_and_started_by_actions_alone(self):
        d = self.desktop
        run, tree = self.launch_read_by_a_screen_reader()
        main = run.windows()[0]
        hour = tree.find("7時", "radio button")
        minute = tree.find("30分", "radio button")
        phone = tree.find("電話", "radio button")
        start = tree.find("スタート", "push button")
        plan12 = tree.find(role="label", description="予定 (12時間)")
        plan24 = tree.find(role="label", description="予定 (24時間)")
        self.assertNotIn("sensitive", tree.states(start))
        self.assertNotIn("checked", tree.states(hour))
        # The afternoon's buttons read as the hour of the day, not as 1..11 again.
        self.assertEqual([b.get_name() for b in tree.find_all(role="radio button") if b.get_name().endswith("時")],
                         HOURS)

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
        # Minimised, the window reads as its title, as the taskbar shows it.
        self.assertEqual(tree.window().get_name(), "電話 07:30")

    def test_lists_and_the_day_bar_read_by_label_and_value(self):
        run, tree = self.launch_read_by_a_screen_reader()
        # The settings strip is made when first uncovered, and read from then on.
        tree.do_action(tree.find("動作設定", "push button"), "Press")
        harness.wait_until(lambda: tree.find_all("無音", "combo box"), what="the settings strip's lists")
        # On Linux a list reads its current text as its name, its label through the relation.
        for label, value in (("サウンド", "無音"), ("待ち時間(分)", "3"), ("途中警告", "途中警告はしない")):
            with self.subTest(list=label):
                self.assertEqual(tree.labels(tree.find(value, "combo box")), [label])
        # The snooze list has no text field: its item is its description too.
        self.assertEqual(tree.find("3", "combo box").get_description(), "3")

        bar = tree.find("一日の経過", "progress bar")
        harness.wait_until(lambda: "indeterminate" not in tree.states(bar), what="the first tick to set the bar")
        # 06:00 and a few seconds: 2 * 360 / 3 + 5.
        self.assertEqual(tree.value(bar), 245.0)

    # -- the window's states, and what holds in each -------------------------

    def check_state(self, tree, window, chosen=(), message=()):
        """What a screen reader needs in any state, within `window`: every
        control that takes the focus has a name and lies in no "frame" (a
        screen reader's word for a window of its own, whose focus it leaves
        unheard); the pickers showing read as radio buttons, chosen exactly
        as `chosen` says; the texts of `message` are in the name or the
        description of the window or of a panel around the focus, which a
        screen reader reads as the focus arrives (labels apart from the
        focus it leaves unread)."""
        showing = [node for node in tree.descendants(window) if "showing" in tree.states(node)]
        focusable = [node for node in showing if "focusable" in tree.states(node)]
        self.assertTrue(focusable, "nothing takes the focus")
        for node in focusable:
            self.assertTrue(node.get_name(), f"a {node.get_role_name()} without a name")
            frames = [a.get_name() for a in tree.ancestors(node, window) if a.get_role_name() == "frame"]
            self.assertFalse(frames, f"{node.get_name()!r} lies in a frame: {frames}")
        pickers = [node for node in showing if node.get_name() in HOURS + MINUTES + ACTIVITIES
                   and node.get_role_name() != "label"]
        for node in pickers:
            self.assertEqual(node.get_role_name(), "radio button", node.get_name())
            self.assertEqual("checked" in tree.states(node), node.get_name() in chosen, node.get_name())
        if message:
            focus = [node for node in focusable if "focused" in tree.states(node)]
            self.assertEqual(len(focus), 1, "the focus is not in the window")
            context = [window, *tree.ancestors(focus[0], window)]
            texts = [" ".join((node.get_name() or "", node.get_description() or "")) for node in context]
            self.assertTrue(any(all(part in text for part in message) for text in texts),
                            f"nothing read with the focus holds {message}: {texts}")
        return pickers

    def test_states_of_the_window_while_an_alarm_is_set(self):
        run, tree = self.launch_read_by_a_screen_reader(ini=WARNING_INI, faketime="2024-04-01 06:59:40")
        with self.subTest(state="at rest"):
            self.assertEqual(len(self.check_state(tree, tree.window())), 24 + 12 + 8)

        for name in ("7時", "30分", "電話"):
            tree.do_action(tree.find(name, "radio button"), "Press")
        tree.do_action(tree.find("動作設定", "push button"), "Press")
        harness.wait_until(lambda: tree.find_all("無音", "combo box"), what="the settings strip")
        with self.subTest(state="settings open"):
            self.check_state(tree, tree.window(), chosen={"7時", "30分", "電話"})

        tree.do_action(tree.find("スタート", "push button"), "Press")
        # At 07:00:00, half an hour before the alarm.
        box = harness.wait_until(lambda: tree.window(role="dialog"), 30, what="the warning box")
        with self.subTest(state="warning box"):
            self.check_state(tree, box, message=("「電話」まで、あと30分ですよ．", "そろそろ時間だね．大丈夫？"))
        tree.do_action(tree.find("は～い", "push button"), "Press")

    def test_states_of_the_window_when_the_alarm_is_shown(self):
        d = self.desktop
        run, tree = self.launch_read_by_a_screen_reader(faketime="2024-04-01 07:29:57", args=["0730c", "電話"],
                                                        shown=False)
        harness.wait_until(lambda: tree.find_all("わかったよ", "push button")
                           and "showing" in tree.states(tree.find("わかったよ", "push button")),
                           15, what="the alarm panel")
        with self.subTest(state="alarm shown"):
            self.check_state(tree, tree.window(), message=("時間ですよ～", "予定 AM 07:30", "電話"))
            focus = [n.get_name() for n in tree.descendants() if {"focused", "focusable"} <= tree.states(n)]
            self.assertEqual(focus, ["時間ですよ～"])
        self.shot("alarm", d.frame_geometry(run.windows()[0]))

    # -- the pictures that a click answers, reached by keys -------------------

    def focused(self, tree):
        return [node for node in tree.descendants() if {"focused", "focusable"} <= tree.states(node)]

    def tab_to(self, tree, name, key="Tab"):
        for _ in range(40):
            focus = self.focused(tree)
            if [node.get_name() for node in focus] == [name]:
                return focus[0]
            self.desktop.key(key)
            time.sleep(0.15)
        self.fail(f"{key} never reached {name!r}; the focus is on {[n.get_name() for n in self.focused(tree)]}")

    def wait_focus_on_mark(self, tree):
        harness.wait_until(lambda: [n.get_name() for n in self.focused(tree)] == ["Tapbellについて"],
                           what="the focus back on the mark")

    def wait_box(self, tree):
        return harness.wait_until(lambda: tree.window(role="dialog"), what="a box")

    def test_the_about_box_by_keys_reads_its_message(self):
        d = self.desktop
        run, tree = self.launch_read_by_a_screen_reader()
        d.activate(run.windows()[0])
        mark = self.tab_to(tree, "Tapbellについて", key="shift+Tab")
        self.assertEqual(mark.get_role_name(), "push button")
        self.assertIn("Press", tree.actions(mark))
        # Opened any number of times, the box has its OK focused, which Tab
        # leaves where it is (it is no stop of Tab) and each key closes.
        for closing_key in ("Return", "space", "Escape"):
            d.key("space")
            box = self.wait_box(tree)
            with self.subTest(state="about box", closed_by=closing_key):
                self.assertEqual(box.get_name(), "Tapbellについて")
                self.assertEqual(box.get_description(), ABOUT_MESSAGE)
                focus_in_box = lambda: [(n.get_name(), n.get_role_name()) for n in tree.descendants(box)
                                        if {"focused", "focusable"} <= tree.states(n)]
                harness.wait_until(focus_in_box, what="a focus in the about box")
                self.assertEqual(focus_in_box(), [("OK", "push button")])
                d.key("Tab")
                time.sleep(0.3)
                self.assertEqual(focus_in_box(), [("OK", "push button")])
                self.assertEqual(len(self.focused(tree)), 1)
            if closing_key == "Return":
                self.shot("about-box-by-keys", d.frame_geometry(run.wait_window(title="Tapbellについて")))
            d.key(closing_key)
            # A box is hidden, not destroyed: it leaves the screen, not the tree.
            harness.wait_until(lambda: len(run.windows()) == 1, what=f"{closing_key} to close the about box")
            self.wait_focus_on_mark(tree)

    def test_the_joke_box_and_the_caption_by_keys_read_their_texts(self):
        d = self.desktop
        run, tree = self.launch_read_by_a_screen_reader(faketime="2024-04-01 07:29:57", args=["0730c", "電話"],
                                                        shown=False)
        harness.wait_until(lambda: tree.find_all("時間ですよ～", "label")
                           and "focused" in tree.states(tree.find("時間ですよ～", "label")),
                           15, what="the alarm panel, its message focused")
        time.sleep(QUIET_BEFORE_ANSWERING)
        picture = self.tab_to(tree, "用件の絵")
        self.assertEqual((picture.get_role_name(), picture.get_description()), ("push button", "電話"))
        d.key("space")
        box = self.wait_box(tree)
        with self.subTest(state="joke box"):
            self.check_state(tree, box, message=(JOKE,))
        self.shot("joke-box-by-keys", d.frame_geometry(run.wait_window(title="Tapbell",
                                                                         predicate=lambda w: d.geometry(w).width < 590)))
        d.key("Return")
        harness.wait_until(lambda: len(run.windows()) == 1, what="the joke box to close")

        photo = self.tab_to(tree, "写真")
        self.assertEqual(photo.get_role_name(), "push button")
        self.assertIn("カラコルム", photo.get_description())
        caption = next(node for node in tree.descendants() if "カラコルム" in (node.get_name() or "")
                       and node.get_role_name() == "label")
        self.assertNotIn("showing", tree.states(caption))
        d.key("space")
        harness.wait_until(lambda: "showing" in tree.states(caption), what="the caption to show")
        with self.subTest(state="caption shown"):
            self.check_state(tree, tree.window())
            self.assertEqual([n.get_name() for n in self.focused(tree)], ["写真"])
        self.shot("caption-by-keys", d.frame_geometry(run.windows()[0]))
        d.key("space")
        harness.wait_until(lambda: "showing" not in tree.states(caption), what="the photograph to come back")


if __name__ == "__main__":
    harness.run_on_private_session_bus()
    harness.main()
