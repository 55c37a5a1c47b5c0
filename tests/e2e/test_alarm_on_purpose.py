#!/usr/bin/python3
"""The alarm is answered only on purpose, on the real binary under Xvfb and a
window manager (TAPBELL_E2E_WM: icewm, mutter, kwin, ...), with real key
events typed through XTEST into a GTK text window, as a user types.

A typist is never taken for someone answering: typing on across the minute,
a pause and "ok then", a longer pause and a Return, a code line with Tab,
the program stopped for 2 s while the typing goes on: in every case the
alarm still rings 3 s after the last key. While the typing goes on, the
alarm comes up on top, flagged urgent, but the keyboard stays with the
typist, whose window gets every key (but where the window manager shows a
minimised window only with the focus: mutter). A user who means it answers by Tab and Space within 3 s of
the alarm coming up, also after pressing Return every second from the
start. Its buttons look unavailable in the first second, and two runs of
the program that ring in the same minute do not lie exactly on each other.

Run: /usr/bin/python3 tests/e2e/test_alarm_on_purpose.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import signal
import subprocess
import time

import harness
from geometry import MORE_BUTTON, OK_BUTTON, centre

INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=30\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
ALARM_ARGS = ["0730c", "電話"]
# What a typist types, a key every TYPING_DELAY_MS.
TYPING_DELAY_MS = 120
STILL_RINGING_AFTER = 3.0
# A user who means it answers within this long of the alarm coming up.
ANSWERED_WITHIN = 3.0
# Window managers that bring a minimised window back only with the keyboard
# focus: there the alarm takes it at once, and what the typist types on goes
# to its message, where it answers nothing.
SHOW_ONLY_WITH_FOCUS = ("mutter", "mutter-wayland")
BUTTONS = harness.Rect(OK_BUTTON.x, OK_BUTTON.y, MORE_BUTTON.right - OK_BUTTON.x, OK_BUTTON.height)


class Typist:
    """Types text into whatever has the focus, in the background, so that the
    test can watch meanwhile; `done` says when the last key went."""

    def __init__(self, desktop, text, delay_ms=TYPING_DELAY_MS):
        self.text = text
        self.process = subprocess.Popen(["xdotool", "type", "--delay", str(delay_ms), text], env=desktop.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def typing(self):
        return self.process.poll() is None

    def wait(self):
        self.process.wait(timeout=60)
        return time.monotonic()


class AlarmOnPurposeTest(harness.DesktopTestCase):

    def start_alarm(self, seconds_before=5, **kwargs):
        """Starts an alarm `seconds_before` its minute; returns the run, its
        main window and the minute (on time.monotonic())."""
        d = self.desktop
        launched = time.monotonic()
        run = self.launch(ini=INI, args=ALARM_ARGS, faketime=f"2024-04-01 07:29:{60 - seconds_before:02d}", **kwargs)
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
        return run, main, launched + seconds_before

    def start_cover(self):
        """A GTK text window that records what it is typed, clicked into;
        returns it and a function reading its text."""
        d = self.desktop
        record = os.path.join(d.tmp, f"cover-{time.monotonic_ns()}.txt")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recording_cover.py")
        process = subprocess.Popen(["/usr/bin/python3", script, record],
                                   env=d.env({"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (process.kill(), process.wait()))
        cover = harness.wait_until(lambda: [w for w in d.windows(process.pid) if d.wm_state(w) == "Normal"],
                                   what="the cover window")[0]
        d.click(cover, 300, 200)
        harness.wait_until(lambda: d.active_window() == cover, what="the cover window to take the focus")

        def text():
            try:
                with open(record, encoding="utf-8") as f:
                    return f.read()
            except FileNotFoundError:
                return ""
        return cover, text

    def wait_up(self, run, main, timeout=20):
        """Waits until the alarm window is back on top; returns when it was seen."""
        d = self.desktop

        def up():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and "ABOVE" in d.net_wm_state(main)
        harness.wait_until(up, timeout, interval=0.02, what="the alarm to come up on top")
        return time.monotonic()

    def assert_rings_on(self, run, main, last_key, label):
        time.sleep(max(0.0, last_key + STILL_RINGING_AFTER - time.monotonic()))
        self.assertTrue(run.alive(), f"{label}: the typing answered the alarm ({run.process.returncode})")
        self.assertEqual(self.desktop.wm_state(main), "Normal")
        beeps = len(run.bursts())
        time.sleep(1.2)
        self.assertGreater(len(run.bursts()), beeps, f"{label}: the alarm no longer rings")

    def answer(self, run, main):
        """A click on わかったよ (the typist may have left the focus anywhere): the program ends."""
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(), 0, run.output())

    def type_up_to_the_minute(self, minute, text="Dear all, the meeting moves to room 4 "):
        """Types into the cover so that the last key goes about half a second after the minute."""
        start = minute + 0.5 - len(text) * TYPING_DELAY_MS / 1000
        time.sleep(max(0.0, start - time.monotonic()))
        self.desktop.type_text(text, delay_ms=TYPING_DELAY_MS)
        return text

    # -- a typist -----------------------------------------------------------

    def test_typing_on_across_the_minute(self):
        """The alarm comes up on top and flagged urgent while the keyboard
        stays with the typist, whose window gets every key; it takes the
        keyboard once the typing stops."""
        d = self.desktop
        run, main, minute = self.start_alarm(capture_audio=True)
        cover, cover_text = self.start_cover()
        time.sleep(max(0.0, minute - 3 - time.monotonic()))
        text = ("Thanks for the notes. I will bring the figures and the plan for May, see you then. "
                "The room is booked from ten, and the slides go out tonight. ")
        typist = Typist(d, text)
        up = self.wait_up(run, main)
        self.assertTrue(typist.typing(), "the typing ended before the alarm came up: the case proves nothing")
        self.shot("up-while-typing")
        keeps_keyboard = d.wm not in SHOW_ONLY_WITH_FOCUS
        if keeps_keyboard:
            self.assertTrue(d.urgent(main) and "DEMANDS_ATTENTION" in d.net_wm_state(main), "not flagged urgent")
        while typist.typing():
            if keeps_keyboard:
                self.assertEqual(d.active_window(), cover, "the alarm took the keyboard from the typist")
            time.sleep(0.2)
        last_key = typist.wait()
        self.assertGreater(last_key - up, 2, "the typing did not go on after the alarm came up")
        if keeps_keyboard:
            harness.wait_until(lambda: cover_text() == text, 2, what="every key in the cover window")
        self.assert_rings_on(run, main, last_key, "typing on")
        self.assertEqual(d.active_window(), main, "the alarm did not take the keyboard once the typing stopped")
        self.answer(run, main)

    def test_typing_after_a_pause(self):
        """Typing, then a pause, then more typing, which reaches the alarm
        window, since it took the keyboard in the pause: it answers nothing."""
        d = self.desktop
        cases = (("a pause of 2 s, then 'ok then'", 2, "ok then"),
                 ("a pause of 5 s, then 'ok then' and Return", 5, "ok then\n"),
                 ("a code line with Tab after a pause of 2 s", 2, "\tif (done) {\n\t\treturn 1;\n"),
                 ("Tab and Return in a stride after a pause of 2 s", 2, "\t\n\n"))
        for label, pause, typed in cases:
            with self.subTest(label):
                run, main, minute = self.start_alarm(capture_audio=True)
                self.start_cover()
                self.type_up_to_the_minute(minute)
                self.wait_up(run, main)
                time.sleep(pause)
                d.type_text(typed, delay_ms=TYPING_DELAY_MS)
                self.assert_rings_on(run, main, time.monotonic(), label)
                self.shot(f"after-{label[:18].replace(' ', '-')}")
                self.answer(run, main)

    def test_program_stopped_while_typing(self):
        """The program stopped for 2 s from 0.2 s after the alarm came up,
        while the typing goes on: the keys it finds on waking answer nothing."""
        d = self.desktop
        run, main, minute = self.start_alarm(capture_audio=True)
        cover, cover_text = self.start_cover()
        time.sleep(max(0.0, minute - 1.5 - time.monotonic()))
        text = "see you tomorrow then, and thanks again for the help with the figures of May\t"
        typist = Typist(d, text)
        started = time.monotonic()
        up = self.wait_up(run, main)
        time.sleep(max(0.0, up + 0.2 - time.monotonic()))
        os.kill(run.pid, signal.SIGSTOP)
        try:
            time.sleep(2)
        finally:
            os.kill(run.pid, signal.SIGCONT)
        self.assertTrue(typist.typing(), "the typing ended while the program was stopped: the case proves nothing "
                        f"(typed from {started - up:.1f} s to {time.monotonic() - up:.1f} s after the alarm came up)")
        last_key = typist.wait()
        if d.wm not in SHOW_ONLY_WITH_FOCUS:
            harness.wait_until(lambda: cover_text() == text.rstrip("\t") or cover_text() == text, 2,
                               what="every key in the cover window")
        self.assert_rings_on(run, main, last_key, "stopped while typing")
        self.answer(run, main)

    # -- a user who means it ------------------------------------------------

    def test_tab_and_space_answer_at_once(self):
        d = self.desktop
        run, main, minute = self.start_alarm()
        up = self.wait_up(run, main)
        harness.wait_until(lambda: d.active_window() == main, 2, what="the alarm window to take the keyboard")
        time.sleep(max(0.0, up + 1.2 - time.monotonic()))
        d.key("Tab")
        time.sleep(0.4)
        d.key("space")
        self.assertEqual(run.wait_exit(), 0, run.output())
        self.assertLess(time.monotonic() - up, ANSWERED_WITHIN)

    def test_return_every_second_does_not_lock_the_user_out(self):
        d = self.desktop
        run, main, minute = self.start_alarm(seconds_before=4)
        up = self.wait_up(run, main)
        for _ in range(6):
            d.key("Return")
            time.sleep(1.0)
            self.assertTrue(run.alive(), "Return on the alarm's message answered it")
        tried = time.monotonic()
        d.key("Tab")
        time.sleep(0.4)
        d.key("space")
        self.assertEqual(run.wait_exit(), 0, run.output())
        self.assertLess(time.monotonic() - tried, 1.5, "the documented way did not answer at once")

    # -- what the user sees ---------------------------------------------------

    def screen_shot(self, label):
        """The whole screen, at once (the window's place is looked up later),
        kept as a screenshot; returns it as an Image."""
        d = self.desktop
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=d.env(),
                             capture_output=True, check=True, timeout=harness.TOOL_TIMEOUT).stdout
        if d.shots_dir:
            os.makedirs(d.shots_dir, exist_ok=True)
            path = os.path.join(d.shots_dir, f"{self._testMethodName}-{d.wm}-{label}.png")
            subprocess.run(["convert", "ppm:-", path], input=ppm, check=True, timeout=harness.TOOL_TIMEOUT)
        return harness.Image(ppm)

    def test_buttons_look_unavailable_at_first(self):
        """Screenshots at 0.2 s and at 2 s after the alarm came up: greyed
        buttons, then black texts."""
        d = self.desktop
        run, main, minute = self.start_alarm()
        up = self.wait_up(run, main)
        time.sleep(max(0.0, up + 0.2 - time.monotonic()))
        early = self.screen_shot("at-0.2s")
        time.sleep(max(0.0, up + 2 - time.monotonic()))
        late = self.screen_shot("at-2s")
        client = d.geometry(main)
        buttons = BUTTONS.offset(client.x, client.y)
        differing = sum(1 for a, b in zip(early.pixels(buttons), late.pixels(buttons)) if a != b)
        self.assertGreater(differing, 200, "the buttons look the same before and after they take input")
        dark = lambda rgb: max(rgb) < 60  # noqa: E731
        self.assertGreater(late.count(dark, buttons), 3 * early.count(dark, buttons) + 50,
                           "the buttons' texts are not greyed at first and black after")
        run.stop()

    def test_two_alarms_of_one_minute_lie_apart(self):
        d = self.desktop
        first, first_main, minute = self.start_alarm(seconds_before=6)
        second, second_main, _ = self.start_alarm(seconds_before=5)
        self.wait_up(first, first_main)
        self.wait_up(second, second_main)
        time.sleep(0.5)
        a, b = d.frame_geometry(first_main), d.frame_geometry(second_main)
        self.shot("two-alarms")
        self.assertNotEqual((a.x, a.y), (b.x, b.y), "the two alarm windows lie exactly on each other")
        overlap_w = max(0, min(a.right, b.right) - max(a.x, b.x))
        overlap_h = max(0, min(a.bottom, b.bottom) - max(a.y, b.y))
        self.assertLess(overlap_w * overlap_h, a.width * a.height)
        first.stop()
        second.stop()


if __name__ == "__main__":
    harness.main()
