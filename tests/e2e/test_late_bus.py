#!/usr/bin/python3
"""A session bus that answers late (behind a slow proxy, on a loaded
machine): the window comes without waiting for it, the desktop notification
of the alarm is shown once the bus has answered, and a screen reader works
the alarm through the accessibility bus that the desktop's launcher names.

Run: /usr/bin/python3 tests/e2e/test_late_bus.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import re
import socket
import subprocess
import threading
import time

import harness
from test_notification import INI, NotificationDesktop

# How long the bus keeps quiet after its first connection.
LATE_BY = 1.5


class LateBus:
    """A proxy in front of a session bus that passes nothing either way
    until LATE_BY seconds after its first connection, then everything."""

    def __init__(self, test, path, upstream):
        self.upstream = upstream
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.address = f"unix:path={path}"
        self.opened = threading.Event()
        self.first_connection = None
        self.sockets = []
        threading.Thread(target=self._accept, daemon=True).start()
        test.addCleanup(self.close)

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            if self.first_connection is None:
                self.first_connection = time.monotonic()
                threading.Timer(LATE_BY, self.opened.set).start()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.upstream)
            self.sockets += [client, server]
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self._pass, args=(source, sink), daemon=True).start()

    def _pass(self, source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                self.opened.wait()
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self.opened.set()
        self.listener.close()
        for s in self.sockets:
            s.close()


class LateBusTest(NotificationDesktop):

    def start_accessibility_bus(self):
        """The accessibility bus as a desktop session starts it: its launcher
        on the session bus, naming the bus on the display's root window too."""
        d = self.desktop
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=d.env({"DBUS_SESSION_BUS_ADDRESS": self.bus}),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(d._end, launcher)

        def named():
            match = re.search(r'AT_SPI_BUS\(STRING\) = "(.+)"', d.xprop_root("AT_SPI_BUS"))
            return match and match.group(1)
        return harness.wait_until(named, what="the accessibility bus on the root window")

    def test_window_at_once_and_the_notification_and_screen_reader_once_the_bus_answers(self):
        d = self.desktop
        self.start_session_bus()
        accessibility_bus = self.start_accessibility_bus()
        late = LateBus(self, os.path.join(d.tmp, "late-bus"), self.bus[len("unix:path="):])
        launched = time.monotonic()
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:56",
                          env={"DBUS_SESSION_BUS_ADDRESS": late.address})

        def entry():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended with {run.process.returncode}:\n{run.output()}")
            return d.managed_windows(run.pid)
        harness.wait_until(entry, 5, what="the window")
        shown = time.monotonic() - launched
        main = d.managed_windows(run.pid)[0]
        self.assertIsNotNone(late.first_connection, "the program never tried the bus")
        # The start's own probe waits a second at most; the bus is not waited for.
        self.assertLess(shown, 1.0 + LATE_BY, f"the window came {shown:.2f} s after the launch")

        harness.wait_until(lambda: d.wm_state(main) == "Normal", 15, what="the alarm to fire")
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "1", 5,
                           what="the notification, once the bus answered")
        self.assertIn('string "時間ですよ～"', self.bus_traffic())
        said = run.output()
        self.assertEqual(said.count("the session bus did not answer"), 1, said)
        self.assertIn("the screen reader through the accessibility bus named apart from it", said)
        # No setting turns accessibility on: the program serves its tree as it
        # would to a screen reader that the user started.
        # This script reads the program's tree as a screen reader on this desktop
        # would (set only now: the program finds the bus by itself).
        os.environ["AT_SPI_BUS_ADDRESS"] = accessibility_bus
        tree = harness.AccessibleApp(run.pid)
        harness.wait_until(lambda: tree.find_all("わかったよ", "push button")
                           and "showing" in tree.states(tree.find("わかったよ", "push button")),
                           what="the alarm's button, read over the accessibility bus")
        time.sleep(harness.CLICK_HELD_BACK)
        tree.do_action(tree.find("わかったよ", "push button"), "Press")
        self.assertEqual(run.wait_exit(5), 0, run.output())
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "0", what="the notification to go")


if __name__ == "__main__":
    harness.main()
