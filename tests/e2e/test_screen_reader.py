#!/usr/bin/python3
"""A blind user's alarm, heard through a real screen reader: Orca reads the
real binary under Xvfb + icewm and speaks through speech-dispatcher into a
file; the program is driven by keys alone. Choosing 07:30 and the phone call
is heard choice by choice with its state, Start is heard, the alarm is heard
at its (faked) minute with the plan and how to answer it by keys, and
answered by Tab and a key; a warning box is heard with its message.

Run: /usr/bin/python3 tests/e2e/test_screen_reader.py --binary build/tapbell --shots build/e2e-shots
(it runs itself again under dbus-run-session, for a session and AT-SPI bus of its own).
"""

import os
import re
import time

import harness
import pictures

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
WARNING_INI = "[TAPBELL]\nALARM=0\nALING=1\nBEEPS=3\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
# A warning box takes keys once the keyboard has been quiet a moment: keys
# typed as it comes up are taken for typing meant for another window.
QUIET_BEFORE_ANSWERING = 2.0
# The alarm takes a key on a button only a moment after the Tab that reached it.
AFTER_TAB = 0.4
SPEECH_TIMEOUT = 20.0

# What Orca says of a radio button's state, alone as an utterance when it
# changes, after the name as the focus arrives.
CHOSEN = re.compile(r"^selected\.?$")
NOT_CHOSEN = re.compile(r"^not selected radio button")
WAVE_BUTTON = "ＷＡＶＥファイルのパス push button"
# Back at a window armed at 06:00 for 07:30, with a message: the time left, a
# few seconds less than an hour and a half, and the message.
TIME_LEFT = re.compile(r"会議 07:30 まで あと1時間2[89]分 資料を持っていく\.?$")
# How long nothing more of the alarm may be said once a box has closed.
QUIET_AFTER_A_BOX = 4.0
# How long the user stays in another program before coming back.
AWAY = 1.5
# Where the snoozed alarm's panel says when it rings next, in the window.
NEXT_RING_AREA = harness.Rect(478, 180, 108, 31)


