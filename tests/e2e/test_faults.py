#!/usr/bin/python3
"""The real binary under faults it cannot prevent: a sound output that is
missing, slow to open or lost while it plays; a system clock set while an
alarm waits, daylight-saving changes included; a full disk under the
settings file; and the signals a logout or kill sends.

Run one class: /usr/bin/python3 tests/e2e/test_faults.py --binary build/tapbell \\
                   --shots build/e2e-shots AudioFaultTest
"""

import calendar
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import harness
from fixtures import CHORD, CHORD_TRACK, green_png, many_scan_jpeg, midi_file, patched, solid_bmp, tone_wave
from geometry import HEADLINE, MORE_BUTTON, NOW_PANELS, OK_BUTTON, PHOTO, SAVE, SET_UP, START, TASKBAR_ONLY_BOX, centre
from hostile import FifoReader, HUNG_FUSE, StallingReader, TMPFS_WRAPPER, fuse_allowed, in_namespace, mounting_allowed
from pictures import is_dark
from sound_capture import heard

# The settings strip's sound list, in the main window.
SOUND_LIST = (88, 248)

# WAVE mode: the activity has no voice file beside the program, so the
# alarm plays WPATH; with no output at all it falls back to the beeps.
WAVE_INI = "[TAPBELL]\nALARM=2\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY=1\nWPATH={wave}\nMPATH=\n"
# BEEP mode, for the clock cases: the sound is not what they are about.
BEEP_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=2\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
# The same with a warning every half hour.
WARNING_INI = "[TAPBELL]\nALARM=1\nALING=1\nBEEPS=2\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
MIDI_INI = "[TAPBELL]\nALARM=3\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH={midi}\n"
ALARM_ARGS = ["0730c", "電話"]
SECONDS_TO_ALARM = 4
ALARM_CLOCK = "2024-04-01 07:29:56"
# The alarm window later than this after its minute counts as late.
FIRING_GRACE = 2.0
TONE_SECONDS = 8
CAPTURE_BYTES_PER_SECOND = harness.CAPTURE_RATE * harness.CAPTURE_CHANNELS * 2


def utc(text):
    """Seconds since 1970 of "YYYY-MM-DD hh:mm:ss" UTC."""
    return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def stopped_growing(path, quiet=1.0):
    """The file's size once it has not changed for `quiet` seconds, else None."""
    size = file_size(path)
    time.sleep(quiet)
    return size if size and file_size(path) == size else None


