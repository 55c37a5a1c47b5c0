#!/usr/bin/python3
"""The alarm going off on the real binary under Xvfb + icewm: the window comes
back to the front at the minute with the alarm panel and the beeps, a broken
Tapbell.BMP is reported without holding the beeps back, and "もう少し待って"
snoozes once.

The program's clock starts ten seconds before the alarm minute and runs in
real time, so a firing is timed against the real time since the launch.

Run one case: /usr/bin/python3 tests/e2e/test_alarm_ringing.py --binary build/tapbell \\
                  --shots build/e2e-shots AlarmRingingTest.test_alarm_fires_at_the_minute
"""

import os
import subprocess
import time

import harness
from geometry import (HEADLINE, MORE_BUTTON, OK_BUTTON, PHONE, PHOTO, START, Rect, activity_button, centre,
                      hour_button, minute_button)
from pictures import distinct_colours, is_dark

CLOCK = "2024-04-01 07:29:50"
SECONDS_TO_ALARM = 10
INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS={beeps}\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"

# The alarm panel, in client coordinates of the main window.
TIME_PANEL = Rect(210, 110, 261, 51)     # inside its sunken frame
TIME_PANEL_BACKGROUND = (212, 112)
ACTIVITY_PICTURE = Rect(500, 107, 57, 57)

# Latest acceptable firing after 07:30:00 on the program's clock: the tick is
# due a few ms past the second; the rest is for a loaded machine and polling.
FIRING_GRACE = 2.0


def is_blue(rgb):
    r, g, b = rgb
    return b >= 200 and r <= 60 and g <= 60


def is_yellow(rgb):
    r, g, b = rgb
    return r >= 200 and g >= 200 and b <= 60


ARTWORK = os.path.join(harness.REPO_ROOT, "resources")


def closest_activity_picture(image, rect):
    """The number of the activity whose picture, scaled to rect, differs least from rect of image."""
    shown = list(image.pixels(rect))

    def difference(number):
        scaled = subprocess.run(["convert", os.path.join(ARTWORK, f"activity{number}.bmp"),
                                 "-resize", f"{rect.width}x{rect.height}!", "-depth", "8", "ppm:-"],
                                capture_output=True, check=True, timeout=harness.TOOL_TIMEOUT).stdout
        return sum(abs(a - b) for p, q in zip(shown, harness.Image(scaled).pixels()) for a, b in zip(p, q))
    return min(range(1, 9), key=difference)


