"""What the window manager and the programs do to the windows while a test
runs, as window_log (window_log.c, built beside the tests) tells it: every
top-level window followed as a taskbar follows it, and every request sent to
the root window.

The log's reader for a test: marks in its stream, the requests to make a
window active (_NET_ACTIVE_WINDOW messages, whoever sends them), the changes
of the active window, and the story of one window between two marks, for a
failure's message. Polling would miss a window shown or a focus taken for a
moment; the log hears each event.
"""

import os
import subprocess
from dataclasses import dataclass

import harness
from waiting import DEFAULT_TIMEOUT, HarnessError, wait_until

WINDOW_LOG = os.environ.get("TAPBELL_WINDOW_LOG", os.path.join(harness.REPO_ROOT, "build", "tests", "e2e",
                                                               "window_log"))
_MARK = "TAPBELL_E2E_MARK_"


@dataclass
class Event:
    time: float
    kind: str      # create, map, unmap, reparent, destroy, focus-in, focus-out, prop, message
    window: int
    detail: str    # the property or message and its values; empty for the rest

    def __str__(self):
        return f"{self.time:.3f} {self.kind} {self.window:#x} {self.detail}".rstrip()


class WindowLog:
    """window_log run on the desktop until stop()."""

    def __init__(self, desktop, timeout=DEFAULT_TIMEOUT):
        if not os.access(WINDOW_LOG, os.X_OK):
            raise HarnessError(f"no window_log at {WINDOW_LOG}: build it, or name it in TAPBELL_WINDOW_LOG")
        self.desktop = desktop
        self.path = os.path.join(desktop.tmp, f"window-log-{id(self)}.log")
        with open(self.path, "wb") as out:
            self.process = subprocess.Popen([WINDOW_LOG], stdout=out, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL, env=desktop.env(), start_new_session=True)
        self._marks = 0
        wait_until(lambda: self._lines()[:1] and self._lines()[0].endswith(" ready"), timeout,
                           what="window_log to listen")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def _lines(self):
        if self.process.poll() is not None:
            raise HarnessError(f"window_log ended:\n{self.text()}")
        return self.text().splitlines()

    def text(self):
        with open(self.path, "rb") as log:
            text = log.read().decode("utf-8", errors="replace")
        return text[:text.rfind("\n") + 1]  # whole lines only

    def events(self, after=None, before=None):
        """[Event] in the server's order, between the marks `after` and `before` when given."""
        found = []
        inside = after is None
        for line in self._lines():
            time, kind, *rest = line.split(" ", 3)
            if kind == "ready":
                continue
            window, detail = int(rest[0], 16), rest[1] if len(rest) > 1 else ""
            if kind == "prop" and detail.startswith(_MARK):
                label = detail.split(" ", 1)[0].removeprefix(_MARK)
                if label == after:
                    inside = True
                if label == before:
                    break
                continue
            if inside:
                found.append(Event(float(time), kind, window, detail))
        return found

    def mark(self, label, timeout=DEFAULT_TIMEOUT):
        """Puts a mark in the log and waits until it is there: what comes
        before it happened before this call returned."""
        atom = _MARK + label

        def seen():
            if any(f" {atom} " in line or line.endswith(f" {atom}") for line in self._lines()):
                return True
            self._marks += 1
            self.desktop.run(["xprop", "-root", "-f", atom, "8s", "-set", atom, str(self._marks)])
            return False
        wait_until(seen, timeout, interval=0.1, what=f"the mark {label!r} in the window log")

    @staticmethod
    def focus_changes(events):
        """The requests to make a window active, and the changes of the active window."""
        return [e for e in events if (e.kind == "message" and e.detail.startswith("_NET_ACTIVE_WINDOW "))
                or (e.kind == "prop" and e.detail.startswith("_NET_ACTIVE_WINDOW"))]

    @staticmethod
    def story(events, windows):
        """The events of these windows, and every request and focus change, one a line."""
        lines = [str(e) for e in events if e.window in windows or e in WindowLog.focus_changes(events)]
        return "\n".join(lines) or "(nothing)"
