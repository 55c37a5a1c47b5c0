"""Drives the real Tapbell binary on a private X desktop: Xvfb with icewm, or
with another window manager (WINDOW_MANAGERS) on a session bus of its own.

Everything here talks to X through the command-line tools installed by
scripts/install-deps (xdotool, xprop, xwininfo, xclip, ImageMagick's import),
so the tests need nothing beyond the Python standard library; only the
assistive-technology tests read the AT-SPI tree, through python3-gi's Atspi.

Every wait has a timeout, and every process started here is ended again by
Desktop.stop(), which also runs when a test fails or the desktop is used as a
context manager and an exception escapes.
"""

import array
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest
import warnings
from dataclasses import dataclass

DEFAULT_TIMEOUT = 10.0
TOOL_TIMEOUT = 10.0

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768

LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# Only the clock is faked, not the times of files: fontconfig compares its
# caches with the font folders' times, and a faked program would find every
# cache stale, scan all fonts and rewrite the caches for everyone after it.
REAL_FILE_TIMES = {"NO_FAKE_STAT": "1"}

# icewm draws its titles and taskbar with DejaVu by default, which has no
# Japanese glyphs: without an IPA face in every Xft font list the Japanese
# titles come out blank. The taskbar monitors and clock are switched off so
# that screenshots of the same state look the same.
ICEWM_PREFERENCES = """\
TitleFontNameXft="IPAPGothic:size=10"
MenuFontNameXft="IPAPGothic:size=10"
StatusFontNameXft="IPAGothic:size=10"
QuickSwitchFontNameXft="IPAPGothic:size=10"
NormalButtonFontNameXft="IPAPGothic:size=10"
ActiveButtonFontNameXft="IPAPGothic:size=10:bold"
NormalTaskBarFontNameXft="IPAPGothic:size=10"
ActiveTaskBarFontNameXft="IPAPGothic:size=10:bold"
MinimizedWindowFontNameXft="IPAPGothic:size=10"
ListBoxFontNameXft="IPAPGothic:size=10"
ToolTipFontNameXft="IPAPGothic:size=10"
LabelFontNameXft="IPAPGothic:size=10"
InputFontNameXft="IPAGothic:size=10"
ClockFontNameXft="IPAGothic:size=10"
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowCollapseButton=0
"""


# The window managers a Desktop can run, by the name the tests use. Those of
# the big desktops run on a session bus of their own, keep their settings in
# memory or in the desktop's own folder, and draw without compositing where
# they can (it costs CPU and shows nothing the tests look at).
WINDOW_MANAGERS = {
    "icewm": ["icewm"],
    "mutter": ["mutter", "--x11", "--replace"],
    "kwin": ["kwin_x11", "--replace"],
    "xfwm4": ["xfwm4", "--replace", "--compositor=off"],
    "openbox": ["openbox", "--replace"],
    # GNOME on Wayland: a headless mutter with a virtual screen, and the
    # program on its Xwayland, which mutter starts and chooses the display of.
    "mutter-wayland": ["mutter", "--wayland", "--headless", "--virtual-monitor", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}",
                       "--wayland-display", "wayland-tapbell"],
}
SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{address}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
# A window that comes up by itself (the alarm, a box it brings) takes no
# click for a second after it appears, counted from the focus when the window
# manager gives it a little later: the click was aimed at what lay there
# before. The tests wait that second and the focus's lag from what they see.
# Keys act once the keyboard has been quiet for KEYS_HELD_BACK.
CLICK_HELD_BACK = 1.5
KEYS_HELD_BACK = 1.5
# The window manager of DesktopTestCase, for running a test on each in turn.
WINDOW_MANAGER = os.environ.get("TAPBELL_E2E_WM", "icewm")


class HarnessError(AssertionError):
    """A wait ran out or an X tool failed: the test fails with this message."""


def wait_until(probe, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Calls probe() until it returns something truthy and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def centre(self):
        return (self.x + self.width / 2, self.y + self.height / 2)

    def offset(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.width, self.height)

    def geometry(self):
        """ImageMagick's WxH+X+Y form."""
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


class Image:
    """An RGB picture read from a binary PPM (P6)."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        # Header: magic, width, height, maxval, separated by whitespace or comments.
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(ppm, pos)
            if not match:
                raise HarnessError("not a PPM picture")
            fields.append(match.group(2))
            pos = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError(f"unsupported picture format {fields[0]!r}/{fields[3]!r}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:pos + 1 + 3 * self.width * self.height]
        if len(self.data) != 3 * self.width * self.height:
            raise HarnessError("truncated PPM picture")

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def pixels(self, rect=None):
        """Yields the (r, g, b) of every pixel in rect (the whole picture by default)."""
        rect = rect or Rect(0, 0, self.width, self.height)
        for y in range(max(rect.y, 0), min(rect.bottom, self.height)):
            row = 3 * y * self.width
            for x in range(max(rect.x, 0), min(rect.right, self.width)):
                i = row + 3 * x
                yield self.data[i], self.data[i + 1], self.data[i + 2]

    def count(self, predicate, rect=None):
        return sum(1 for p in self.pixels(rect) if predicate(p))


def is_strong_red(rgb):
    r, g, b = rgb
    return r >= 170 and g <= 80 and b <= 80


def is_white(rgb):
    return min(rgb) >= 250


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


def _decode_xprop_string(quoted):
    """Turns xprop's C-style quoted text (octal escapes for bytes) into str."""
    out = bytearray()
    i = 0
    raw = quoted.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):  # backslash
            nxt = raw[i + 1]
            octal = re.match(rb"[0-7]{1,3}", raw[i + 1:i + 4])
            if octal:
                out.append(int(octal.group(0), 8) & 0xFF)
                i += 1 + len(octal.group(0))
                continue
            out.append({ord("n"): 0x0A, ord("t"): 0x09}.get(nxt, nxt))
            i += 2
            continue
        out.append(c)
        i += 1
    return out.decode("utf-8", errors="replace")


