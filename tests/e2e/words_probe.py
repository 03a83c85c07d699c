"""The licence's words as a screen reader meets them, against a real GTK 3
text view holding the same text: for every offset, the word that the text
reports around it (what a reader speaks), and for a sample of offsets where
Ctrl+Right and Ctrl+Left take the caret. The expected boundaries come from
GTK alone: its text view's accessible text and its own word movement.

Usage: words_probe.py <window id>
Exit 0 when every comparison held; prints what differed otherwise."""
import os
import sys
import warnings

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
import pyatspi  # noqa: E402
from gi.repository import Atk, Gtk  # noqa: E402
from Xlib import XK, X  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi_wait import fail, pump, until  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)
window_id = sys.argv[1]


def find(role, name):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != "ot_installer":
                continue
            hit = pyatspi.findDescendant(app, lambda o: o.getRole() == role and o.name == name)
            if hit is not None:
                return (hit,)
        return None
    return until("%s '%s'" % (role, name), look, step=0.05)[0]


find(pyatspi.ROLE_PUSH_BUTTON, "EULA").queryAction().doAction(0)
licence = find(pyatspi.ROLE_TEXT, "LICENSE AGREEMENT")
text = licence.queryText()
content = text.getText(0, -1)
if len(content) < 1000:
    fail("the licence reads only %d characters" % len(content))

# The same text in a GTK text view, in this process. Its window is never
# shown: the keys must go to the installer's.
view = Gtk.TextView()
buffer = view.get_buffer()
buffer.set_text(content)
gtk_window = Gtk.Window(title="GTK words")
gtk_window.add(view)
gtk_text = view.get_accessible()


def gtk_move(offset, words):
    buffer.place_cursor(buffer.get_iter_at_offset(offset))
    view.emit("move-cursor", Gtk.MovementStep.WORDS, words, False)
    return buffer.get_iter_at_mark(buffer.get_insert()).get_offset()


# The word around every offset, the text's end included.
differ = []
for offset in range(len(content) + 1):
    _, start, end = gtk_text.get_text_at_offset(offset, Atk.TextBoundary.WORD_START)
    _, our_start, our_end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_WORD_START)
    if (start, end) != (our_start, our_end):
        differ.append("%d (%r): GTK [%d, %d) %r, ours [%d, %d) %r"
                      % (offset, content[offset:offset + 1], start, end, content[start:end],
                         our_start, our_end, content[our_start:our_end]))
if differ:
    fail("%d of %d offsets have another word than GTK's:\n  %s"
         % (len(differ), len(content) + 1, "\n  ".join(differ[:15])))
print("word at offset: %d offsets, each as GTK reports it" % (len(content) + 1))

# Keys typed through the X server to the focused window, as xdotool types
# them (XTEST), over one connection kept open: a tool started for each of
# the hundreds of keys would take most of the test's time.
keyboard = xdisplay.Display()


def type_key(combo):
    codes = [keyboard.keysym_to_keycode(XK.string_to_keysym({"ctrl": "Control_L"}.get(name, name)))
             for name in combo.split("+")]
    if 0 in codes:
        fail("no key for %s" % combo)
    for code in codes:
        xtest.fake_input(keyboard, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(keyboard, X.KeyRelease, code)
    keyboard.sync()


# The caret by Ctrl+Right and Ctrl+Left, typed into the window: from every
# offset of the first paragraph break's neighbourhood, the opening lines and
# the end.
if not licence.queryComponent().grabFocus():
    fail("the licence does not take the focus")
until("the licence's focus", lambda: licence.getState().contains(pyatspi.STATE_FOCUSED) or None, step=0.05)
brk = content.index("\n\n")
sample = sorted(set(range(0, 140)) | set(range(brk - 12, brk + 14)) | set(range(len(content) - 20, len(content) + 1)))
moves = 0
differ = []
for offset in sample:
    for key, words in (("ctrl+Right", 1), ("ctrl+Left", -1)):
        want = gtk_move(offset, words)
        text.setCaretOffset(offset)
        until("the caret at %d" % offset, lambda: text.caretOffset == offset or None, step=0.05)
        type_key(key)
        moved = 0.0
        while moved < (5 if want != offset else 0.4) and text.caretOffset == offset:
            pump(0.02)
            moved += 0.04
        pump(0.05)
        got = text.caretOffset
        moves += 1
        if got != want:
            differ.append("%s from %d: GTK %d, ours %d (%r)" % (key, offset, want, got,
                                                                 content[max(0, offset - 5):offset + 5]))
if differ:
    fail("%d of %d caret moves land elsewhere than GTK's:\n  %s" % (len(differ), moves, "\n  ".join(differ[:15])))
print("caret by word: %d moves from %d offsets, each where GTK puts it" % (moves, len(sample)))
