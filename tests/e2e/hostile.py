"""A hostile world around the program: a session bus that hangs, sound
servers that are slow to open or stop taking sound (FIFOs as SDL's disk
output), and file systems that fill up (tmpfs) or stop answering (FUSE,
hung_fuse.py), each in a mount namespace of the program's own."""

import functools
import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from waiting import wait_until


class SessionBus:
    """A session bus of the test's own (dbus-daemon), which the test can
    stop (SIGSTOP) as a hung bus is: it then takes connections and answers
    nothing. Ended, continued first, when the test ends."""

    def __init__(self, test, desktop):
        self.socket = os.path.join(desktop.tmp, f"session-bus-{len(desktop._processes)}")
        self.address = f"unix:path={self.socket}"
        self.process = desktop._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       f"--address={self.address}"], log="dbus-daemon.log", env=desktop.env())
        test.addCleanup(desktop._end, self.process)
        test.addCleanup(self.resume)
        wait_until(lambda: os.path.exists(self.socket), what="the session bus")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def stop(self):
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)


@functools.cache
def mounting_allowed():
    """Whether a tmpfs can be mounted in a mount namespace of its own: root, and a kernel that lets it."""
    if shutil.which("unshare") is None:
        return False
    with tempfile.TemporaryDirectory() as point:
        done = subprocess.run(["unshare", "-m", "--propagation", "private", "mount", "-t", "tmpfs",
                               "-o", "size=64k", "tmpfs", point], capture_output=True, timeout=10)
    return done.returncode == 0


# Runs the program ($1) in a mount namespace of its own with a small tmpfs
# on $TAPBELL_TMPFS, by default on the program's own directory (what the
# harness put there comes along). With TAPBELL_TMPFS_FILL set, a file of that
# name fills the file system up to its last byte. The test reaches the tmpfs
# through /proc/<pid>/root; it goes with the program.
TMPFS_WRAPPER = ["unshare", "-m", "--propagation", "private", "sh", "-c", """
set -e
dir=${TAPBELL_TMPFS:-$(dirname "$1")}
stage=$(mktemp -d)
mkdir -p "$dir"
cp -a "$dir"/. "$stage"
mount -t tmpfs -o "size=$TAPBELL_TMPFS_SIZE" tmpfs "$dir"
cp -a "$stage"/. "$dir"
rm -rf "$stage"
if [ -n "${TAPBELL_TMPFS_FILL:-}" ]; then
    dd if=/dev/zero of="$dir/$TAPBELL_TMPFS_FILL" bs=4096 2>/dev/null || true
fi
exec "$@"
""", "tmpfs-wrapper"]


def in_namespace(run, path):
    """path as the program sees it, in its own mount namespace."""
    return f"/proc/{run.pid}/root{path}"


def fuse_allowed():
    return os.path.exists("/dev/fuse") and mounting_allowed()


HUNG_FUSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hung_fuse.py")


class FifoReader:
    """Opens a FIFO for reading `delay` s after start() and drains it: until
    then, whoever opens it for writing waits in open()."""

    def __init__(self, path, delay):
        self.path = path
        self.delay = delay
        self.received = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(5)

    def _run(self):
        if self._stop.wait(self.delay):
            return
        fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        try:
            while not self._stop.is_set():
                ready, _, _ = select.select([fd], [], [], 0.1)
                try:
                    chunk = os.read(fd, 65536) if ready else b""
                except BlockingIOError:
                    chunk = b""
                self.received += len(chunk)
                if ready and not chunk:
                    time.sleep(0.05)  # no writer at the moment
        finally:
            os.close(fd)


class StallingReader:
    """A hung sound server: reads `limit` bytes from a FIFO, then reads no
    more but keeps it open, so that whoever writes to it waits in write()."""

    def __init__(self, path, limit):
        self.path = path
        self.limit = limit
        self.stalled = False
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        try:  # lets an open() still waiting for a writer return
            os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self._thread.join(5)

    def _run(self):
        fd = os.open(self.path, os.O_RDONLY)
        try:
            taken = 0
            while taken < self.limit and not self._stop.is_set():
                chunk = os.read(fd, min(65536, self.limit - taken))
                if not chunk:
                    time.sleep(0.05)  # no writer at the moment
                taken += len(chunk)
            self.stalled = True
            self._stop.wait()
        finally:
            os.close(fd)  # the writer's write() fails, and it is let go
