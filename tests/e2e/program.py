"""The program under test: a run of the binary in a program directory of its
own (Tapbell), launched on a Desktop with its clock faked by libfaketime,
started at a date or set while it runs (SteppedClock)."""

import os
import shutil
import subprocess
import tempfile
import time

from sound_capture import CapturedSound
from waiting import DEFAULT_TIMEOUT, HarnessError

LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# Only the clock is faked, not the times of files: fontconfig compares its
# caches with the font folders' times, and a faked program would find every
# cache stale, scan all fonts and rewrite the caches for everyone after it.
REAL_FILE_TIMES = {"NO_FAKE_STAT": "1"}


class SteppedClock:
    """A libfaketime clock that the test sets while the program runs, as an
    administrator or NTP would set the system clock.

    libfaketime reads FAKETIME_TIMESTAMP_FILE on every call for the time
    (FAKETIME_NO_CACHE), but only when FAKETIME is not set. The file holds an
    offset from the real time, so the fake clock keeps running between sets:
    the "@date" form would restart from the same date on every read.
    Monotonic time stays real, as with Desktop.launch(faketime=...).

    A fake step is seen by every call for the time, but the kernel knows
    nothing of it: a timer that asks to be woken when the clock is set
    (TFD_TIMER_CANCEL_ON_SET) is not woken.
    """

    def __init__(self, directory, epoch):
        self.path = os.path.join(directory, "faketime-offset")
        self.offset = 0
        self.set(epoch)

    def set(self, epoch):
        """Sets the clock to epoch (seconds since 1970, UTC) from now on."""
        self.offset = round(epoch - time.time())
        with open(self.path + ".new", "w", encoding="ascii") as f:
            f.write(f"{self.offset:+d}\n")
        # Replaced whole, so a read never sees half an offset.
        os.replace(self.path + ".new", self.path)

    def now(self):
        """The fake time now, in seconds since 1970."""
        return time.time() + self.offset

    def seconds_until(self, epoch):
        """Real seconds from now until the fake clock reads epoch."""
        return epoch - self.now()

    def env(self):
        return {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": self.path,
                "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1", **REAL_FILE_TIMES}


class Tapbell(CapturedSound):
    """One run of the binary from its own temporary program directory."""

    def __init__(self, desktop, process, directory, log_path, capture_path=None):
        self.desktop = desktop
        self.process = process
        self.directory = directory
        self.log_path = log_path
        self.capture_path = capture_path

    @property
    def pid(self):
        return self.process.pid

    @property
    def ini_path(self):
        return os.path.join(self.directory, "Tapbell.Ini")

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Returns the exit status; fails if the process has not ended in time."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"tapbell (pid {self.pid}) still running after {timeout:.1f} s") from None

    def output(self):
        """Everything the program wrote to stdout and stderr so far."""
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", errors="replace")

    def windows(self):
        """Viewable windows of this process."""
        return self.desktop.windows(self.pid)

    def wait_window(self, title=None, timeout=DEFAULT_TIMEOUT, predicate=None, what=None):
        """Waits for a viewable window of this process (with this title, if given)."""
        return self.desktop.wait_window(self.pid, title=title, timeout=timeout,
                                        predicate=predicate, what=what, process=self)

    def stop(self, timeout=3.0):
        self.desktop._end(self.process, timeout)


class ProgramLauncher:
    """Desktop's launching of the binary (a mixin: needs tmp, env() and _spawn())."""

    def launch(self, binary, ini=None, args=(), env=None, faketime=None, files=None, capture_audio=False,
               clock=None, wrapper=()):
        """Copies binary into a fresh program directory and runs it there.

        ini: text (or bytes) of a Tapbell.Ini to put beside it; None for a first run.
        faketime: "YYYY-MM-DD hh:mm:ss" starts the program's clock there (it runs on).
        clock: a SteppedClock in place of faketime, for a clock set while it runs.
        files: {name: bytes} of further files for the program directory.
        capture_audio: the sound goes to a raw file (Tapbell.capture_path) in
        place of the silent dummy output; each opening of the output starts
        the file afresh.
        wrapper: a command that gets the program's command line and execs it
        (so the pid is the program's), e.g. one that mounts a file system first.
        """
        directory = tempfile.mkdtemp(prefix="prog-", dir=self.tmp)
        target = os.path.join(directory, "tapbell")
        shutil.copy2(binary, target)
        if ini is not None:
            with open(os.path.join(directory, "Tapbell.Ini"), "wb") as f:
                f.write(ini.encode("utf-8") if isinstance(ini, str) else ini)
        for name, content in (files or {}).items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(content)
        extra = {}
        if faketime:
            # The start-at form: the clock starts there and keeps running.
            # Monotonic time stays real so Qt's timers and X timestamps agree.
            extra = {"LD_PRELOAD": LIBFAKETIME, "FAKETIME": "@" + faketime,
                     "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_NO_CACHE": "1", **REAL_FILE_TIMES}
        elif clock is not None:
            extra = clock.env()
        # The capture, like the log, stays outside the program directory, so
        # tests can see every file the program itself leaves there.
        capture = None
        if capture_audio:
            capture = os.path.join(self.tmp, os.path.basename(directory) + ".raw")
            extra.update({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
        extra.update(env or {})
        log = os.path.basename(directory) + ".log"
        process = self._spawn([*wrapper, target, *args], log=log, env=self.env(extra), cwd=directory)
        return Tapbell(self, process, directory, os.path.join(self.tmp, log), capture)