class FaultTestCase(harness.DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wave_path = os.path.join(cls.desktop.tmp, "tone.wav")
        with open(cls.wave_path, "wb") as f:
            f.write(tone_wave(TONE_SECONDS))

    def launch_armed(self, ini=None, **kwargs):
        """Starts `tapbell 0730c 電話` four seconds before 07:30 (unless told
        another clock); returns the run and the launch time."""
        kwargs.setdefault("faketime", None if "clock" in kwargs else ALARM_CLOCK)
        launched = time.monotonic()
        run = self.launch(ini=ini or WAVE_INI.format(wave=self.wave_path), args=ALARM_ARGS, **kwargs)
        return run, launched

    def launch_with_slow_output(self, name, delay):
        """An armed run whose output is a FIFO that nobody reads for `delay`
        s after the minute: the disk driver's open() waits that long.
        Returns the run, its window, the minute (time.monotonic()) and the reader."""
        fifo = os.path.join(self.desktop.tmp, name)
        os.mkfifo(fifo)
        run, launched = self.launch_armed(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": fifo})
        main = self.main_window(run)
        minute = launched + SECONDS_TO_ALARM
        reader = FifoReader(fifo, delay=max(0.0, minute + delay - time.monotonic()))
        reader.start()
        self.addCleanup(reader.stop)
        return run, main, minute, reader

    def main_window(self, run, timeout=harness.DEFAULT_TIMEOUT):
        d = self.desktop

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            windows = d.managed_windows(run.pid)
            return windows and windows[0]
        return harness.wait_until(entry, timeout, what="the taskbar entry")

    def headline_shows(self, main):
        return self.desktop.grab_window(main).count(harness.is_strong_red, HEADLINE) > 1500

    def wait_alarm_window(self, run, main, due, timeout=15, drawn=True, settle=True):
        """Waits for the alarm window on the screen, with its red headline
        unless not `drawn`, and returns how many seconds after `due`
        (time.monotonic()) it was seen: negative when it came early. With
        `settle`, it is then photographed and left the moment it takes no
        clicks in."""
        d = self.desktop

        def shown():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return (main in run.windows() and d.wm_state(main) == "Normal"
                    and (not drawn or self.headline_shows(main)))
        harness.wait_until(shown, max(timeout, due - time.monotonic() + 5), interval=0.1,
                           what="the alarm window" + (" with its headline" if drawn else ""))
        late = time.monotonic() - due
        if settle:
            self.settle_alarm_window(main, time.monotonic())
        return late

    def settle_alarm_window(self, main, seen):
        """Photographs the alarm window seen at `seen`, and waits until it takes clicks."""
        self.shot("alarm", self.desktop.frame_geometry(main))
        time.sleep(max(0.0, seen + harness.CLICK_HELD_BACK - time.monotonic()))

    def assert_rings_in_time(self, run, main, minute, within=2.0, what="the alarm's sound"):
        """The alarm window within its grace of `minute` (time.monotonic()),
        and its sound within `within` s of it; returns when the sound came.
        The sound is listened for at once, before anything else is done."""
        late = self.wait_alarm_window(run, main, minute, settle=False)
        seen = time.monotonic()
        self.assertLessEqual(late, FIRING_GRACE, "the alarm window came late")
        harness.wait_until(lambda: heard(run), max(0.5, minute + within + 3 - time.monotonic()), interval=0.05,
                           what=what)
        sounded = time.monotonic() - minute
        self.assertLessEqual(sounded, within, f"{what} came late")
        self.settle_alarm_window(main, seen)
        return sounded
    def answer_the_alarm(self, run, main):
        """Snoozes (the window goes down), brings it back and clicks わかったよ:
        the program is to end with 0."""
        d = self.desktop
        d.click(main, *centre(MORE_BUTTON))
        d.wait_state(main, "Iconic", timeout=5)
        d.restore(main, timeout=5)
        harness.wait_until(lambda: main in run.windows(), 5, what="the window back on the screen")
        time.sleep(0.3)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def assert_pings_answered(self, watch, least=20):
        """Stops a PingWatch; every ping was answered within 1 s, and there
        were at least `least` of them. Returns the longest answer in s."""
        worst = watch.stop()
        self.assertGreaterEqual(len(watch.answers) + watch.unanswered, least, "too few pings: the case proves nothing")
        self.assertEqual(watch.unanswered, 0, "the window left pings unanswered")
        self.assertIsNotNone(worst, "no ping was answered")
        self.assertLess(worst, 1.0, f"the window took {worst:.2f} s to answer a ping")
        return worst

    def dialogs(self, run, main):
        d = self.desktop
        return [w for w in run.windows() if w != main and "DIALOG" in d.window_types(w)]

    def first_line(self, run, box, below=None):
        """The first line of a message box's text, selected by a triple click
        with the box moved clear of the stay-on-top window `below`."""
        d = self.desktop
        if below is not None:
            frame = d.frame_geometry(below)
            d.move(box, 20, frame.bottom + 10)
            harness.wait_until(lambda: d.geometry(box).y > frame.bottom, what="the box to move")
        time.sleep(harness.CLICK_HELD_BACK)  # a box the alarm brings takes no click at once
        d.click(box, 120, 18, repeat=3)
        return harness.wait_until(lambda: d.selection("primary"), what="the message's first line").strip()

    def ok_ends_within_a_second(self, run, main):
        """Closes any box, then わかったよ ends the program at once with 0."""
        d = self.desktop
        for box in self.dialogs(run, main):
            d.close_box(box)
        harness.wait_until(lambda: not self.dialogs(run, main), 5, what="the boxes to close")
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(1.0), 0, "わかったよ did not end the program within a second:\n" + run.output())


class AudioFaultTest(FaultTestCase):
    """Whatever the sound output does, the alarm window comes at its minute
    and the program keeps answering."""

    # Said at the start, while there is time to fix it, and again at the
    # alarm once its window is up; the alarm comes at its minute all the same.
    def test_no_sound_output_at_all(self):
        d = self.desktop
        empty_alsa = os.path.join(self.desktop.tmp, "empty-alsa.conf")
        open(empty_alsa, "w").close()
        cases = {
            # SDL's audio does not start at all.
            "no driver of that name": {"SDL_AUDIODRIVER": "no-such-driver"},
            # SDL tries its drivers in turn and settles on ALSA, which then
            # has no device to open: no sound server, no card, no configuration.
            "no server, no card": {"SDL_AUDIODRIVER": "", "ALSA_CONFIG_PATH": empty_alsa},
            # The sound library cannot be loaded.
            "no sound library": {"LD_LIBRARY_PATH": self.broken_library_directory()},
        }
        for name, env in cases.items():
            with self.subTest(name):
                run, launched = self.launch_armed(env=env)
                box = run.wait_window(predicate=lambda w: "DIALOG" in d.window_types(w),
                                      timeout=10, what="the message at the start")
                self.shot("no-sound-at-start", d.frame_geometry(box))
                self.assertEqual(self.first_line(run, box), "このコンピューターでは音を鳴らせません．")
                d.close_box(box)
                harness.wait_until(lambda: box not in run.windows(), 5, what="the message to close")
                main = self.main_window(run)
                late = self.wait_alarm_window(run, main, launched + SECONDS_TO_ALARM)
                self.assertLessEqual(late, FIRING_GRACE, "the alarm window came late")
                box = harness.wait_until(lambda: self.dialogs(run, main), 5, what="the report at the alarm")[0]
                self.assertEqual(self.first_line(run, box, below=main), "アラームの音を鳴らせません．")
                self.ok_ends_within_a_second(run, main)

    def broken_library_directory(self):
        """A directory where the loader finds a sound library that is no library."""
        directory = os.path.join(self.desktop.tmp, "broken-libraries")
        os.makedirs(directory, exist_ok=True)
        open(os.path.join(directory, "libSDL2_mixer-2.0.so.0"), "w").close()
        return directory

    def test_output_slow_to_open(self):
        run, main, minute, reader = self.launch_with_slow_output("slow-output", delay=3)
        late = self.wait_alarm_window(run, main, minute, drawn=False)
        self.assertLessEqual(late, FIRING_GRACE, "the alarm window came late")
        harness.wait_until(lambda: reader.received >= CAPTURE_BYTES_PER_SECOND, 10,
                           what="a second of sound through the output once it opened")
        self.assertTrue(self.headline_shows(main), "no alarm panel once the output opened")
        self.answer_the_alarm(run, main)

    # The output opens on a thread of its own: while its open() waits, the
    # alarm window is drawn and takes clicks, and what was answered before
    # the output opened is not played after.
    def test_alarm_is_drawn_and_answers_while_the_output_is_slow_to_open(self):
        # The output opens after five seconds whatever happens, so that the run ends.
        run, main, minute, reader = self.launch_with_slow_output("slower-output", delay=5)
        late = self.wait_alarm_window(run, main, minute)
        self.assertLessEqual(late, FIRING_GRACE, "the alarm panel came late")
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(2), 0, "わかったよ did not end the program while the output was opening")
        self.assertEqual(reader.received, 0, "the output had opened: the case proves nothing")

    def test_output_lost_while_it_plays(self):
        d = self.desktop
        cases = {
            # The disk driver's file system fills up 1.5 s into the sound:
            # SDL takes the failed write for a device gone.
            "its file system fills up": 256 * 1024,
            # The file's directory is removed while it plays.
            "its directory goes": None,
        }
        for name, tmpfs_size in cases.items():
            with self.subTest(name):
                device = tempfile.mkdtemp(prefix="output-", dir=d.tmp)
                capture = os.path.join(device, "capture.raw")
                env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture}
                wrapper = ()
                if tmpfs_size:
                    if not mounting_allowed():
                        self.skipTest("no tmpfs can be mounted here (needs root and mount namespaces)")
                    env.update(TAPBELL_TMPFS=device, TAPBELL_TMPFS_SIZE=str(tmpfs_size))
                    wrapper = TMPFS_WRAPPER
                run, launched = self.launch_armed(env=env, wrapper=wrapper)
                main = self.main_window(run)
                seen = in_namespace(run, capture)
                late = self.wait_alarm_window(run, main, launched + SECONDS_TO_ALARM)
                self.assertLessEqual(late, FIRING_GRACE, "the alarm window came late")
                harness.wait_until(lambda: file_size(seen) >= CAPTURE_BYTES_PER_SECOND // 2, 5,
                                   what="half a second of sound")
                if tmpfs_size:
                    size = harness.wait_until(lambda: stopped_growing(seen), 10, what="the full disk to stop the sound")
                    self.assertLessEqual(size, tmpfs_size)
                else:
                    shutil.rmtree(device)
                    time.sleep(1)
                    self.assertTrue(any(os.readlink(f"/proc/{run.pid}/fd/{fd}") == capture + " (deleted)"
                                        for fd in os.listdir(f"/proc/{run.pid}/fd")),
                                    "the sound no longer went to the removed file: the case proves nothing")
                self.assertTrue(run.alive(), run.output())
                self.answer_the_alarm(run, main)


