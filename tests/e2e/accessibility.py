"""Assistive technology: the program's AT-SPI tree, read and worked as a
screen reader does (AccessibleApp), on a session bus of the script's own
(run_on_private_session_bus)."""

import os
import shutil
import subprocess
import sys
import tempfile
import warnings

from waiting import DEFAULT_TIMEOUT, HarnessError, wait_until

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
