#!/usr/bin/python3
"""The ringing alarm answered by keys alone, on the real binary under Xvfb +
icewm: the focus starts on the alarm's message 時間ですよ～, where keys do
nothing, Tab goes to わかったよ and もう少し待って and never reaches the
controls the alarm panel covers (a Space there would press the hidden スタート
and put the alarm away), and Return or Space on わかったよ, pressed a moment
after the Tab, ends the program. Where the focus is is read over AT-SPI, as a
screen reader reads it.

A user typing into another program as the alarm comes up keeps the keyboard
until they stop, and then types into the alarm's message: the alarm rings
on. That case runs on each window manager of harness.WINDOW_MANAGERS
(TAPBELL_E2E_WM names it).

Run: /usr/bin/python3 tests/e2e/test_alarm_keys.py --binary build/tapbell --shots build/e2e-shots
(it runs itself again under dbus-run-session, for a session and AT-SPI bus of its own).
"""

import time
import unittest

import harness

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
BEEPING_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=30\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
OK = "わかったよ"
MORE = "もう少し待って"
MESSAGE = "時間ですよ～"
# The pictures on the panel are pressed by keys too.
PICTURES = {"用件の絵", "写真"}
# The alarm's buttons take input after its first second, and a key on one
# only a moment after the Tab that reached it.
BUTTONS_TAKEN = 1.3
AFTER_TAB = 0.4


class AlarmKeysTest(harness.DesktopTestCase):

    def fired_alarm(self):
        d = self.desktop
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:56",
                          env=harness.ACCESSIBILITY_ENV)
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]

        def fired():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and d.active_window() == main
        harness.wait_until(fired, 15, what="the alarm to come up active")
        time.sleep(BUTTONS_TAKEN)
        return run, main, harness.AccessibleApp(run.pid)

    @staticmethod
    def focused(tree):
        """The names of the focused controls (the window itself left aside)."""
        return [node.get_name() for node in tree.descendants()
                if "focused" in tree.states(node) and node.get_role_name() not in ("frame", "window")]

    def test_keys_alone_answer_the_alarm(self):
        d = self.desktop
        for key in ("Return", "space"):
            with self.subTest(key=key):
                run, main, tree = self.fired_alarm()
                first = self.focused(tree)
                for _ in range(6):
                    d.key("Tab")
                    time.sleep(0.2)
                    focus = self.focused(tree)
                    self.assertTrue(focus and set(focus) <= {MESSAGE, OK, MORE} | PICTURES,
                                    f"Tab took the focus to {focus}, under the alarm panel")
                    self.assertEqual(d.wm_state(main), "Normal")
                self.assertEqual(first, [MESSAGE], "the focus does not start on the alarm's message")
                for _ in range(5):
                    if self.focused(tree) == [OK]:
                        break
                    d.key("Tab")
                    time.sleep(0.2)
                self.assertEqual(self.focused(tree), [OK])
                self.shot(f"focus-on-ok-before-{key}", d.frame_geometry(main))
                time.sleep(AFTER_TAB)
                d.key(key)
                self.assertEqual(run.wait_exit(), 0, run.output())

    def test_typing_across_the_minute_leaves_the_alarm_ringing(self):
        """Letters, blanks and Returns typed into another program from 4 s
        before the minute to well after it: the alarm takes the focus midway,
        and 2 s after the typing stops it still rings; one Return then ends it."""
        d = self.desktop
        launched = time.monotonic()
        run = self.launch(ini=BEEPING_INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:52",
                          capture_audio=True)
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
        d.start_cover()
        time.sleep(max(0.0, launched + 4 - time.monotonic()))
        d.type_text("Dear all,\nthe meeting moves to room 4 at half past ten.\nPlease bring the notes of last week ",
                    delay_ms=150)
        stopped = time.monotonic()
        self.assertGreater(stopped - launched, 8 + 2, "the typing did not go on past the minute")
        self.assertTrue(run.alive(), f"the typing ended the alarm ({run.process.returncode})")
        harness.wait_until(lambda: d.active_window() == main, 3, what="the alarm to take the keyboard")
        beeps = len(run.bursts())
        time.sleep(2)
        self.assertTrue(run.alive(), f"the typing ended the alarm ({run.process.returncode})")
        self.assertEqual(d.wm_state(main), "Normal")
        self.assertGreater(len(run.bursts()), beeps, "the alarm no longer rings")
        self.shot("ringing-after-the-typing", d.frame_geometry(main))
        d.key("Tab")
        time.sleep(AFTER_TAB)
        d.key("Return")
        self.assertEqual(run.wait_exit(), 0, run.output())


if __name__ == "__main__":
    harness.run_on_private_session_bus()
    harness.main()
