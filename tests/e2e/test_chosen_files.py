#!/usr/bin/python3
"""The files a user chose are what the alarm plays and shows: a WAVE file
that starts with seconds of silence and a MIDI file whose first track is a
muted guide are heard as themselves at the minute, not replaced by the
beeps; a PNG picture named Tapbell.BMP shows in the photograph's place;
and a first run's settings, saved as they show, give an alarm that rings.

Run one case: /usr/bin/python3 tests/e2e/test_chosen_files.py --binary build/tapbell \\
                  --shots build/e2e-shots ChosenFilesTest.test_wave_with_a_long_lead_in
"""

import array
import io
import math
import os
import subprocess
import time
import wave

import harness
from fixtures import midi_file
from geometry import (CLOSE_PANEL, OK_BUTTON, PHONE, PHOTO, SAVE, START, activity_button, centre, hour_button,
                      minute_button)

ALARM_ARGS = ["0730c", "電話"]
CLOCK = "2024-04-01 07:29:56"
SECONDS_TO_ALARM = 4
FIRING_GRACE = 2.0
WAVE_INI = "[TAPBELL]\nALARM=2\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH={wave}\nMPATH=\n"
MIDI_INI = "[TAPBELL]\nALARM=3\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH={midi}\n"
BEEP_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"


def wave_file(samples, rate=22050):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(array.array("h", samples).tobytes())
    return out.getvalue()


def tone(seconds, rate=22050):
    return [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(seconds * rate))]


END = bytes([0x00, 0xFF, 0x2F, 0x00])
# A guide track on channel 2 at volume 0, playing from the start; the tune, a
# piano chord on channel 1, comes at 2 s (four beats at 120 bpm).
GUIDE_TRACK = bytes([0x00, 0xB1, 7, 0, 0x00, 0xC1, 0x00, 0x00, 0x91, 72, 100, 0x8F, 0x00, 0x81, 72, 0]) + END
TUNE_TRACK = bytes([0x00, 0xC0, 0x00, 0x8F, 0x00, 0x90, 60, 110, 0x00, 0x90, 64, 110, 0x00, 0x90, 67, 110,
                    0x87, 0x40, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0]) + END


def png_picture(width=140, height=185):
    """A PNG of magenta, which nothing else on the alarm window is."""
    return subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#ff00ff", "png:-"], capture_output=True,
                          check=True, timeout=harness.TOOL_TIMEOUT).stdout


def is_magenta(rgb):
    r, g, b = rgb
    return r >= 220 and g <= 40 and b >= 220


class ChosenFilesTest(harness.DesktopTestCase):

    def ring(self, ini, files=None):
        """`tapbell 0730c 電話` four seconds before the minute; returns the
        run, its window and the minute (time.monotonic())."""
        d = self.desktop
        launched = time.monotonic()
        run = self.launch(ini=ini, args=ALARM_ARGS, faketime=CLOCK, files=files, capture_audio=True)

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and windows[0]
        main = harness.wait_until(entry, what="the taskbar entry")
        minute = launched + SECONDS_TO_ALARM
        harness.wait_until(lambda: d.wm_state(main) == "Normal" and main in run.windows(),
                           minute + 15 - time.monotonic(), interval=0.05, what="the alarm window")
        self.assertLessEqual(time.monotonic() - minute, FIRING_GRACE, "the alarm window came late")
        return run, main, minute

    def assert_heard_as_the_file(self, run, sound_at, seconds, lag=0.5):
        """One sound in the capture, starting `sound_at` s after the output
        opened, at most `lag` s later: the file, not the beeps (a burst each
        second from the start)."""
        run.wait_bursts(1, timeout=sound_at + 10)
        time.sleep(seconds)
        bursts = run.bursts()
        self.assertEqual(len(bursts), 1, f"not the file alone: sounds at {bursts}\n{run.output()}")
        self.assertTrue(sound_at - 0.3 < bursts[0] < sound_at + lag, f"the file's sound at {bursts[0]:.2f} s")

    def answer(self, run, main):
        time.sleep(harness.CLICK_HELD_BACK)
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def test_wave_with_a_long_lead_in(self):
        path = os.path.join(self.desktop.tmp, "lead-in.wav")
        with open(path, "wb") as f:
            f.write(wave_file([0] * (6 * 22050) + tone(1)))
        run, main, _ = self.ring(WAVE_INI.format(wave=path))
        self.assert_heard_as_the_file(run, 6.0, 2)
        self.answer(run, main)

    def test_midi_with_a_muted_guide_track(self):
        path = os.path.join(self.desktop.tmp, "guide.mid")
        with open(path, "wb") as f:
            f.write(midi_file([GUIDE_TRACK, TUNE_TRACK]))
        run, main, _ = self.ring(MIDI_INI.format(midi=path))
        # The synthesiser starts once its soundfont is loaded, after the
        # output has opened: up to a second and a half on a loaded machine.
        self.assert_heard_as_the_file(run, 2.0, 3, lag=1.5)
        self.answer(run, main)

    def test_png_named_as_the_bitmap_shows(self):
        d = self.desktop
        run, main, _ = self.ring(BEEP_INI, files={"Tapbell.BMP": png_picture()})
        photo = harness.wait_until(lambda: d.grab_window(main).count(is_magenta, PHOTO) > 0.9 * PHOTO.width
                                   * PHOTO.height, 5, what="the PNG picture in the photograph's place")
        self.assertTrue(photo)
        self.shot("png-picture", d.frame_geometry(main))
        time.sleep(1.0)  # a box would have come with the picture's answer
        boxes = [w for w in run.windows() if w != main]
        self.assertEqual(boxes, [], "a box came with the picture")
        self.answer(run, main)

    def test_first_run_saved_as_it_shows_rings(self):
        """The greeting, Save, close the panel, choose 07:30 and Start: the
        beeps at the minute. Then a file that asks for silence is kept so."""
        d = self.desktop
        launched = time.monotonic()
        run = self.launch(faketime="2024-04-01 07:29:35", capture_audio=True)
        box = run.wait_window("Tapbell", what="the greeting")
        size = d.geometry(box)
        d.click(box, size.width - 50, size.height - 24)
        main = run.wait_window("Tapbell", what="the main window",
                               predicate=lambda w: "DIALOG" not in d.window_types(w))
        time.sleep(0.3)
        d.click(main, *SAVE)
        harness.wait_until(lambda: os.path.exists(run.ini_path), what="the settings file")
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertIn("\nALARM=1\n", f.read())
        d.click(main, *CLOSE_PANEL)
        time.sleep(0.3)
        for spot in (hour_button(7), minute_button(30), activity_button(PHONE), START):
            d.click(main, *spot)
        d.wait_state(main, "Iconic")
        minute = launched + 25
        self.assertLess(time.monotonic(), minute - 1, "too slow to arm before the minute: the run says nothing")
        starts = run.wait_bursts(2, timeout=minute + 10 - time.monotonic())
        self.assertLess(abs(starts[1] - starts[0] - 1.0), 0.25, f"not the beeps: sounds at {starts}")
        harness.wait_until(lambda: d.wm_state(main) == "Normal", 5, what="the alarm window")
        self.answer(run, main)

    def test_a_file_that_asks_for_silence_stays_silent(self):
        silent = BEEP_INI.replace("ALARM=1", "ALARM=0")
        run, main, minute = self.ring(silent)
        time.sleep(max(0.0, minute + 3 - time.monotonic()))
        self.assertEqual(run.bursts(), [], "a silent alarm made a sound")
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), silent, "starting rewrote the settings file")
        self.answer(run, main)


if __name__ == "__main__":
    harness.main()