class StalledOutputTest(FaultTestCase):
    """A sound server that hangs: it takes a second of sound, then no more,
    and keeps its end open. The output is given up within a second of its
    close; the window answers, the alarm fires at its minute and
    わかったよ ends the program with 0."""

    def stalling_output(self, name):
        fifo = os.path.join(self.desktop.tmp, name)
        os.mkfifo(fifo)
        reader = StallingReader(fifo, CAPTURE_BYTES_PER_SECOND)
        reader.start()
        self.addCleanup(reader.stop)
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": fifo}, reader

    def ringing_into_a_stalled_output(self, name, ini):
        env, reader = self.stalling_output(name)
        run, launched = self.launch_armed(ini=ini, env=env)
        main = self.main_window(run)
        minute = launched + SECONDS_TO_ALARM
        late = self.wait_alarm_window(run, main, minute)
        self.assertLessEqual(late, FIRING_GRACE, "the alarm window came late")
        self.wait_stalled(reader)
        return run, main, minute

    def wait_stalled(self, reader):
        harness.wait_until(lambda: reader.stalled, 10, what="the output to take its second of sound")
        time.sleep(1)  # the FIFO fills up: 64 kB, 0.4 s of sound

    def assert_given_up(self, run):
        harness.wait_until(lambda: "stopped taking sound" in run.output(), 5,
                           what="the stalled output to be said on stderr")

    def test_end_of_a_beep_alarm(self):
        d = self.desktop
        run, main, _ = self.ringing_into_a_stalled_output("stall-beeps", BEEP_INI)
        # Three beeps, the output released after the last, then given up.
        box = harness.wait_until(lambda: self.dialogs(run, main), 10, what="the report of the stalled output")[0]
        self.assert_given_up(run)
        self.shot("stalled-output", d.frame_geometry(box))
        self.assertEqual(self.first_line(run, box, below=main), "サウンド出力が応答しなくなったので、切り離しました．")
        self.ok_ends_within_a_second(run, main)

    def test_ok_while_the_wave_plays(self):
        run, main, _ = self.ringing_into_a_stalled_output("stall-ok", WAVE_INI.format(wave=self.wave_path))
        self.ok_ends_within_a_second(run, main)

    def test_snooze_while_the_wave_plays(self):
        d = self.desktop
        run, main, minute = self.ringing_into_a_stalled_output("stall-snooze", WAVE_INI.format(wave=self.wave_path))
        d.click(main, *centre(MORE_BUTTON))
        d.wait_state(main, "Iconic", timeout=1)
        self.assert_given_up(run)
        # Snoozed for a minute (TWAIT=1): it rings again into a new output.
        late = self.wait_alarm_window(run, main, minute + 60, timeout=70)
        self.assertLessEqual(late, FIRING_GRACE, "the snoozed alarm came late")
        self.ok_ends_within_a_second(run, main)

    def test_warning_beeps_before_the_alarm(self):
        d = self.desktop
        env, reader = self.stalling_output("stall-warning")
        clock = harness.SteppedClock(d.tmp, utc("2024-04-01 07:29:55"))
        run = self.launch(ini=WARNING_INI, args=["0800c", "電話"], clock=clock, env={"TZ": "UTC", **env})
        # Half an hour before the alarm the warning box comes, and its beeps.
        warning = run.wait_window(predicate=lambda w: "DIALOG" in d.window_types(w),
                                  timeout=15, what="the warning box")
        self.wait_stalled(reader)
        time.sleep(1.5)  # its three beeps are over
        d.close_box(warning)
        harness.wait_until(lambda: warning not in run.windows(), 1, what="the warning box to close")
        self.assert_given_up(run)
        main = self.main_window(run)
        # Set before the window is restored, which reads the clock afresh: a
        # fake step does not wake the program as a real one does.
        clock.set(utc("2024-04-01 07:59:57"))
        due = time.monotonic() + clock.seconds_until(utc("2024-04-01 08:00:00"))
        d.restore(main, timeout=1)
        self.assertFalse(self.dialogs(run, main), "a box at the warning: only the alarm's own sound is reported there")
        late = self.wait_alarm_window(run, main, due)
        self.assertLessEqual(late, FIRING_GRACE, "the alarm came late")
        self.ok_ends_within_a_second(run, main)