class AlarmRingingTest(harness.DesktopTestCase):

    def arm_phone_call_at_half_past_seven(self, beeps, files=None):
        """Launches at 07:29:50 and starts the alarm; returns the run, its window and the launch time."""
        d = self.desktop
        launched = time.monotonic()
        run = self.launch(ini=INI.format(beeps=beeps), faketime=CLOCK, files=files, capture_audio=True)
        main = run.wait_window("Tapbell", what="the main window",
                               predicate=lambda w: "DIALOG" not in d.window_types(w))
        time.sleep(0.3)
        for spot in (hour_button(7), minute_button(30), activity_button(PHONE), START):
            d.click(main, *spot)
        d.wait_state(main, "Iconic")
        self.assertEqual(d.title(main), "電話 07:30")
        self.assertLess(time.monotonic() - launched, SECONDS_TO_ALARM - 1,
                        "too slow to arm before the minute: the run says nothing")
        return run, main, launched

    def wait_firing(self, run, main, launched, after):
        """Waits until the minimised window is back; checks it came `after` s
        after the launch, neither early nor late. Returns the seconds taken."""
        d = self.desktop

        def back():
            if not run.alive():
                raise harness.HarnessError(f"tapbell exited with status {run.process.returncode}:\n{run.output()}")
            return d.wm_state(main) == "Normal" and main in run.windows()
        harness.wait_until(back, after + 30, interval=0.02, what="the alarm to fire")
        elapsed = time.monotonic() - launched
        # The program's clock started after `launched`, so a firing at the
        # minute can only be seen later than `after`.
        self.assertGreaterEqual(elapsed, after, "fired before the minute")
        self.assertLessEqual(elapsed, after + FIRING_GRACE, "fired late")
        time.sleep(harness.CLICK_HELD_BACK)  # before the tests click it
        return elapsed

    def assert_beeps_a_second_apart(self, starts, count):
        self.assertEqual(len(starts), count, f"sounds at {starts}")
        for earlier, later in zip(starts, starts[1:]):
            self.assertTrue(0.75 < later - earlier < 1.25, f"sounds at {starts}")

    def test_alarm_fires_at_the_minute(self):
        d = self.desktop
        run, main, launched = self.arm_phone_call_at_half_past_seven(beeps=5)
        self.wait_firing(run, main, launched, SECONDS_TO_ALARM)

        harness.wait_until(lambda: "ABOVE" in d.net_wm_state(main), 5, what="the alarm window to stay on top")
        harness.wait_until(lambda: d.active_window() == main, what="the alarm window to become active")
        harness.wait_until(lambda: d.title(main) == "Tapbell", what="the caption to come back")
        time.sleep(0.3)
        picture = d.grab_window(main)
        self.shot("fired", d.frame_geometry(main))
        self.assertGreater(picture.count(harness.is_strong_red, HEADLINE), 1500, "the red 時間ですよ～")
        self.assertGreater(picture.count(is_blue, TIME_PANEL), 300, "the planned time in blue")
        self.assertEqual(picture.count(is_yellow, TIME_PANEL), 0)
        for name, rect in (("OK", OK_BUTTON), ("snooze", MORE_BUTTON)):
            self.assertGreater(picture.count(is_dark, rect), 60, f"the {name} button's caption")
        self.assertEqual(closest_activity_picture(picture, ACTIVITY_PICTURE), PHONE)
        self.assertGreater(distinct_colours(picture, PHOTO), 100, "the photograph")

        # BEEPS=5 rings six times, a second apart, and then the output closes.
        run.wait_sound_closed(timeout=30)
        self.assert_beeps_a_second_apart(run.bursts(), 6)
        self.assertTrue(run.alive())
        self.assertEqual(d.wm_state(main), "Normal", "the alarm stays up after the beeps")

    def test_unreadable_picture_is_reported_while_the_beeps_go_on(self):
        d = self.desktop
        broken = b"BM" + bytes(range(256)) * 4
        run, main, launched = self.arm_phone_call_at_half_past_seven(beeps=5, files={"Tapbell.BMP": broken})
        self.wait_firing(run, main, launched, SECONDS_TO_ALARM)

        def error_box():
            boxes = [w for w in run.windows() if w != main and "DIALOG" in d.window_types(w)]
            return boxes[0] if boxes else None
        box = harness.wait_until(error_box, what="the error box")
        self.assertIn("MODAL", d.net_wm_state(box))
        self.shot("error-box")
        with self.subTest("the box can be seen"):
            stack = d.stacking()
            self.assertGreater(stack.index(box), stack.index(main),
                               "the error box is stacked under the stay-on-top alarm window")

        # The box is modal: were it shown before the sound started, no beep
        # would come while it is open.
        run.wait_sound_closed(timeout=30)
        self.assert_beeps_a_second_apart(run.bursts(), 6)
        self.assertIn(box, run.windows(), "the error box closed by itself")

        # Clear of the alarm window, whatever the stacking, a triple click
        # selects the message's first line.
        main_frame = d.frame_geometry(main)
        d.move(box, 20, main_frame.bottom + 10)
        harness.wait_until(lambda: d.geometry(box).y > main_frame.bottom, what="the box to move")
        d.click(box, 120, 18, repeat=3)
        line = harness.wait_until(lambda: d.selection("primary"), what="the message's first line selected")
        self.assertEqual(line.strip(), os.path.join(run.directory, "Tapbell.BMP") + " を読み込めませんでした．")
        d.key("Return")
        harness.wait_until(lambda: box not in run.windows(), what="the error box to close")
        self.assertEqual(d.wm_state(main), "Normal")
        self.assertTrue(run.alive())

    def test_snooze_rings_once_more_and_ok_ends_the_program(self):
        d = self.desktop
        run, main, launched = self.arm_phone_call_at_half_past_seven(beeps=10)
        self.wait_firing(run, main, launched, SECONDS_TO_ALARM)
        harness.wait_until(lambda: d.title(main) == "Tapbell", what="the caption to come back")
        time.sleep(0.3)
        first = d.grab_window(main)
        self.shot("first", d.frame_geometry(main))

        run.wait_bursts(1, timeout=10)
        d.click(main, *centre(MORE_BUTTON))
        d.wait_state(main, "Iconic")
        self.assertEqual(run.windows(), [], "no window of the program is left on the screen")
        self.assertEqual(d.title(main), "電話 07:30")
        # Eleven beeps were due; the snooze cut them short.
        seconds = run.wait_sound_closed(timeout=15)
        self.assertLessEqual(len(run.bursts()), 2, f"sounds at {run.bursts()}")
        self.assertLess(seconds, 5, "the output stayed open")
        # The next opening of the output writes a new file, seen to be new.
        os.rename(run.capture_path, run.capture_path + ".first")

        self.wait_firing(run, main, launched, SECONDS_TO_ALARM + 60)
        harness.wait_until(lambda: "ABOVE" in d.net_wm_state(main), 5, what="the alarm window to stay on top")
        # The caption the snooze set, 電話 07:30, comes back with the window.
        harness.wait_until(lambda: d.title(main) == "電話 07:30", what="the snooze's caption")
        time.sleep(0.3)
        second = d.grab_window(main)
        self.shot("second", d.frame_geometry(main))

        def red(image):
            return {i for i, p in enumerate(image.pixels(HEADLINE)) if harness.is_strong_red(p)}
        self.assertGreater(len(red(second)), 1500, "a red headline")
        self.assertGreater(len(red(first) ^ red(second)), 1000, "the headline did not change")
        # The same planned time, now in yellow: the same letters, another colour.
        self.assertEqual(second.count(is_blue, TIME_PANEL), 0)
        self.assertGreater(second.count(is_yellow, TIME_PANEL), 300)

        def letters(image):
            background = image.pixel(*TIME_PANEL_BACKGROUND)
            return [p != background for p in image.pixels(TIME_PANEL)]
        self.assertEqual(letters(first), letters(second), "the planned time changed")
        # The snooze button is greyed out; わかったよ is not.
        self.assertGreater(first.count(is_dark, MORE_BUTTON), 60)
        self.assertEqual(second.count(is_dark, MORE_BUTTON), 0)
        self.assertEqual(list(first.pixels(OK_BUTTON)), list(second.pixels(OK_BUTTON)))

        run.wait_bursts(2, timeout=10)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(10), 0, run.output())


if __name__ == "__main__":
    harness.main()
