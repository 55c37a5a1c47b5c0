"""Desktop services mocked with python3-dbusmock on buses of the test's own:
the desktop portal, GNOME's session manager, the freedesktop power manager,
logind (on a system bus of its own) and a notification server. Each mock
records the calls it gets; a mock can be stopped (SIGSTOP) to stand for a
service that takes calls and never answers.
"""

import json
import os
import signal
import subprocess

import dbus

import harness

MOCK = "org.freedesktop.DBus.Mock"

PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit")
GNOME_SESSION = ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager")
POWER_MANAGEMENT = ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                    "org.freedesktop.PowerManagement.Inhibit")
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications")


class Bus:
    """A dbus-daemon of the test's own, ended with the test."""

    def __init__(self, test, desktop, kind):
        self.kind = kind
        self.socket = os.path.join(desktop.tmp, f"{kind}-bus-{len(desktop._processes)}")
        self.address = f"unix:path={self.socket}"
        process = desktop._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  f"--address={self.address}"], log=f"{kind}-bus.log", env=desktop.env())
        test.addCleanup(desktop._end, process)
        harness.wait_until(lambda: os.path.exists(self.socket), what=f"the {kind} bus")
        self.connection = dbus.bus.BusConnection(self.address)


class Mock:
    """One dbusmock process owning a service name."""

    def __init__(self, services, bus, name, path, interface=None, template=None, parameters=None):
        self.services = services
        self.bus = bus
        self.name = name
        self.path = path
        argv = ["/usr/bin/python3", "-m", "dbusmock", "--system" if bus.kind == "system" else "--session"]
        if template:
            argv += ["--template", template]
            if parameters:
                argv += ["--parameters", json.dumps(parameters)]
        else:
            argv += [name, path, interface]
        env = services.desktop.env({f"DBUS_{bus.kind.upper()}_BUS_ADDRESS": bus.address})
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        services.test.addCleanup(self.end)
        harness.wait_until(lambda: bus.connection.name_has_owner(name), what=f"{name} on the bus")
        self.object = bus.connection.get_object(name, path)

    def end(self):
        try:
            os.kill(self.process.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
        self.services.desktop._end(self.process)

    def hang(self):
        """From now on the service takes calls and answers none."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def add_method(self, interface, name, in_sig, out_sig, code, path=None):
        target = self.object if path is None else self.bus.connection.get_object(self.name, path)
        target.AddMethod(interface, name, in_sig, out_sig, code, dbus_interface=MOCK)

    def calls(self, method=None, path=None):
        """The (method, args) of the calls the mock (or its object at path) has had."""
        target = self.object if path is None else self.bus.connection.get_object(self.name, path)
        return [(str(name), [unwrap(a) for a in args])
                for _, name, args in target.GetCalls(dbus_interface=MOCK) if method in (None, name)]

    def emit(self, interface, signal_name, signature, args):
        self.object.EmitSignal(interface, signal_name, signature, args, dbus_interface=MOCK)


def unwrap(value):
    """dbus-python's values as plain Python ones."""
    if isinstance(value, dbus.Dictionary):
        return {str(k): unwrap(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [unwrap(v) for v in value]
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.Int32, dbus.Byte, dbus.UInt64, dbus.Int64)):
        return int(value)
    return value


class DesktopServices:
    """A session bus (and, when asked, a system bus) for one test, with the
    mocks the test starts on it. env() is what the program is launched with."""

    def __init__(self, test, desktop, system_bus=False):
        self.test = test
        self.desktop = desktop
        self.session = Bus(test, desktop, "session")
        self.system = Bus(test, desktop, "system") if system_bus else None

    def env(self):
        env = {"DBUS_SESSION_BUS_ADDRESS": self.session.address}
        # With no system bus of its own, the program finds none.
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system.address if self.system else "unix:path=/nonexistent"
        return env

    def portal(self):
        """The portal's Inhibit: answers with the path of a request whose
        Close lets go."""
        mock = Mock(self, self.session, *PORTAL)
        mock.add_method(PORTAL[2], "Inhibit", "sua{sv}", "o", """
path = '/org/freedesktop/portal/desktop/request/tests/' + args[2]['handle_token']
self.AddObject(path, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])
ret = dbus.ObjectPath(path)
""")
        return mock

    def gnome_session(self):
        mock = Mock(self, self.session, *GNOME_SESSION)
        mock.add_method(GNOME_SESSION[2], "Inhibit", "susu", "u", "ret = dbus.UInt32(42)")
        mock.add_method(GNOME_SESSION[2], "Uninhibit", "u", "", "")
        return mock

    def power_management(self):
        mock = Mock(self, self.session, *POWER_MANAGEMENT)
        mock.add_method(POWER_MANAGEMENT[2], "Inhibit", "ss", "u", "ret = dbus.UInt32(7)")
        mock.add_method(POWER_MANAGEMENT[2], "UnInhibit", "u", "", "")
        return mock

    def logind(self):
        return Mock(self, self.system, "org.freedesktop.login1", "/org/freedesktop/login1", template="logind")

    def notifications(self, capabilities="actions body"):
        return Mock(self, self.session, *NOTIFICATIONS[:2], template="notification_daemon",
                    parameters={"capabilities": capabilities})

    def inhibitors(self, logind):
        """logind's inhibitors, as (what, who, why, mode)."""
        return [tuple(unwrap(i)[:4]) for i in
                logind.object.ListInhibitors(dbus_interface="org.freedesktop.login1.Manager")]