class HostileFileTest(FaultTestCase):
    """Files in the place of the picture or of a sound that would make a
    reader wait for ever (a named pipe), read without end (/dev/zero), read
    nothing (a directory) or read for seconds (2 GB): the alarm comes at its
    minute, sounds within 2 s (the fallback where the file cannot play) and
    the window answers."""

    KINDS = ("named pipe", "directory", "/dev/zero", "2 GB sparse file")

    @staticmethod
    def make(path, kind, header):
        if kind == "named pipe":
            os.mkfifo(path)
        elif kind == "directory":
            os.mkdir(path)
        elif kind == "/dev/zero":
            os.symlink("/dev/zero", path)
        else:
            with open(path, "wb") as f:
                f.write(header)
            os.truncate(path, 2 ** 31)

    def ring_with(self, role, kind):
        d = self.desktop
        place = tempfile.mkdtemp(prefix="hostile-", dir=d.tmp)
        wave = WAVE_INI.format(wave=self.wave_path)
        if role == "picture":
            ini, name, header = wave, "Tapbell.BMP", b"BM" + bytes(52)
        elif role == "voice":
            ini, name, header = wave, "Voice3.WAV", tone_wave(1)[:44]
        elif role == "wave":
            name, header = os.path.join(place, "alarm.wav"), tone_wave(1)[:44]
            ini = WAVE_INI.format(wave=name)
        else:
            name = os.path.join(place, "alarm.mid")
            header = b"MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0"
            ini = MIDI_INI.format(midi=name)
        if os.path.isabs(name):
            self.make(name, kind, header)
        run, launched = self.launch_armed(ini=ini, capture_audio=True)
        if not os.path.isabs(name):
            self.make(os.path.join(run.directory, name), kind, header)
        main = self.main_window(run)
        minute = launched + SECONDS_TO_ALARM
        sounded = self.assert_rings_in_time(run, main, minute)
        if role == "picture":
            box = harness.wait_until(lambda: self.dialogs(run, main), 5, what="the picture reported")[0]
            self.assertTrue(self.first_line(run, box, below=main).endswith("Tapbell.BMP を読み込めませんでした．"))
        self.ok_ends_within_a_second(run, main)
        if kind == "2 GB sparse file":
            os.remove(name if os.path.isabs(name) else os.path.join(run.directory, name))

    def each_kind(self, role):
        for kind in self.KINDS:
            with self.subTest(kind):
                self.ring_with(role, kind)

    def test_as_the_picture(self):
        self.each_kind("picture")

    def test_as_the_voice(self):
        self.each_kind("voice")

    def test_as_the_wave_path(self):
        self.each_kind("wave")

    def test_as_the_midi_path(self):
        self.each_kind("midi")


