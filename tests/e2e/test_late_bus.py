#!/usr/bin/python3
"""A session bus that answers late (behind a slow proxy, on a loaded
machine): the window comes without waiting for it, and the desktop
notification of the alarm is shown once the bus has answered.

Run: /usr/bin/python3 tests/e2e/test_late_bus.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import socket
import threading
import time

import harness
from geometry import OK_BUTTON, centre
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

    def test_window_at_once_and_the_notification_once_the_bus_answers(self):
        d = self.desktop
        self.start_session_bus()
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
        time.sleep(harness.CLICK_HELD_BACK)
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "0", what="the notification to go")


if __name__ == "__main__":
    harness.main()
