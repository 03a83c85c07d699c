#!/usr/bin/python3
"""A GTK 3 window that shows one label in the desktop's own font, at the
desktop's own text size: what the desktop's settings do to a real toolkit.
Usage: gtk_label.py TITLE TEXT   (runs until killed)"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1])
label = Gtk.Label(label=sys.argv[2])
label.set_margin_top(20)
label.set_margin_bottom(20)
label.set_margin_start(20)
label.set_margin_end(20)
window.add(label)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