def peak_memory_mb(run):
    """The most resident memory the process has had (VmHWM), in MB."""
    with open(f"/proc/{run.pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise harness.HarnessError("no VmHWM in /proc/<pid>/status")


class DamagedFileTest(FaultTestCase):
    """Sound files damaged or made to harm, and a settings file too large to
    read. For each: the alarm window comes at its minute, the sound (the file
    where it can play, else the beeps) within 2 s of it, the window answers a
    window manager's ping within a second all along, the program keeps
    running in well under 100 MB, and the settings file stays as it was."""

    # One header field changed in a good file (the voice file, or WPATH);
    # "file" where what is left plays, "beeps" where it cannot.
    WAVE_CASES = {
        "0 channels as the voice file": ("voice", patched(tone_wave(1), 22, struct.pack("<H", 0)), "beeps"),
        "0 channels": ("wave", patched(tone_wave(1), 22, struct.pack("<H", 0)), "beeps"),
        "0 Hz": ("wave", patched(tone_wave(1), 24, struct.pack("<I", 0)), "beeps"),
        # 4 KB that the sound library once resampled into 833 MB.
        "1 Hz": ("wave", patched(tone_wave(0.09), 24, struct.pack("<I", 1)), "beeps"),
        "cut in its header": ("wave", tone_wave(1)[:30], "beeps"),
        "cut in its data": ("wave", tone_wave(1)[:44 + 22050], "file"),
    }
    MIDI_CASES = {
        "sound": (CHORD, "file"),
        "cut short": (CHORD[:-5], "beeps"),
        "random bytes in the track": (midi_file([random.Random(24).randbytes(2000)]), "beeps"),
        "a track length of 0xFFFFFFF0": (patched(CHORD, 18, struct.pack(">I", 0xFFFFFFF0)), "beeps"),
        "SMPTE time division": (midi_file([CHORD_TRACK], fmt=0, division=0xE728), "beeps"),
        "65535 tracks declared": (midi_file([CHORD_TRACK], declared=65535), "beeps"),
    }
    # Well formed, but the channel's volume is 0: no note sounds, so the
    # file is refused as it is read.
    SILENT_MIDI = midi_file([bytes([0x00, 0xB0, 7, 0]) + CHORD_TRACK], fmt=0)

    def ring_with(self, name, ini, expected, files=None, sound_within=2.0):
        """Starts `tapbell 0730c 電話` four seconds before the minute with these
        settings, pings its window until the alarm has sounded, and checks
        the firing; returns the run and its window, still ringing."""
        run, launched = self.launch_armed(ini=ini, files=files, capture_audio=True)
        main = self.main_window(run)
        ping = self.desktop.ping_watch(main, interval=0.2)
        self.addCleanup(ping.stop)
        minute = launched + SECONDS_TO_ALARM
        sounded = self.assert_rings_in_time(run, main, minute, within=sound_within)
        time.sleep(2.5)  # the second beep, or more of the file
        bursts = run.bursts()
        if expected == "beeps":
            self.assertGreaterEqual(len(bursts), 2, f"not the beeps: sounds at {bursts}")
        else:
            self.assertEqual(len(bursts), 1, f"not the file: sounds at {bursts}")
        self.assertTrue(run.alive(), run.output())
        self.assertLess(peak_memory_mb(run), 100, "the program took more than 100 MB")
        slowest = self.assert_pings_answered(ping)
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), ini, "the settings file changed")
        print(f"\n{name}: the {expected} {sounded:.2f} s after the minute, slowest ping {slowest * 1000:.0f} ms, "
              f"peak memory {peak_memory_mb(run):.1f} MB", flush=True)
        return run, main

    def test_damaged_wave_files(self):
        for name, (role, data, expected) in self.WAVE_CASES.items():
            with self.subTest(name):
                place = tempfile.mkdtemp(prefix="damaged-", dir=self.desktop.tmp)
                path = os.path.join(place, "alarm.wav")
                with open(path, "wb") as f:
                    f.write(data)
                if role == "voice":
                    run, main = self.ring_with(name, WAVE_INI.format(wave=""), expected, files={"Voice3.WAV": data})
                else:
                    run, main = self.ring_with(name, WAVE_INI.format(wave=path), expected)
                self.ok_ends_within_a_second(run, main)

    def test_damaged_midi_files(self):
        cases = {name: (data, expected, 2.0) for name, (data, expected) in self.MIDI_CASES.items()}
        cases["silent at volume 0"] = (self.SILENT_MIDI, "beeps", 2.0)
        for name, (data, expected, within) in cases.items():
            with self.subTest(name):
                place = tempfile.mkdtemp(prefix="damaged-", dir=self.desktop.tmp)
                path = os.path.join(place, "alarm.mid")
                with open(path, "wb") as f:
                    f.write(data)
                run, main = self.ring_with(name, MIDI_INI.format(midi=path), expected, sound_within=within)
                self.ok_ends_within_a_second(run, main)

    def test_damaged_settings_files(self):
        # A sparse settings file of 100 GB, made just before the program starts.
        d = self.desktop
        size = 100 * 1024 ** 3
        start = "[TAPBELL]\nALARM=1\nBEEPS=3\n"
        sparse = ["sh", "-c", f'truncate -s {size} "$(dirname "$1")/Tapbell.Ini" && exec "$@"', "sparse"]
        launched = time.monotonic()
        run = self.launch(ini=start, args=["0730C", "電話"], faketime="2024-04-01 07:29:46", capture_audio=True,
                          wrapper=sparse)
        minute = launched + 14
        box = run.wait_window(predicate=lambda w: "DIALOG" in d.window_types(w), timeout=5,
                              what="the unreadable settings reported")
        box_ping = d.ping_watch(box, interval=0.2)
        self.addCleanup(box_ping.stop)
        self.shot("unreadable-settings", d.frame_geometry(box))
        self.assertEqual(self.first_line(run, box), "Tapbell.Iniファイルを読み込めませんでした．設定値は初期値のままです．")
        slowest_at_start = self.assert_pings_answered(box_ping, least=0)  # while the box is there to answer
        d.close_box(box)
        harness.wait_until(lambda: box not in run.windows(), 5, what="the report to close")
        # The settings are the first run's, silent: the beeps are chosen on the
        # settings strip, not saved, then the alarm the command line chose is started.
        main = self.main_window(run)
        ping = d.ping_watch(main, interval=0.2)
        self.addCleanup(ping.stop)
        d.wait_state(main, "Normal")
        time.sleep(0.3)
        d.click(main, *SET_UP)
        d.click(main, *SOUND_LIST)
        d.key("Down")
        d.click(main, *START)
        d.wait_state(main, "Iconic", timeout=5)
        sounded = self.assert_rings_in_time(run, main, minute, what="the beeps")
        self.assertTrue(run.alive(), run.output())
        self.assertLess(peak_memory_mb(run), 100, "the program took more than 100 MB")
        slowest = max(slowest_at_start, self.assert_pings_answered(ping, least=0))
        self.assertGreaterEqual(len(box_ping.answers) + len(ping.answers), 20, "too few pings: the case proves nothing")
        self.assertEqual(os.path.getsize(run.ini_path), size, "the settings file changed")
        with open(run.ini_path, "rb") as f:
            self.assertEqual(f.read(len(start)), start.encode(), "the settings file changed")
        self.assertEqual(sorted(os.listdir(run.directory)), ["Tapbell.Ini", "tapbell"])
        print(f"\nsparse settings file of 100 GB: the beeps {sounded:.2f} s after the minute, slowest ping "
              f"{slowest * 1000:.0f} ms, peak memory {peak_memory_mb(run):.1f} MB", flush=True)
        self.ok_ends_within_a_second(run, main)


