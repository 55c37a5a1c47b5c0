"""The windows of a Desktop as the window manager and the X server see
them: found by process and title, their properties (xprop), places
(xwininfo) and states, waited for; and MapWatch, which sees every window
mapped on the root, even one shown for a moment."""

import os
import re

from geometry import Rect
from waiting import DEFAULT_TIMEOUT, HarnessError, wait_until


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


class WindowQueries:
    """Desktop's questions about windows (a mixin: needs run(), _spawn() and tmp)."""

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
