#!/usr/bin/python3
# A GTK 3 window beside the installer, for a screen reader to meet the same
# keys in: a check box, a push button and a text view of the same licence.
# Every toggle and click is written to the log, so that a test sees whether a
# reader's command reached the window.
# Usage: gtk_peer.py <licence text file> <log file>
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

licence, log = sys.argv[1], sys.argv[2]


def note(what):
    with open(log, "a") as f:
        f.write(what + "\n")


window = Gtk.Window(title="GTK peer")
window.set_default_size(600, 600)
window.connect("destroy", Gtk.main_quit)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
row = Gtk.CheckButton(label="VST3")
row.connect("toggled", lambda b: note("VST3 toggled"))
install = Gtk.Button(label="INSTALL")
install.connect("clicked", lambda b: note("INSTALL clicked"))
view = Gtk.TextView()
view.set_wrap_mode(Gtk.WrapMode.WORD)
view.get_buffer().set_text(open(licence, encoding="utf-8").read())
scrolled = Gtk.ScrolledWindow()
scrolled.set_vexpand(True)
scrolled.add(view)
for widget in (row, install, scrolled):
    box.pack_start(widget, widget is scrolled, True, 0)
window.add(box)
window.show_all()
note("shown")
Gtk.main()
