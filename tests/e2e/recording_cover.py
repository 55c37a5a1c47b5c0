#!/usr/bin/python3
"""A GTK text window to type into, as cover_window.py, that also writes its
whole text to the file named by its argument after every change: a test
reads back exactly which of the keys it typed reached it."""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

record = sys.argv[1]
window = Gtk.Window(title="tapbell-e2e-cover")
window.set_default_size(900, 640)
window.move(40, 40)
view = Gtk.TextView()
buffer = view.get_buffer()


def keep(changed):
    with open(record + ".new", "w", encoding="utf-8") as f:
        f.write(changed.get_text(changed.get_start_iter(), changed.get_end_iter(), True))
    os.replace(record + ".new", record)


buffer.connect("changed", keep)
window.add(view)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
