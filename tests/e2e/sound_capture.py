"""The program's sound, captured: SDL's "disk" audio driver writes what the
program plays into a raw file (Desktop.launch(capture_audio=True)), read
back here as samples and as the bursts a listener would hear."""

import array
import os
import sys
import time

from waiting import DEFAULT_TIMEOUT, wait_until

# What SDL's "disk" audio driver writes: 16-bit little-endian stereo at
# 44100 Hz, the format the program opens its output in. It writes in real
# time, silence included, for as long as the output is open.
CAPTURE_RATE = 44100
CAPTURE_CHANNELS = 2
# Well above rounding noise, well below any tone the program plays.
SILENCE_RMS = 50.0


def read_capture(path):
    """The samples of a disk-driver capture; empty if there is none yet."""
    samples = array.array("h")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return samples
    samples.frombytes(data[:len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def burst_starts(samples):
    """Start times, in seconds, of the bursts of sound: runs of 10 ms windows
    louder than silence, separated by at least 100 ms of silence."""
    window = CAPTURE_RATE * CAPTURE_CHANNELS // 100
    starts = []
    quiet_windows = 10
    for first in range(0, len(samples) - window + 1, window):
        chunk = samples[first:first + window]
        rms = (sum(v * v for v in chunk) / window) ** 0.5
        if rms > SILENCE_RMS:
            if quiet_windows >= 10:
                starts.append(first / (CAPTURE_RATE * CAPTURE_CHANNELS))
            quiet_windows = 0
        else:
            quiet_windows += 1
    return starts


def heard(run):
    """Whether the capture holds sound louder than silence. Opening the
    output alone (as the check at the start does) writes only silence."""
    samples = read_capture(run.capture_path)
    return len(samples) > 0 and max(map(abs, samples)) > 2000


class CapturedSound:
    """A run's captured sound (a mixin of Tapbell: needs capture_path)."""

    def capture_size(self):
        try:
            return os.path.getsize(self.capture_path)
        except FileNotFoundError:
            return None

    def bursts(self):
        """Start times (s from the opening of the audio output) of the sounds captured so far."""
        return burst_starts(read_capture(self.capture_path))

    def wait_bursts(self, count, timeout=DEFAULT_TIMEOUT):
        """Waits until the capture holds at least count bursts; returns their start times."""
        return wait_until(lambda: len(b := self.bursts()) >= count and b, timeout, interval=0.1,
                          what=f"{count} sounds in the capture")

    def wait_sound_closed(self, quiet=1.0, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has closed its audio output (the capture
        exists and stopped growing for `quiet` seconds); returns the capture's
        length in seconds."""
        last = {"size": None, "since": time.monotonic()}

        def closed():
            size = self.capture_size()
            now = time.monotonic()
            if size is None or size != last["size"]:
                last.update(size=size, since=now)
                return False
            return now - last["since"] >= quiet
        wait_until(closed, timeout, interval=0.1, what="the audio output to close")
        return last["size"] / (2 * CAPTURE_CHANNELS * CAPTURE_RATE)