class MapWatch:
    """Every window the X server creates, reparents or maps on the root window,
    as xev reports them (SubstructureNotify on the root), in the server's order.

    A window manager reparents each client it manages into a frame of its own
    and maps the frame, not the client, so "was this window ever on the
    screen" is a question about its frame: see Desktop.top_level(). Polling
    could miss a window shown for a moment; this sees every map.
    """

    _BLOCK_KIND = re.compile(r"^(\w+) event,")
    _WINDOW = re.compile(r"(?:event|parent) 0x[0-9a-f]+, window (0x[0-9a-f]+)[,\n]")
    _ATOM = re.compile(r"atom 0x[0-9a-f]+ \(([^)\s]+)\)")

    def __init__(self, desktop, process, log_path):
        self.desktop = desktop
        self.process = process
        self.log_path = log_path
        self._marks = 0

    def events(self):
        """[(kind, window)] so far, e.g. ("MapNotify", 0x2000bb); a mark is ("mark", its label)."""
        with open(self.log_path, "rb") as log:
            text = log.read().decode("utf-8", errors="replace")
        found = []
        # xev starts each event with a blank line. Of an event still being
        # written, only whole lines count, and the window or atom is matched
        # with what follows it: a half-written one is left for a later call.
        for block in text[:text.rfind("\n") + 1].split("\n\n"):
            kind = self._BLOCK_KIND.search(block.strip())
            if not kind:
                continue
            if kind.group(1) == "PropertyNotify":
                atom = self._ATOM.search(block)
                if atom and atom.group(1).startswith("TAPBELL_E2E_MARK_"):
                    found.append(("mark", atom.group(1).removeprefix("TAPBELL_E2E_MARK_")))
                continue
            window = self._WINDOW.search(block)
            if window:
                found.append((kind.group(1), int(window.group(1), 16)))
        return found

    def mark(self, label, timeout=DEFAULT_TIMEOUT):
        """Puts a mark in the stream of events and waits until xev has seen it:
        what comes before it in the list happened before this call returned."""
        atom = f"TAPBELL_E2E_MARK_{label}"

        def seen():
            if self.process.poll() is not None:
                raise HarnessError("xev exited:\n" + self.desktop._log(os.path.basename(self.log_path)))
            if ("mark", label) in self.events():
                return True
            # Set again until seen: a fresh xev may not be listening yet.
            self._marks += 1
            self.desktop.run(["xprop", "-root", "-f", atom, "8s", "-set", atom, str(self._marks)])
            return False
        wait_until(seen, timeout, interval=0.1, what=f"the mark {label!r} in the X events")

    def mapped(self, before=None):
        """Windows mapped on the root (frames, mostly), up to the mark `before` if given."""
        windows = []
        for kind, what in self.events():
            if kind == "mark" and what == before:
                break
            if kind == "MapNotify":
                windows.append(what)
        return windows

    def of_kind(self, kind):
        return [what for k, what in self.events() if k == kind]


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


class Tapbell:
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

    # -- sound (launched with capture_audio=True) ----------------------------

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


class PingWatch:
    """Pings a window with _NET_WM_PING, as window managers do to tell a hung
    program, every `interval` s, and keeps how long each answer took. A
    program answers on its window thread, so a window thread that is held up
    answers late.

    The pings go from a process of their own (this file run as a script,
    through libX11: no X tool sends a ping), so that Xlib, which ends its
    process when the display goes away, cannot end the test's."""

    def __init__(self, display, window, interval=0.25, timeout=5.0):
        self.answers = []      # seconds each ping took to be answered
        self.unanswered = 0    # pings not answered within `timeout`
        self._process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "ping", display, str(window),
                                          str(interval), str(timeout)],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self._process.stdout:
            if line.startswith("answered "):
                self.answers.append(float(line.split()[1]))
            elif line.startswith("unanswered"):
                self.unanswered += 1

    def stop(self):
        """Stops pinging; returns the longest answer so far (None if there was none)."""
        if self._process.poll() is None:
            self._process.terminate()
        self._process.wait()
        self._thread.join(5)
        return max(self.answers) if self.answers else None


def _ping_loop(display_name, window, interval, timeout):
    """The pinging process: one line on stdout for each ping, "answered <s>" or "unanswered"."""
    import ctypes
    client_message, structure_notify_mask = 33, 1 << 17
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    # A window gone meanwhile is a ping left unanswered, not the end of this process.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda display, error: 0)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler(ignore_errors)
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        sys.exit(f"cannot open display {display_name}")
    root = x.XDefaultRootWindow(display)
    protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    ping = x.XInternAtom(display, b"_NET_WM_PING", 0)
    # The answer goes to the root window, to whoever listens for its structure.
    x.XSelectInput(display, root, structure_notify_mask)
    fd = x.XConnectionNumber(display)
    event = ctypes.create_string_buffer(192)  # sizeof(XEvent)
    stamp = 0
    while True:
        stamp += 1
        # XClientMessageEvent: type, serial, send_event, display, window,
        # message_type, format, data.l[5].
        ctypes.memset(event, 0, 192)
        struct.pack_into("<i", event, 0, client_message)
        struct.pack_into("<QQi", event, 32, window, protocols, 32)
        struct.pack_into("<qqqqq", event, 56, ping, stamp, window, 0, 0)
        sent = time.monotonic()
        x.XSendEvent(display, window, 0, 0, event)
        x.XFlush(display)
        answered = False
        while not answered and time.monotonic() - sent < timeout:
            if not x.XPending(display):
                select.select([fd], [], [], 0.05)
                continue
            x.XNextEvent(display, event)
            kind, = struct.unpack_from("<i", event, 0)
            if kind != client_message:
                continue
            message_type, = struct.unpack_from("<Q", event, 40)
            data = struct.unpack_from("<qqq", event, 56)
            answered = message_type == protocols and data[0] == ping and data[1] == stamp
        print(f"answered {time.monotonic() - sent:.4f}" if answered else "unanswered", flush=True)
        time.sleep(interval)