class ClockChangeTest(FaultTestCase):
    """The system clock set, the local time changed for daylight saving, or
    the process stopped, while an alarm waits: it fires at the first tick at
    or after its moment, however late, and once."""

    def launch_on_clock(self, alarm, epoch, zone):
        """Starts `tapbell <alarm>c 電話` in BEEP mode on a clock the test sets,
        in time zone `zone`; returns the run, its taskbar entry and the clock."""
        clock = harness.SteppedClock(self.desktop.tmp, epoch)
        run = self.launch(ini=BEEP_INI, args=[alarm + "c", "電話"], clock=clock, env={"TZ": zone},
                          capture_audio=True)
        return run, self.main_window(run), clock

    def keep_on_screen(self, main):
        """Brings the waiting alarm's window back: on the screen it is ticked
        every second. Minimised, the program may sleep until the moment it
        reckons matters, and only a kernel clock change wakes it early, which
        no fake clock makes."""
        d = self.desktop
        d.restore(main)
        d.pointer_to(d.width - 10, 10)
        harness.wait_until(lambda: d.grab_window(main).count(is_dark, NOW_PANELS) > 20, 5,
                           what="the tick to show the current time")

    def now_panels(self, main):
        return list(self.desktop.grab_window(main).pixels(NOW_PANELS))

    def sleep_until(self, clock, epoch):
        time.sleep(max(0.0, clock.seconds_until(epoch)))

    def assert_not_fired(self, run, main, what):
        self.assertTrue(run.alive(), run.output())
        self.assertFalse(self.headline_shows(main), f"the alarm fired {what}")
        self.assertFalse(heard(run), f"a sound started {what}")

    def assert_fires_once_at(self, run, main, clock, epoch):
        """The alarm window comes at `epoch` on the clock, neither early nor
        late, and one sequence of beeps (BEEPS=2: three) plays."""
        due = time.monotonic() + clock.seconds_until(epoch)
        late = self.wait_alarm_window(run, main, due)
        # Seen only after it fired: a negative delay is an early firing.
        self.assertGreaterEqual(late, 0.0, "fired before its minute")
        self.assertLessEqual(late, FIRING_GRACE, "fired late")
        # The output opened at Start to see that it can, then closed: wait for the alarm's own.
        run.wait_bursts(3, timeout=15)
        run.wait_sound_closed(timeout=15)
        self.assertEqual(len(run.bursts()), 3, f"sounds at {run.bursts()}")

    def assert_fires_once_now(self, run, main, due=None):
        """The alarm window comes within the firing grace from `due` (a
        monotonic moment, by default now), and one sequence of beeps
        (BEEPS=2: three) plays."""
        late = self.wait_alarm_window(run, main, time.monotonic() if due is None else due)
        self.assertLessEqual(late, FIRING_GRACE, "fired late")
        # The output opened at Start to see that it can, then closed: wait for the alarm's own.
        run.wait_bursts(3, timeout=15)
        run.wait_sound_closed(timeout=15)
        self.assertEqual(len(run.bursts()), 3, f"sounds at {run.bursts()}")

    def assert_rings_no_more(self, run, main, clock, until):
        """Nothing sounds again until the clock reads `until`: a new sound would write a new capture."""
        os.rename(run.capture_path, run.capture_path + ".first")
        self.sleep_until(clock, until)
        self.assertTrue(run.alive(), run.output())
        self.assertIsNone(run.capture_size(), "the alarm rang a second time")

    def test_clock_set_forward_past_the_alarm_and_back(self):
        run, main, clock = self.launch_on_clock("0730", utc("2024-04-01 07:29:50"), "UTC")
        self.keep_on_screen(main)
        # Forward past the minute: the alarm's moment has passed, so the first
        # tick after it fires it, late. A fake step does not wake the program as
        # a real one does (TFD_TIMER_CANCEL_ON_SET), so that tick is the one it
        # had set for 07:30, when the clock reads 07:31 and more.
        wake = time.monotonic() + clock.seconds_until(utc("2024-04-01 07:30:00"))
        clock.set(utc("2024-04-01 07:31:00"))
        self.assert_fires_once_now(run, main, due=wake)
        self.shot("set-forward", self.desktop.frame_geometry(main))
        # Back before the minute it has rung in: it does not ring again when the minute comes round.
        clock.set(utc("2024-04-01 07:29:58"))
        self.assert_rings_no_more(run, main, clock, utc("2024-04-01 07:30:04"))
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def test_stopped_across_the_minute(self):
        # Waiting in the taskbar, the process is stopped before the minute and
        # continued after it (the clock moved on meanwhile, as over a suspend).
        run, main, clock = self.launch_on_clock("0730", utc("2024-04-01 07:29:50"), "UTC")
        self.assertEqual(self.desktop.wm_state(main), "Iconic")
        os.kill(run.pid, signal.SIGSTOP)
        try:
            # Past the moment its timer was set for, then on past the minute.
            self.sleep_until(clock, utc("2024-04-01 07:30:01"))
            clock.set(utc("2024-04-01 07:31:30"))
        finally:
            os.kill(run.pid, signal.SIGCONT)
        self.assert_fires_once_now(run, main)
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def test_autumn_change_rings_its_minute_once(self):
        # 2024-10-27 in Berlin: 03:00 CEST is followed by 02:00 CET, so
        # 02:30 comes twice. Waiting in the taskbar, the alarm fires at the first.
        run, main, clock = self.launch_on_clock("0230", utc("2024-10-27 00:29:50"), "Europe/Berlin")
        self.assertEqual(self.desktop.wm_state(main), "Iconic")
        self.assert_fires_once_at(run, main, clock, utc("2024-10-27 00:30:00"))  # 02:30 CEST
        # The output opened once; another firing would write a new capture.
        os.rename(run.capture_path, run.capture_path + ".first")

        # An hour on, 02:30 comes again (CET): the alarm was done with at the first.
        clock.set(utc("2024-10-27 01:29:50"))
        self.sleep_until(clock, utc("2024-10-27 01:30:05"))
        self.assertTrue(run.alive(), run.output())
        self.assertIsNone(run.capture_size(), "the alarm rang again when 02:30 came round again")
        self.assertIn(main, run.windows())
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def test_spring_change_rings_after_the_missing_minute(self):
        # 2024-03-31 in Berlin: 02:00 CET is 03:00 CEST, so 02:30 never comes
        # that night: the alarm rings at the first minute after it, 03:00, once.
        run, main, clock = self.launch_on_clock("0230", utc("2024-03-31 00:59:50"), "Europe/Berlin")
        self.keep_on_screen(main)
        self.assert_fires_once_at(run, main, clock, utc("2024-03-31 01:00:00"))  # 03:00 CEST
        self.shot("after-the-change", self.desktop.frame_geometry(main))
        # Not again an hour on, when the clock reads 03:30.
        clock.set(utc("2024-03-31 01:29:58"))
        self.assert_rings_no_more(run, main, clock, utc("2024-03-31 01:30:04"))
        self.desktop.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())