class ScreenReaderTest(harness.DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        missing = harness.ScreenReader.missing()
        if missing:
            raise harness.HarnessError(missing)
        super().setUpClass()
        cls.reader = harness.ScreenReader(cls.desktop)
        cls.reader.start()

    def key(self, *keys):
        """Types keys and returns the mark of what is said from then on."""
        since = self.reader.mark()
        self.desktop.key(*keys)
        return since

    def hear(self, *patterns, since):
        return self.reader.wait_heard(*patterns, since=since, timeout=SPEECH_TIMEOUT)

    def choose(self, steps, name, plan=None):
        """Moves along the focused row to `name`, hearing it not chosen, and
        chooses it with Space, hearing it chosen (and the plan, if given)."""
        since = self.key(*["Right"] * steps)
        self.hear(f"{name}.", NOT_CHOSEN, since=since)
        since = self.key("space")
        self.hear(CHOSEN, *([f"予定 {plan}"] if plan else []), since=since)

    def test_an_alarm_set_by_keys_is_heard_and_answered(self):
        d, reader = self.desktop, self.reader
        since = reader.mark()
        # No switch to turn accessibility on: the screen reader's running does.
        run = self.launch(ini=INI, faketime="2024-04-01 07:29:05")
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        # The first focus: the hour row, read as a group of radio buttons.
        self.hear("時 panel", "0時.", NOT_CHOSEN, since=since)
        self.choose(7, "7時", plan="AM 07時 分を選んでください")
        since = self.key("Tab")
        self.hear("分 panel", "0分.", NOT_CHOSEN, since=since)
        self.choose(6, "30分", plan="AM 07:30")
        since = self.key("Tab")
        self.hear("用件 panel", "番組.", NOT_CHOSEN, since=since)
        self.choose(2, "電話")
        since = self.key("Tab")
        self.hear("スタート push button", since=since)
        self.shot("chosen", d.frame_geometry(main))
        since = self.key("space")
        self.hear("電話 07:30 にセットしました", since=since)
        d.wait_state(main, "Iconic")

        # The minute comes: the plan and how to answer by keys, on the
        # message that has the focus; then that the buttons take input.
        since = reader.mark()
        heard = self.reader.wait_heard("時間ですよ～ 予定 AM 07:30 電話", "Tab で選んで Space で押します",
                                       "ボタンが押せます。Tab で選んで Space で押します", since=since, timeout=75)
        self.shot("alarm", d.frame_geometry(main))
        self.assertNotIn("frame", " ".join(heard))
        # The activity and its time are said once, not with the window's title too.
        self.assertEqual(len([line for line in heard if "電話" in line and "07:30" in line]), 1, heard)
        since = self.key("Tab")
        self.hear("わかったよ push button", since=since)
        time.sleep(AFTER_TAB)
        self.key("Return")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def tab_until_heard(self, text, most=25, key="Tab"):
        """Presses Tab (or `key`) until `text` is heard; returns the mark before that key."""
        start = self.reader.mark()
        for _ in range(most):
            since = self.key(key)
            try:
                self.reader.wait_heard(text, since=since, timeout=3)
                return since
            except harness.HarnessError:
                continue
        self.fail(f"Tab never reached {text!r}; heard {self.reader.heard(start)!r}")

    def open_the_settings(self):
        self.tab_until_heard("動作設定 push button")
        self.key("space")

    def open_the_wave_chooser(self):
        """From the first focus: 動作設定, then the WAVE file's chooser."""
        self.open_the_settings()
        self.tab_until_heard(WAVE_BUTTON)
        since = self.key("space")
        self.hear("WAVEファイルを選択してください", since=since)

    def test_keys_in_the_settings_lead_on_and_are_heard(self):
        d = self.desktop
        since = self.reader.mark()
        # Chosen from the command line, not started.
        run = self.launch(ini=INI, args=["0730C", "電話"], faketime="2024-04-01 06:00:00",
                          files={"bell.wav": b"RIFF"})
        run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                        what="the main window")
        self.hear("時 panel", since=since)
        self.tab_until_heard("解除する push button")
        since = self.key("space")
        self.hear("アラームを取り消しました", since=since)

        self.open_the_settings()
        self.tab_until_heard("待ち時間(分)")
        since = self.key("Down")
        self.hear(re.compile(r"(^| )4\.?$"), since=since)
        since = self.key("Down")
        self.hear(re.compile(r"(^| )5\.?$"), since=since)

        # A name typed into the chooser and Return, with its completion list
        # open: the chooser closes and the keyboard goes on, heard, in the window.
        # On the way, leaving the sound's editable list is not heard as text
        # let go.
        walk = self.reader.mark()
        self.tab_until_heard(WAVE_BUTTON)
        heard = self.reader.heard(walk)
        self.assertIn("サウンド editable combo box", " ".join(heard))
        self.assertFalse([line for line in heard if "unselected" in line.lower()], heard)
        since = self.key("space")
        self.hear("WAVEファイルを選択してください", since=since)
        d.type_text(os.path.join(run.directory, "bell.wav"), delay_ms=40)
        time.sleep(1.0)  # the completion list comes up
        since = self.key("Return")
        harness.wait_until(lambda: len(run.windows()) >= 1 and all(
            "選択してください" not in d.title(w) for w in run.windows()), what="the chooser to close")
        self.hear(WAVE_BUTTON, since=since)
        since = self.key("Tab")
        self.hear("WAVEファイルのパス", since=since)
        self.assertIn("bell.wav", "".join(self.reader.heard(since)))
        run.stop()

    def test_an_alarm_under_the_file_chooser_is_heard(self):
        d = self.desktop
        since = self.reader.mark()
        # Armed from the command line; the user opens the window and the chooser.
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:15")
        main = harness.wait_until(lambda: [w for w in d.managed_windows(run.pid) if d.wm_state(w) == "Iconic"],
                                  what="the main window, minimised")[0]
        since = self.reader.mark()
        d.restore(main)
        self.hear("時 panel", since=since)
        self.open_the_wave_chooser()
        since = self.reader.mark()
        heard = self.reader.wait_heard("時間ですよ~ 予定 AM 07:30 電話", since=since, timeout=75)
        self.shot("alarm-under-chooser", d.frame_geometry(main))
        self.assertTrue(run.alive(), heard)
        run.stop()

    def test_the_last_alarm_after_a_snooze_is_heard_with_the_message(self):
        d = self.desktop
        since = self.reader.mark()
        # A one-minute snooze: a sleeping program is woken by its alarm's
        # moment, which a clock set forward does not bring sooner.
        run = self.launch(ini=INI.replace("TWAIT=3", "TWAIT=1"), args=["0730c", "会議", "資料を持っていく"],
                          faketime="2024-04-01 07:29:52")
        self.hear("時間ですよ~ 予定 AM 07:30 会議 資料を持っていく", "Tab で選んで Space で押します", since=since)
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        time.sleep(QUIET_BEFORE_ANSWERING)
        since = self.key("Tab")
        self.hear("わかったよ push button", since=since)
        since = self.key("Tab")
        self.hear("もう少し待って push button", since=since)
        time.sleep(AFTER_TAB)
        since = self.key("space")
        heard = self.hear("07:31 にもう一度鳴ります", since=since)
        # The focus leaves the disabled button for none: わかったよ is not
        # read over the snooze, and the message is new again at the last firing.
        self.assertFalse([line for line in heard if "わかったよ" in line], heard)
        d.wait_state(main, "Iconic")
        since = self.reader.mark()
        self.reader.wait_heard("もう待たない! 予定 AM 07:30 会議 資料を持っていく", "Tab で選んで Space で押します",
                               since=since, timeout=75)
        self.shot("last-alarm", d.frame_geometry(main))
        time.sleep(QUIET_BEFORE_ANSWERING)
        since = self.key("Tab")
        self.hear("わかったよ push button", since=since)
        time.sleep(AFTER_TAB)
        self.key("Return")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_coming_back_to_a_waiting_alarm_tells_the_time_left(self):
        d = self.desktop
        launched = self.reader.mark()
        run = self.launch(ini=INI, args=["0730c", "会議", "資料を持っていく"], faketime="2024-04-01 06:00:00")
        main = harness.wait_until(lambda: [w for w in d.managed_windows(run.pid) if d.wm_state(w) == "Iconic"],
                                  what="the main window, minimised")[0]
        cover = d.start_cover()
        # Started minimised, the window has not been come back to.
        heard = self.reader.heard(launched)
        self.assertFalse([line for line in heard if "まで あと" in line], heard)
        # Restored from the taskbar: the time left, then the message.
        since = self.reader.mark()
        d.restore(main)
        self.hear(TIME_LEFT, since=since)
        self.shot("came-back", d.frame_geometry(main))

        # A box of the program's own, opened and closed by keys: the window
        # takes the keyboard back from it, and says nothing of the alarm again.
        self.tab_until_heard("Tapbellについて push button", key="shift+Tab")
        since = self.key("space")
        self.hear("小さなプログラムをつくってみました", since=since)
        since = self.key("Return")
        self.hear("Tapbellについて push button", since=since)
        time.sleep(QUIET_AFTER_A_BOX)
        heard = self.reader.heard(since)
        self.assertFalse([line for line in heard if "まで あと" in line], heard)

        # Away to another program a moment and back, as Alt+Tab does: told
        # again. (Qt takes a focus that is back within 0.4 s as never gone.)
        d.activate(cover)
        time.sleep(AWAY)
        since = self.reader.mark()
        d.activate(main)
        self.hear(TIME_LEFT, since=since)
        run.stop()

    def test_the_snoozed_window_shows_and_says_when_it_rings_next(self):
        d = self.desktop
        since = self.reader.mark()
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:55")
        self.hear("時間ですよ~ 予定 AM 07:30 電話", "Tab で選んで Space で押します", since=since)
        main = run.wait_window(predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == (590, 321),
                               what="the main window")
        self.assertEqual(d.grab_window(main).count(pictures.is_dark, NEXT_RING_AREA), 0)
        time.sleep(QUIET_BEFORE_ANSWERING)
        self.tab_until_heard("もう少し待って push button")
        time.sleep(AFTER_TAB)
        since = self.key("space")
        self.hear("07:33 にもう一度鳴ります", since=since)
        d.wait_state(main, "Iconic")

        # Back at the window: when it rings next is said, and written beside
        # the time that rang.
        since = self.reader.mark()
        d.restore(main)
        self.hear(re.compile(r"電話 07:33 まで あと[23]分\.?$"), since=since)
        self.shot("snoozed", d.frame_geometry(main))
        self.assertGreater(d.grab_window(main).count(pictures.is_dark, NEXT_RING_AREA), 40)
        self.tab_until_heard("わかったよ push button")
        time.sleep(AFTER_TAB)
        self.key("Return")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_a_warning_box_is_heard_with_its_message(self):
        d, reader = self.desktop, self.reader
        since = reader.mark()
        # Armed from the command line, half an hour and a few seconds ahead.
        run = self.launch(ini=WARNING_INI, args=["0730c", "電話"], faketime="2024-04-01 06:59:52")
        self.hear("「電話」まで、あと30分ですよ．", "そろそろ時間だね．大丈夫？", "は～い push button", since=since)
        box = run.wait_window(title="Tapbell", what="the warning box")
        self.shot("warning", d.frame_geometry(box))
        time.sleep(QUIET_BEFORE_ANSWERING)  # a box that came up by itself takes keys after a quiet moment
        since = self.key("Return")
        harness.wait_until(lambda: box not in run.windows(), what="the box to close")
        self.assertTrue(run.alive())


if __name__ == "__main__":
    harness.run_on_private_session_bus()
    harness.main()