class Desktop:
    """A private X display with a window manager (icewm and its taskbar by
    default), and a tidy teardown."""

    def __init__(self, shots_dir=None, width=SCREEN_WIDTH, height=SCREEN_HEIGHT, wm="icewm", icewm_winoptions=""):
        if wm not in WINDOW_MANAGERS:
            raise HarnessError(f"no window manager {wm!r}; one of {sorted(WINDOW_MANAGERS)}")
        self.shots_dir = shots_dir
        self.width = width
        self.height = height
        self.wm = wm
        self.icewm_winoptions = icewm_winoptions  # icewm's per-program options, e.g. "tapbell.doNotFocus: 1"
        self.display = None
        self.tmp = None
        self.session_bus = None  # the address of the bus started for the window manager
        self.xauthority = None   # Xwayland's, which mutter writes
        self._xvfb = None
        self._wm = None
        self._processes = []

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, timeout=DEFAULT_TIMEOUT):
        self.tmp = tempfile.mkdtemp(prefix="tapbell-e2e-")
        try:
            if self.wm == "mutter-wayland":
                self._start_session_bus(timeout)
                self._start_wayland_compositor(timeout)
                return
            self._start_xvfb(timeout)
            if self.wm == "icewm":
                self._start_icewm(timeout)
            else:
                self._start_session_bus(timeout)
                self._start_window_manager(timeout)
        except BaseException:
            self.stop()
            raise

    def _start_xvfb(self, timeout):
        # -displayfd lets the server pick a free display and tell us its number,
        # so parallel runs never race for the same one.
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb = self._spawn(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                log="xvfb.log", env=os.environ.copy(), pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_fd], [], [], max(left, 0))
                if not ready:
                    raise HarnessError(f"Xvfb did not report a display in {timeout:.1f} s")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise HarnessError("Xvfb exited before reporting a display:\n" + self._log("xvfb.log"))
                number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def _start_icewm(self, timeout):
        config = os.path.join(self.tmp, "icewm")
        os.makedirs(config)
        with open(os.path.join(config, "preferences"), "w", encoding="utf-8") as prefs:
            prefs.write(ICEWM_PREFERENCES)
        with open(os.path.join(config, "winoptions"), "w", encoding="utf-8") as options:
            options.write(self.icewm_winoptions)
        env = self.env()
        env["ICEWM_PRIVCFG"] = config
        self._wm = self._spawn(["icewm"], log="icewm.log", env=env)

        # Ready once it manages the screen and its taskbar has claimed its
        # strip, so that work-area centring is what it will stay.
        def ready():
            if self._wm.poll() is not None:
                raise HarnessError("icewm exited:\n" + self._log("icewm.log"))
            if "window id" not in self.xprop_root("_NET_SUPPORTING_WM_CHECK"):
                return None
            area = self.workarea()
            return area is not None and area.height < self.height
        wait_until(ready, timeout, what="icewm and its taskbar")

    def _start_session_bus(self, timeout):
        # A bus that starts no service on demand: KWin asks for its global
        # shortcut service, which aborts without a whole Plasma session, and
        # then waits for the bus to give up.
        socket = os.path.join(self.tmp, "session-bus")
        config = os.path.join(self.tmp, "session-bus.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(SESSION_BUS_CONFIG.format(address=f"unix:path={socket}"))
        self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"],
                    log="session-bus.log", env=os.environ.copy())
        wait_until(lambda: os.path.exists(socket), timeout, what="the session bus")
        self.session_bus = f"unix:path={socket}"

    def _start_window_manager(self, timeout):
        env = self.env({"KWIN_COMPOSE": "N"})
        self._wm = self._spawn(WINDOW_MANAGERS[self.wm], log="wm.log", env=env)

        def ready():
            if self._wm.poll() is not None:
                raise HarnessError(f"{self.wm} exited:\n" + self._log("wm.log"))
            return "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK")
        # The big window managers take seconds to start on a loaded machine.
        wait_until(ready, max(timeout, 30), interval=0.1, what=self.wm)
        time.sleep(0.5)  # the rest of its start, after it has claimed the screen

    def _start_wayland_compositor(self, timeout):
        self._wm = self._spawn(WINDOW_MANAGERS[self.wm], log="wm.log", env=self.env())

        def xwayland():
            if self._wm.poll() is not None:
                raise HarnessError(f"{self.wm} exited:\n" + self._log("wm.log"))
            display = re.search(r"Using public X11 display (:\d+)", self._log("wm.log"))
            auth = [name for name in os.listdir(self._runtime_dir()) if name.startswith(".mutter-Xwaylandauth.")]
            return display and auth and (display.group(1), os.path.join(self._runtime_dir(), auth[0]))
        self.display, self.xauthority = wait_until(xwayland, max(timeout, 30), interval=0.1, what="Xwayland")
        wait_until(lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"), max(timeout, 30),
                   interval=0.1, what=f"{self.wm}'s window manager on Xwayland")

    def stop(self):
        """Ends every process started here (tapbell runs first, X last)."""
        for process in reversed(self._processes):
            if process not in (self._wm, self._xvfb):
                self._end(process)
        for process in (self._wm, self._xvfb):
            if process is not None:
                self._end(process)
        self._processes.clear()
        self._wm = self._xvfb = None
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def _spawn(self, argv, log, env, pass_fds=(), cwd=None):
        with open(os.path.join(self.tmp, log), "ab") as out:
            # A session of its own, so that ending it also ends anything it started.
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env=env, pass_fds=pass_fds, cwd=cwd, start_new_session=True)
        self._processes.append(process)
        return process

    @staticmethod
    def _end(process, timeout=3.0):
        if process.poll() is not None:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=timeout)
                return
            except subprocess.TimeoutExpired:
                continue

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name), "rb") as log:
                return log.read().decode("utf-8", errors="replace")
        except OSError:
            return ""

    # -- processes ---------------------------------------------------------

    def env(self, extra=None):
        env = os.environ.copy()
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "LD_PRELOAD", "FAKETIME"):
            env.pop(name, None)
        env.update({"DISPLAY": self.display, "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8",
                    "XDG_RUNTIME_DIR": self._runtime_dir(), "SDL_AUDIODRIVER": "dummy"})
        if self.display is None:
            del env["DISPLAY"]
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        if self.session_bus:
            # The window manager's settings stay in memory and its files here,
            # away from the user's own.
            env.update({"DBUS_SESSION_BUS_ADDRESS": self.session_bus, "GSETTINGS_BACKEND": "memory",
                        "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
                        "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
                        "XDG_DATA_HOME": os.path.join(self.tmp, "data")})
        env.update(extra or {})
        return env

    def _runtime_dir(self):
        path = os.path.join(self.tmp, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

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

    def start_cover(self, timeout=DEFAULT_TIMEOUT):
        """Starts a GTK text window (cover_window.py) over most of the screen,
        clicks into it, and returns its window id once it has the focus."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cover_window.py")
        process = self._spawn(["/usr/bin/python3", script], log="cover.log",
                              env=self.env({"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}))

        def shown():
            if process.poll() is not None:
                raise HarnessError("the cover window exited:\n" + self._log("cover.log"))
            windows = self.windows(process.pid)
            return windows and self.wm_state(windows[0]) == "Normal" and windows[0]
        cover = wait_until(shown, timeout, what="the cover window")
        self.click(cover, 300, 200)
        wait_until(lambda: self.active_window() == cover, timeout, what="the cover window to take the focus")
        return cover

    def type_text(self, text, delay_ms=120):
        """Types text through XTEST into whatever has the focus, as a user
        types: a key every delay_ms; each newline as Return."""
        for i, line in enumerate(text.split("\n")):
            if i:
                self.run(["xdotool", "key", "Return"])
                time.sleep(delay_ms / 1000)
            if line:
                self.run(["xdotool", "type", "--delay", str(delay_ms), line],
                         timeout=TOOL_TIMEOUT + len(line) * delay_ms / 1000)

    def run(self, argv, timeout=TOOL_TIMEOUT, check=True, input=None):
        """Runs an X tool against this display and returns its stdout as text."""
        try:
            done = subprocess.run(argv, env=self.env(), input=input, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{' '.join(argv)} took longer than {timeout:.1f} s") from None
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed ({done.returncode}): "
                               + done.stderr.decode("utf-8", errors="replace"))
        return done.stdout.decode("utf-8", errors="replace")

    # -- windows -----------------------------------------------------------

    def windows(self, pid):
        """Viewable windows that carry this process id (decimal ids, as xdotool prints them)."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        return [int(w) for w in out.split()]

    def managed_windows(self, pid):
        """Windows of pid that the window manager lists (its taskbar entries), minimised ones too."""
        match = re.search(r"#\s*(.*)$", self.xprop_root("_NET_CLIENT_LIST"))
        if not match:
            return []
        found = []
        # An empty list (no client yet) prints as "window id # " with nothing after it.
        for window in (int(w, 16) for w in match.group(1).split(",") if w.strip()):
            if re.search(rf"=\s*{pid}\s*$", self.xprop(window, "_NET_WM_PID")):
                found.append(window)
        return found

    def stacking(self):
        """The managed windows from the bottom of the stack to the top."""
        match = re.search(r"#\s*(.*)$", self.xprop_root("_NET_CLIENT_LIST_STACKING"))
        return [int(w, 16) for w in match.group(1).split(",")] if match else []

    def ping_watch(self, window, **kwargs):
        """Starts a PingWatch of the window; stop() it to read how it answered."""
        return PingWatch(self.display, window, **kwargs)

    def watch_maps(self, timeout=DEFAULT_TIMEOUT):
        """Starts a MapWatch; it runs until the desktop stops. Returns once xev listens."""
        log = f"xev-{len(self._processes)}.log"
        process = self._spawn(["xev", "-root", "-event", "substructure", "-event", "property"],
                              log=log, env=self.env())
        watch = MapWatch(self, process, os.path.join(self.tmp, log))
        watch.mark("ready", timeout)
        return watch

    def top_level(self, window):
        """The child of the root that holds window: the window manager's frame of a managed window."""
        while True:
            out = self.run(["xwininfo", "-id", str(window), "-tree"])
            root = int(re.search(r"Root window id:\s*(0x[0-9a-f]+)", out).group(1), 16)
            parent = int(re.search(r"Parent window id:\s*(0x[0-9a-f]+)", out).group(1), 16)
            if parent == root:
                return window
            window = parent

    _TREE_LINE = re.compile(r"^\s*(0x[0-9a-f]+) (?:\"([^\"]*)\"|\(has no name\)).*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+"
                            r"\s+\+?(-?\d+)\+?(-?\d+)\s*$")

    def _tree(self, window, depth="-tree"):
        """(id, name, Rect in root coordinates) of every window under `window`,
        depth first; of its children only with depth="-children"."""
        found = []
        for line in self.run(["xwininfo", "-id", str(window), depth]).splitlines():
            match = self._TREE_LINE.match(line)
            if match:
                w, h, x, y = (int(v) for v in match.group(3, 4, 5, 6))
                found.append((int(match.group(1), 16), match.group(2), Rect(x, y, w, h)))
        return found

    def title_bar_button(self, window, name):
        """Where icewm's title-bar button `name` ("Minimize", "Close", ...) of the window is on the screen."""
        for _, found, rect in self._tree(self.top_level(window)):
            if found == name:
                return rect
        raise HarnessError(f"no {name!r} button on the frame of window {window}")

    def taskbar_entries(self):
        """Where icewm's taskbar buttons of the programs are on the screen, left to right."""
        root = self.run(["xwininfo", "-root", "-tree"])
        pane = re.search(r"(0x[0-9a-f]+) \"TaskPane\"", root)
        if not pane:
            raise HarnessError("icewm's taskbar has no pane of programs")
        entries = [rect for _, _, rect in self._tree(int(pane.group(1), 16), "-children")]
        return sorted(entries, key=lambda rect: rect.x)

    def move(self, window, x, y):
        """Moves a window (its frame's top left) to (x, y) on the screen."""
        self.run(["xdotool", "windowmove", str(window), str(x), str(y)])

    def wait_window(self, pid, title=None, timeout=DEFAULT_TIMEOUT, predicate=None, what=None, process=None):
        """Waits for a viewable window of pid whose title and predicate match; returns its id."""
        def probe():
            if process is not None and not process.alive():
                raise HarnessError(f"tapbell exited with status {process.process.returncode} "
                                   f"before showing {what or title or 'a window'}:\n{process.output()}")
            for window in self.windows(pid):
                if title is not None and self.title(window) != title:
                    continue
                if predicate is not None and not predicate(window):
                    continue
                return window
            return None
        return wait_until(probe, timeout, what=what or f"a window titled {title!r} of pid {pid}")

    def xprop(self, window, *names):
        return self.run(["xprop", "-id", str(window), *names], check=False)

    def xprop_root(self, *names):
        return self.run(["xprop", "-root", *names], check=False)

    def _text_property(self, window, name):
        out = self.xprop(window, name)
        match = re.search(r'=\s*"(.*)"\s*$', out, re.S)
        return _decode_xprop_string(match.group(1)) if match else None

    def title(self, window):
        """The window's title (_NET_WM_NAME), None if it has none."""
        return self._text_property(window, "_NET_WM_NAME")

    def visible_name(self, window):
        """The title the window manager shows for it (_NET_WM_VISIBLE_NAME)."""
        return self._text_property(window, "_NET_WM_VISIBLE_NAME")

    def _atoms(self, window, name):
        out = self.xprop(window, name)
        match = re.search(r"=\s*(.*)$", out)
        return [a.strip() for a in match.group(1).split(",")] if match else []

    def wm_state(self, window):
        """'Normal', 'Iconic' or 'Withdrawn' (ICCCM WM_STATE); None if not set."""
        match = re.search(r"window state:\s*(\w+)", self.xprop(window, "WM_STATE"))
        return match.group(1) if match else None

    def urgent(self, window):
        """Whether the window's urgency hint (WM_HINTS) is set."""
        return "urgency hint bit is set" in self.xprop(window, "WM_HINTS")

    def net_wm_state(self, window):
        """The _NET_WM_STATE atoms without their prefix, e.g. {'MODAL', 'FOCUSED'}."""
        return {a.removeprefix("_NET_WM_STATE_") for a in self._atoms(window, "_NET_WM_STATE")}

    def window_types(self, window):
        return [a.removeprefix("_NET_WM_WINDOW_TYPE_") for a in self._atoms(window, "_NET_WM_WINDOW_TYPE")]

    def allowed_actions(self, window):
        return {a.removeprefix("_NET_WM_ACTION_") for a in self._atoms(window, "_NET_WM_ALLOWED_ACTIONS")}

    def size_hints(self, window):
        """The min and max sizes of WM_NORMAL_HINTS as {'minimum': (w, h), 'maximum': (w, h)}."""
        out = self.xprop(window, "WM_NORMAL_HINTS")
        hints = {}
        for key in ("minimum", "maximum"):
            match = re.search(rf"{key} size: (\d+) by (\d+)", out)
            if match:
                hints[key] = (int(match.group(1)), int(match.group(2)))
        return hints

    def geometry(self, window):
        """The client area in root coordinates (without the window manager's frame)."""
        out = self.run(["xwininfo", "-id", str(window)])
        fields = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            fields[key] = int(re.search(rf"{label}:\s*(-?\d+)", out).group(1))
        return Rect(**fields)

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame."""
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", self.xprop(window, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in match.groups()) if match else (0, 0, 0, 0)

    def frame_geometry(self, window):
        """The window with its frame and title bar, in root coordinates."""
        client = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return Rect(client.x - left, client.y - top, client.width + left + right, client.height + top + bottom)

    def wait_state(self, window, state, timeout=DEFAULT_TIMEOUT):
        """Waits until WM_STATE is state ('Normal', 'Iconic', 'Withdrawn')."""
        wait_until(lambda: self.wm_state(window) == state, timeout,
                   what=f"window {window} to become {state} (it is {self.wm_state(window)})")

    def workarea(self):
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", self.xprop_root("_NET_WORKAREA"))
        return Rect(*(int(v) for v in match.groups())) if match else None

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    # -- input ---------------------------------------------------------------

    def click(self, window, x, y, button=1, repeat=1):
        """Clicks at (x, y) relative to the window's client area, through XTEST."""
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                  "click", "--repeat", str(repeat), "--delay", "80", str(button)])

    def click_root(self, x, y, button=1):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def press(self, window, x, y, button=1):
        """Moves to (x, y) of the window's client area and holds the button down."""
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "mousedown", str(button)])

    def release(self, button=1):
        """Lets go of a button held by press(), wherever the pointer is now."""
        self.run(["xdotool", "mouseup", str(button)])

    def pointer_to(self, x, y):
        """Moves the pointer to (x, y) on the screen, no button changing."""
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def activate(self, window, timeout=DEFAULT_TIMEOUT):
        """Asks the window manager to focus the window and waits until it has."""
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        wait_until(lambda: self.active_window() == window, timeout, what=f"window {window} to become active")

    def minimise(self, window):
        """Asks the window manager to minimise the window, as its title-bar button does."""
        self.run(["xdotool", "windowminimize", str(window)])

    def restore(self, window, timeout=DEFAULT_TIMEOUT):
        """Restores a minimised window the way a taskbar does (_NET_ACTIVE_WINDOW) and waits for it."""
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        self.wait_state(window, "Normal", timeout)

    def key(self, *keys):
        """Types keys (xdotool names, e.g. 'Return', 'alt+F4') to whatever has the focus.

        These go through XTEST like real keystrokes, so the window manager's
        own key bindings see them too.
        """
        self.run(["xdotool", "key", "--delay", "50", *keys])

    def close_box(self, window):
        """Clicks the close button on the window manager's title bar (icewm's rightmost button)."""
        client = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        title_bar = top - bottom  # the frame's top minus its border
        self.click_root(client.right - title_bar // 2, client.y - title_bar // 2 - 1)

    def selection(self, name="primary"):
        """The text of an X selection ('primary' or 'clipboard'), None when nobody offers one."""
        try:
            done = subprocess.run(["xclip", "-selection", name, "-o", "-t", "UTF8_STRING"],
                                  env=self.env(), capture_output=True, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"reading the {name} selection took too long") from None
        return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None

    # -- pictures ------------------------------------------------------------

    def grab(self, rect=None):
        """The screen (or part of it, in root coordinates) as an Image."""
        argv = ["import", "-window", "root"]
        if rect is not None:
            argv += ["-crop", rect.geometry(), "+repage"]
        try:
            done = subprocess.run(argv + ["-depth", "8", "ppm:-"], env=self.env(),
                                  capture_output=True, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise HarnessError("taking a screenshot took too long") from None
        if done.returncode != 0:
            raise HarnessError("import failed: " + done.stderr.decode("utf-8", errors="replace"))
        return Image(done.stdout)

    def taskbar_rect(self):
        """The strip of the screen outside the work area: icewm's taskbar at the bottom."""
        area = self.workarea()
        return Rect(0, area.bottom, self.width, self.height - area.bottom)

    def grab_window(self, window):
        """The client area of a window, in window-relative pixels."""
        return self.grab(self.geometry(window))

    def screenshot(self, name, rect=None, path=None):
        """Saves the screen (or rect of it) as a PNG in the shots directory;
        returns its path. None on Xwayland, whose root window has no picture."""
        if self.wm == "mutter-wayland":
            return None
        if path is None:
            if not self.shots_dir:
                return None
            os.makedirs(self.shots_dir, exist_ok=True)
            path = os.path.join(self.shots_dir, name + ".png")
        argv = ["import", "-window", "root"]
        if rect is not None:
            argv += ["-crop", rect.geometry(), "+repage"]
        self.run(argv + [path])
        return path


# -- assistive technology (AT-SPI) ------------------------------------------

# Qt then serves its accessibility tree on the AT-SPI bus without first asking
# whether a screen reader runs.
ACCESSIBILITY_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

_PRIVATE_BUS_MARK = "TAPBELL_E2E_PRIVATE_BUS"


def run_on_private_session_bus():
    """Runs this script again under dbus-run-session, unless it already runs there.

    The program and this script then share a session bus of their own, and
    with it an AT-SPI bus that the bus starts on demand (at-spi2-core) and
    that ends with it: nothing of the user's session is seen or touched.
    The AT-SPI bus's socket goes into a runtime folder of this run's own:
    in the shared one, where it is named after no display here, two scripts
    running at once would take each other's.
    """
    if os.environ.get(_PRIVATE_BUS_MARK) == "1":
        return
    if shutil.which("dbus-run-session") is None:
        sys.exit("dbus-run-session is missing: run scripts/install-deps --tests")
    runtime = tempfile.mkdtemp(prefix="tapbell-e2e-runtime-")
    env = dict(os.environ, **{_PRIVATE_BUS_MARK: "1", "XDG_RUNTIME_DIR": runtime})
    sys.stdout.flush()
    sys.stderr.flush()
    try:
        status = subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


def _atspi():
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ImportWarning)  # gi's importer, under unittest's warnings
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
    except (ImportError, ValueError) as error:
        raise HarnessError(f"AT-SPI for Python is missing ({error}): run scripts/install-deps --tests") from None
    return Atspi


class AccessibleApp:
    """The AT-SPI tree of one running program, read and worked as a screen
    reader does: by names, roles, states and actions, with no pointer or keys.

    The program must run with ACCESSIBILITY_ENV on this script's session bus
    (see run_on_private_session_bus). Nothing is cached here: every read asks
    the program again.
    """

    def __init__(self, pid, timeout=DEFAULT_TIMEOUT):
        self.Atspi = _atspi()
        self.pid = pid
        self.root = wait_until(self._find_application, timeout, interval=0.1,
                               what=f"pid {pid} on the AT-SPI bus")

    def _find_application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:  # an application that has just left the bus
                continue
        return None

    def descendants(self, node=None):
        """Every object under node (the application by default), depth first."""
        node = self.root if node is None else node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            yield child
            yield from self.descendants(child)

    def window(self, role=None):
        """The program's first window (of this role, if given), None if there is none."""
        for i in range(self.root.get_child_count()):
            window = self.root.get_child_at_index(i)
            if window is not None and (role is None or window.get_role_name() == role):
                return window
        return None

    def ancestors(self, node, below):
        """The objects between node and `below` (one of node's ancestors), nearest first."""
        found = []
        parent = node.get_parent()
        while parent is not None and parent != below and parent != self.root:
            found.append(parent)
            parent = parent.get_parent()
        return found

    def find_all(self, name=None, role=None, description=None):
        """Objects with this name, role name ('push button', 'label', ...) and description."""
        return [node for node in self.descendants()
                if (name is None or node.get_name() == name)
                and (role is None or node.get_role_name() == role)
                and (description is None or node.get_description() == description)]

    def find(self, name=None, role=None, description=None):
        """The one object that matches; fails when there is none or more than one."""
        found = self.find_all(name, role, description)
        if len(found) != 1:
            raise HarnessError(f"{len(found)} objects with name={name!r} role={role!r} "
                               f"description={description!r}, not one")
        return found[0]

    def states(self, node):
        """The object's states by their AT-SPI nicks, e.g. {'sensitive', 'checked'}."""
        return {state.value_nick for state in node.get_state_set().get_states()}

    def actions(self, node):
        """The names of the actions the object offers, in their order."""
        Action = self.Atspi.Action
        # get_action_name is the (deprecated) way to the untranslated name that
        # this version of the bindings offers.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            return [Action.get_action_name(node, i) for i in range(Action.get_n_actions(node))]

    def do_action(self, node, action):
        """Does the action named `action` ('Press', 'Toggle', ...) of the object."""
        offered = self.actions(node)
        if action not in offered:
            raise HarnessError(f"{node.get_name()!r} offers {offered}, not {action!r}")
        if not self.Atspi.Action.do_action(node, offered.index(action)):
            raise HarnessError(f"{action!r} on {node.get_name()!r} was refused")

    def value(self, node):
        return self.Atspi.Value.get_current_value(node)

    def labels(self, node):
        """Names of the objects that label this one (its labelled-by relations)."""
        names = []
        for relation in node.get_relation_set():
            if relation.get_relation_type() == self.Atspi.RelationType.LABELLED_BY:
                names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
        return names


# -- a screen reader ----------------------------------------------------------

# speech-dispatcher's generic module, told to write each text it is given as
# a line of a file in place of speaking it. Its languages are those Orca may
# ask for; every one takes its text in UTF-8.
_SPEECH_TO_FILE_MODULE = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericDefaultCharset "utf-8"
GenericStripPunctChars ""
GenericLanguage "en" "en" "utf-8"
GenericLanguage "en-us" "en" "utf-8"
GenericLanguage "ja" "ja" "utf-8"
AddVoice "en" "MALE1" "en"
AddVoice "ja" "MALE1" "ja"
"""

_SPEECHD_CONF = """\
AddModule "tofile" "sd_generic" "tofile.conf"
DefaultModule tofile
LanguageDefaultModule "en" "tofile"
LanguageDefaultModule "ja" "tofile"
AudioOutputMethod "alsa"
LogLevel 3
LogDir "{logs}"
"""


class ScreenReader:
    """Orca, the screen reader of GNOME, reading the desktop's programs over
    the AT-SPI bus of this script's session bus (see run_on_private_session_bus).

    It speaks through speech-dispatcher into a text file, a line for each
    thing said, as a listener would hear it in order. Its own log (the
    debug file) is kept beside it for looking at after a failure.

    Orca refuses to start while another Orca of the same user runs, and is
    never to be started with --replace on a shared machine: it runs here in a
    process namespace of its own, where it sees no other Orca and from which
    it takes speech-dispatcher with it when it ends.
    """

    def __init__(self, desktop):
        self.desktop = desktop
        self.home = os.path.join(desktop.tmp, "orca-home")
        self.spoken_path = os.path.join(self.home, "spoken.txt")
        self.debug_path = os.path.join(desktop.tmp, "orca-debug.out")
        self.process = None

    @staticmethod
    def missing():
        """What is missing to run a screen reader here, or None."""
        for tool in ("orca", "speech-dispatcher", "unshare"):
            if shutil.which(tool) is None:
                return f"{tool} is not installed: run scripts/install-deps --tests"
        if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_generic"):
            return "speech-dispatcher's generic module is missing: run scripts/install-deps --tests"
        return None

    def env(self):
        config = os.path.join(self.home, ".config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return self.desktop.env({"HOME": self.home, "XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime,
                                 "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                                 "GTK_A11Y": "none", "NO_AT_BRIDGE": "1"})

    def start(self, timeout=30.0):
        """Starts Orca and waits until it has said that it is on."""
        config = os.path.join(self.home, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w", encoding="utf-8") as f:
            f.write(_SPEECHD_CONF.format(logs=os.path.join(self.home, "speechd-logs")))
        with open(os.path.join(config, "modules", "tofile.conf"), "w", encoding="utf-8") as f:
            f.write(_SPEECH_TO_FILE_MODULE.format(spoken=self.spoken_path))
        # No sound card: speech-dispatcher's audio output goes nowhere.
        with open(os.path.join(self.home, ".asoundrc"), "w", encoding="ascii") as f:
            f.write("pcm.!default { type null }\nctl.!default { type null }\n")
        open(self.spoken_path, "w").close()
        prefs = os.path.join(self.home, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        self.process = self.desktop._spawn(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
             "orca", "--debug-file", self.debug_path, "-u", prefs],
            log="orca.log", env=self.env())

        def on():
            if self.process.poll() is not None:
                raise HarnessError("orca exited:\n" + self.desktop._log("orca.log") + self._debug_tail())
            return self.spoken()
        # It speaks once it listens to the bus, just before it starts reading events.
        wait_until(on, timeout, interval=0.2, what="orca to say that it is on")

    def _debug_tail(self, lines=40):
        try:
            with open(self.debug_path, "rb") as f:
                return "\n".join(f.read().decode("utf-8", errors="replace").splitlines()[-lines:])
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Everything said so far, a line for each utterance."""
        try:
            with open(self.spoken_path, "rb") as f:
                return f.read().decode("utf-8", errors="replace").splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        """A place in what has been said, for heard() and wait_heard()."""
        return len(self.spoken())

    @staticmethod
    def _plain(text):
        # The speech server is handed full-width signs as their plain forms
        # ("～" as "~", "．" as "."): compare in that form.
        return unicodedata.normalize("NFKC", text).strip()

    def heard(self, since=0):
        """What has been said since the mark, an utterance a line."""
        return [self._plain(line) for line in self.spoken()[since:]]

    def wait_heard(self, *patterns, since=0, timeout=DEFAULT_TIMEOUT):
        """Waits until utterances holding `patterns` (a text, compared in its
        plain form, or a compiled regular expression), one utterance each,
        have been said since the mark in this order, other utterances between
        them; returns what was said."""
        wanted = [p if isinstance(p, re.Pattern) else re.compile(re.escape(self._plain(p))) for p in patterns]

        def said():
            heard = self.heard(since)
            at = 0
            for pattern in wanted:
                while at < len(heard) and not pattern.search(heard[at]):
                    at += 1
                if at == len(heard):
                    return None
                at += 1
            return heard
        try:
            return wait_until(said, timeout, interval=0.1, what=f"orca to say {patterns!r}")
        except HarnessError as error:
            raise HarnessError(f"{error}; it said since the mark: {self.heard(since)!r}") from None


# -- command line of the test scripts ---------------------------------------

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@dataclass
class Options:
    binary: str
    shots_dir: str


OPTIONS = Options(binary=os.environ.get("TAPBELL_BINARY", os.path.join(REPO_ROOT, "build", "tapbell")),
                  shots_dir=os.environ.get("TAPBELL_SHOTS", os.path.join(REPO_ROOT, "build", "e2e-shots")))


def main(argv=None):
    """Runs the unittest cases of __main__ after taking --binary and --shots off the command line.

    Usage: test_x.py [--binary build/tapbell] [--shots build/e2e-shots] [unittest options]
    """
    import argparse
    import sys

    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary")
    parser.add_argument("--shots")
    known, rest = parser.parse_known_args(sys.argv[1:] if argv is None else argv)
    if known.binary:
        OPTIONS.binary = os.path.abspath(known.binary)
    if known.shots:
        OPTIONS.shots_dir = os.path.abspath(known.shots)
    if not os.access(OPTIONS.binary, os.X_OK):
        sys.exit(f"no tapbell binary at {OPTIONS.binary}; build it first or pass --binary")
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)