class SignalTest(FaultTestCase):
    """SIGTERM, SIGINT and SIGHUP end the program as closing its window does:
    the sound output is released, nothing is saved or lost, and the exit
    status is 0."""

    def test_term_and_int_end_a_ringing_alarm_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig.name):
                run, launched = self.launch_armed(capture_audio=True)
                main = self.main_window(run)
                self.wait_alarm_window(run, main, launched + SECONDS_TO_ALARM)
                harness.wait_until(lambda: (run.capture_size() or 0) >= CAPTURE_BYTES_PER_SECOND, 5,
                                   what="a second of the WAVE file in the capture")
                os.kill(run.pid, sig)
                # Ended by the signal itself, the status would be -sig.
                self.assertEqual(run.wait_exit(3), 0, run.output())
                # Nothing said on the way out but the disk driver's banner:
                # a teardown with the output still playing would complain.
                # (Said at スタート: this copy of the program has no wake-up helper,
                # and this desktop nothing that keeps the computer awake.)
                said = [line for line in run.output().splitlines() if not line.startswith("CRITICAL: ")
                        and not line.startswith("tapbell: cannot wake the computer from sleep for the alarm: ")
                        and not (line.startswith("tapbell: ") and "the computer awake for the alarm" in line)]
                self.assertEqual(said, [])

    def test_hangup_keeps_the_settings_file(self):
        d = self.desktop
        ini = WAVE_INI.format(wave=self.wave_path)
        run = self.launch(ini=ini, faketime="2024-04-01 06:00:00")
        main = run.wait_window("Tapbell", what="the main window")
        time.sleep(0.3)
        # A change in the settings panel, not saved.
        d.click(main, *SET_UP)
        d.click(main, *TASKBAR_ONLY_BOX)
        time.sleep(0.3)
        os.kill(run.pid, signal.SIGHUP)
        self.assertEqual(run.wait_exit(3), 0, run.output())
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), ini)
        self.assertEqual(sorted(os.listdir(run.directory)), ["Tapbell.Ini", "tapbell"])

    def test_term_while_a_box_is_open_before_the_window(self):
        # The first run's greeting is shown before the main loop runs, in a loop of its own.
        run = self.launch()
        run.wait_window("Tapbell", what="the greeting")
        os.kill(run.pid, signal.SIGTERM)
        self.assertEqual(run.wait_exit(3), 0, run.output())
        self.assertEqual(os.listdir(run.directory), ["tapbell"], "a settings file was written")

    def test_second_signal_ends_a_program_stuck_in_a_call(self):
        # Stuck opening an output nobody reads: the first SIGTERM waits for the
        # event loop, the second ends the program the default way.
        run, main, minute, reader = self.launch_with_slow_output("stuck-output", delay=60)
        self.wait_alarm_window(run, main, minute, drawn=False)
        time.sleep(0.5)
        os.kill(run.pid, signal.SIGTERM)
        time.sleep(1)
        if run.alive():
            os.kill(run.pid, signal.SIGTERM)
        self.assertIn(run.wait_exit(3), (0, -signal.SIGTERM))


class FullDiskTest(FaultTestCase):

    def test_save_on_a_full_disk_says_so_and_keeps_the_file(self):
        if not mounting_allowed():
            self.skipTest("no tmpfs can be mounted here (needs root and mount namespaces)")
        d = self.desktop
        ini = WAVE_INI.format(wave=self.wave_path).encode("utf-8")
        # The program's directory on a tmpfs with room for the program and
        # its settings file, then filled up.
        room = os.path.getsize(harness.OPTIONS.binary) + 1024 * 1024
        run = self.launch(ini=ini, faketime="2024-04-01 06:00:00", wrapper=TMPFS_WRAPPER,
                          env={"TAPBELL_TMPFS_SIZE": str(room), "TAPBELL_TMPFS_FILL": "filler"})
        main = run.wait_window("Tapbell", what="the main window")
        directory = in_namespace(run, run.directory)
        self.assertEqual(shutil.disk_usage(directory).free, 0, "the disk is not full: the case proves nothing")
        time.sleep(0.3)
        d.click(main, *SET_UP)
        d.click(main, *TASKBAR_ONLY_BOX)
        d.click(main, *SAVE)
        box = run.wait_window("Tapbell", predicate=lambda w: "DIALOG" in d.window_types(w), timeout=5,
                              what="the message")
        self.shot("message", d.frame_geometry(box))
        d.click(box, 120, 18, repeat=3)
        line = harness.wait_until(lambda: d.selection("primary"), what="the message selected")
        self.assertEqual(line.strip(), "Tapbell.Iniファイルに設定値を保存できませんでした")
        d.key("Return")
        harness.wait_until(lambda: box not in run.windows(), what="the message to close")

        with open(os.path.join(directory, "Tapbell.Ini"), "rb") as f:
            self.assertEqual(f.read(), ini, "the settings file changed")
        self.assertEqual(sorted(os.listdir(directory)), ["Tapbell.Ini", "Tapbell.Ini.lock", "filler", "tapbell"])
        d.close_box(main)
        self.assertEqual(run.wait_exit(5), 0, run.output())

