#!/usr/bin/python3
"""A text window for the end-to-end tests to type into, as a user types into
their own document while Tapbell waits: a GTK window, since GTK tells the
window manager the time of each key the user types (_NET_WM_USER_TIME), as
real programs do, and focus-stealing prevention weighs that time.

Run by desktop.Desktop.start_cover()."""

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title="tapbell-e2e-cover")
window.set_default_size(900, 640)
window.move(40, 40)
window.add(Gtk.TextView())
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