class DesktopTestCase(unittest.TestCase):
    """One desktop per test class; every program a test launches ends with the test."""

    desktop = None
    icewm_winoptions = ""  # see Desktop

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(shots_dir=OPTIONS.shots_dir, wm=WINDOW_MANAGER, icewm_winoptions=cls.icewm_winoptions)
        cls.desktop.start()
        cls.addClassCleanup(cls.desktop.stop)

    def setUp(self):
        self._shots = 0

    def launch(self, **kwargs):
        """Desktop.launch of the binary under test, ended (after a last screenshot) when the test ends."""
        run = self.desktop.launch(OPTIONS.binary, **kwargs)
        self.addCleanup(run.stop)
        # Cleanups run last-in first-out: a program still running when the test
        # ends (a failure, mostly) is photographed before it is ended.
        self.addCleanup(lambda: run.alive() and self.shot("left-running"))
        return run

    def shot(self, label, rect=None):
        """Keeps a screenshot named after the test, for looking at after a failure."""
        self._shots += 1
        wm = "" if self.desktop.wm == "icewm" else f"-{self.desktop.wm}"
        return self.desktop.screenshot(f"{self._testMethodName}{wm}-{self._shots:02d}-{label}", rect)


if __name__ == "__main__" and sys.argv[1:2] == ["ping"]:
    _ping_loop(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