# -- the alarm's picture ------------------------------------------------------


def is_green(rgb):
    r, g, b = rgb
    return g >= 200 and r <= 60 and b <= 60


BEEP_ALARM_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"


class PictureTestCase(FaultTestCase):

    def ring_watched(self, run, launched, pinged):
        """Waits for the alarm and its sound (within 2 s of the minute) while
        the window is pinged; returns the main window."""
        main = self.main_window(run)
        pinged.append(self.desktop.ping_watch(main))
        minute = launched + SECONDS_TO_ALARM
        self.assert_rings_in_time(run, main, minute)
        return main

    def assert_answered_pings(self, watch):
        worst = self.assert_pings_answered(watch, least=1)
        print(f"\nlongest answer to a ping: {worst} s", file=sys.stderr)

    def assert_reported(self, run, main, timeout=5):
        box = harness.wait_until(lambda: self.dialogs(run, main), timeout, what="the picture reported")[0]
        self.assertTrue(self.first_line(run, box, below=main).endswith("Tapbell.BMP を読み込めませんでした．"))


class PictureFileTest(PictureTestCase):
    """Pictures as Tapbell.BMP that Qt's decoders take long over, or of
    another format than its name says: the alarm sounds at its minute, the
    window answers pings within a second throughout, a picture not read by
    the deadline is reported, and one of Qt's own formats shows."""

    def test_hostile_pictures(self):
        cases = {
            # 0.3 MB that keeps a JPEG decoder busy for many seconds: given up at the deadline.
            "progressive JPEG of 20000 scans": (many_scan_jpeg(2048, 20000), "reported"),
            "a PNG picture": (green_png(140, 185), "shown"),
            # 63 MB, the largest that is read: it shows.
            "4580 x 4580 bitmap": (solid_bmp(4580, 4580, (0, 255, 0)), "shown"),
        }
        for name, (picture, outcome) in cases.items():
            with self.subTest(name):
                pinged = []
                self.addCleanup(lambda: [watch.stop() for watch in pinged])
                run, launched = self.launch_armed(ini=BEEP_ALARM_INI, capture_audio=True,
                                                  files={"Tapbell.BMP": picture})
                main = self.ring_watched(run, launched, pinged)
                if outcome == "reported":
                    self.assert_reported(run, main)
                else:
                    harness.wait_until(lambda: self.desktop.grab_window(main).count(is_green, PHOTO) > 20000, 5,
                                       what="the picture in the photograph's place")
                    with open(f"/proc/{run.pid}/status", encoding="ascii") as status:
                        peak = re.search(r"VmHWM:\s*(\d+) kB", status.read()).group(1)
                    print(f"\n{name}: peak memory {int(peak) // 1024} MB", file=sys.stderr)
                time.sleep(1)  # pinged a while longer, the box open
                self.assertTrue(run.alive(), run.output())
                self.assert_answered_pings(pinged.pop())
                self.ok_ends_within_a_second(run, main)


class HungPictureTest(PictureTestCase):
    """Tapbell.BMP a link to a file on a file system that has stopped
    answering (FUSE): the alarm sounds at its minute, the window answers,
    the picture is reported once its time is up, and SIGTERM ends the
    program."""

    def ring_with_hung_picture(self, mode):
        if not fuse_allowed():
            self.skipTest("no FUSE file system can be mounted here (needs /dev/fuse, root and mount namespaces)")
        mount_point = tempfile.mkdtemp(prefix="hung-", dir=self.desktop.tmp)
        wrapper = ["unshare", "-m", "--propagation", "private", sys.executable, HUNG_FUSE, mount_point, mode]
        pinged = []
        self.addCleanup(lambda: [watch.stop() for watch in pinged])
        run, launched = self.launch_armed(ini=BEEP_ALARM_INI, capture_audio=True, wrapper=wrapper)
        os.symlink(os.path.join(mount_point, "picture.bmp"), os.path.join(run.directory, "Tapbell.BMP"))
        main = self.ring_watched(run, launched, pinged)
        # Given up after its 3 s.
        self.assert_reported(run, main, timeout=6)
        self.assertTrue(run.alive(), run.output())
        self.assert_answered_pings(pinged.pop())
        return run, main

    def test_lookup_never_answered(self):
        self.sigterm_ends_the_program(*self.ring_with_hung_picture("lookup"))

    def test_read_never_answered(self):
        self.sigterm_ends_the_program(*self.ring_with_hung_picture("read"))

    def sigterm_ends_the_program(self, run, main):
        d = self.desktop
        server = [int(pid) for pid in subprocess.run(["pgrep", "-P", str(run.pid)], capture_output=True,
                                                     text=True).stdout.split()]
        self.assertEqual(len(server), 1, "no file system server beside the program")
        os.kill(run.pid, signal.SIGTERM)
        # The program ends, but for its thread that was reading: the kernel
        # keeps a thread whose request a FUSE server has taken, killed or
        # not, until the server answers or goes.
        harness.wait_until(lambda: main not in d.managed_windows(run.pid), 3, what="the window to go")
        harness.wait_until(lambda: thread_state(run.pid) in ("Z", None), 3, what="the program's main thread to end")
        os.kill(server[0], signal.SIGKILL)
        self.assertEqual(run.wait_exit(3), 0, run.output())


def thread_state(pid):
    """The state letter of a process's main thread (Z once it has ended and others run on); None when gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


if __name__ == "__main__":
    harness.main()
