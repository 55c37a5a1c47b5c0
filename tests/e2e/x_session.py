"""The private X session of a Desktop: Xvfb with icewm, or with another
window manager (WINDOW_MANAGERS) on a session bus of its own, or the
Xwayland of a headless mutter; the processes started on it, each ended
again by stop(); and the X tools run against its display."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

from waiting import DEFAULT_TIMEOUT, TOOL_TIMEOUT, HarnessError, wait_until

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768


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


class XSession:
    """A private X display with a window manager (icewm and its taskbar by
    default), and a tidy teardown: the base of Desktop, whose window
    queries (xprop_root(), workarea()) tell when a window manager is ready."""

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
