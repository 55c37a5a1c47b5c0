"""Asking a window whether its program answers, as a window manager asks
(_NET_WM_PING): PingWatch runs this file as a process of its own, which
sends the pings through libX11 and prints how each was answered."""

import os
import select
import struct
import subprocess
import sys
import threading
import time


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


if __name__ == "__main__" and sys.argv[1:2] == ["ping"]:
    _ping_loop(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
