"""Reads the running installer through the accessibility bus, as a screen
reader would, and drives it through its actions.

Usage: access_probe.py <HOME> <licence source file> <format:folder:bundle>...
Exit 0 when every check held; prints what failed otherwise."""
import os
import re
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi_wait import fail, pump, until  # noqa: E402

home, licence_source = sys.argv[1], sys.argv[2]
formats = [arg.split(":", 2) for arg in sys.argv[3:]]
events = []


def on_event(event):
    try:
        child = event.any_data
        events.append((event.type, child.getRole(), child.name))
    except Exception:  # a child gone before it is read
        events.append((event.type, None, None))


pyatspi.Registry.registerEventListener(on_event, "object:children-changed")

# What a reader that follows announcements says at once: the text only.
announcements = []


def on_announcement(event):
    announcements.append(str(event.any_data))


pyatspi.Registry.registerEventListener(on_announcement, "object:announcement")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "ot_installer":
            return app
    return None


app = until("the application on the bus", application)
print("listed: application", app.name)


def controls():
    """Every node below the application: (role, name) -> accessible."""
    found = {}

    def walk(node):
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            try:
                child.clear_cache()
            except Exception:
                pass
            found[(child.getRole(), child.name)] = child
            walk(child)

    walk(app)
    return found


def find(role, name, seconds=10):
    return until("%s '%s'" % (pyatspi.Role(role).value_nick if hasattr(role, "value_nick") else role, name),
                 lambda: controls().get((role, name)), seconds)


rows = {fmt: find(pyatspi.ROLE_CHECK_BOX, fmt) for fmt, _, _ in formats}
buttons = {name: find(pyatspi.ROLE_PUSH_BUTTON, name)
           for name in ("SELECT ALL", "INSTALL", "EULA", "MANUAL", "WEBSITE", "SUPPORT")}
print("found: %d check boxes, %d push buttons" % (len(rows), len(buttons)))
if len(rows) != 3:
    fail("want 3 rows, found %d" % len(rows))


def bundle(fmt):
    for f, folder, name in formats:
        if f == fmt:
            return os.path.join(home, folder, name)


def row_state(fmt):
    """Checked, and the installed state that the description starts with."""
    row = controls()[(pyatspi.ROLE_CHECK_BOX, fmt)]
    return row.getState().contains(pyatspi.STATE_CHECKED), row.description.split(".")[0]


# At start the rows of installed formats are selected: the checked state
# and the description both follow what is in the folders.
checked_rows = 0
for fmt, _, _ in formats:
    present = os.path.exists(bundle(fmt))
    want = (present, "installed" if present else "not installed")
    got = row_state(fmt)
    if got != want:
        fail("%s row at start: checked=%s description '%s', want checked=%s '%s'" % (fmt, got[0], got[1], *want))
    checked_rows += present
print("rows at start: checked state and description follow the folders (%d installed)" % checked_rows)


def click(accessible, what):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "click":
            action.doAction(i)
            return
    fail(what + " has no action 'click'")


click(buttons["SELECT ALL"], "SELECT ALL")
until("all rows checked after SELECT ALL", lambda: all(row_state(f)[0] for f, _, _ in formats))
print("click on SELECT ALL: every row checked")

events.clear()
announcements.clear()
click(buttons["INSTALL"], "INSTALL")
until("every bundle installed", lambda: all(os.path.exists(bundle(f)) for f, _, _ in formats), 30)
announced = until("the card's announcement",
                  lambda: [e for e in events if e[0].startswith("object:children-changed:add")
                           and e[1] in (pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_ALERT)])
# The outcome and what was done, all three formats named.
want_card = "Operation Successful! Installed VST3, CLAP and LV2."
if announced[0][2] != want_card:
    fail("the card announced '%s', want '%s'" % (announced[0][2], want_card))
print("click on INSTALL: bundles installed, card announced '%s'" % announced[0][2])
said = until("the card's text said as an announcement", lambda: list(announcements))
if said[0] != want_card:
    fail("the announcement said '%s', want '%s'" % (said[0], want_card))
print("announcement: '%s'" % said[0])
until("rows unchecked and 'installed' after the run",
      lambda: all(row_state(f) == (False, "installed") for f, _, _ in formats))
print("rows after the run: unchecked, 'installed'")

# The licence: open it through its button and read the text back whole.
with open(licence_source, encoding="utf-8") as f:
    source = f.read()
body = source[source.index("ot_eula ="):]
body = body[:body.index(";\n")]
expected = "".join(bytes(s, "ascii").decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body))
if len(expected) < 1000:
    fail("read only %d characters of licence from %s" % (len(expected), licence_source))

click(buttons["EULA"], "EULA")
text = find(pyatspi.ROLE_TEXT, "LICENSE AGREEMENT").queryText()
read = text.getText(0, -1)
if read != expected:
    fail("licence text differs: read %d characters, want %d; first difference at %d"
         % (len(read), len(expected), next((i for i, (a, b) in enumerate(zip(read, expected)) if a != b),
                                            min(len(read), len(expected)))))
if text.characterCount != len(expected):
    fail("licence text counts %d characters, want %d" % (text.characterCount, len(expected)))
print("licence text read whole: %d characters, equal to the source" % len(read))

# By line, as displayed: walked from the start, the lines give the text
# back whole, and more of them than the text has line breaks (the page
# wraps). Each line's characters stand on one row of the screen, the next
# line below it.
lines = []
offset = 0
while offset < len(expected) and len(lines) < 5000:
    line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
    if start != offset or end <= start or line != expected[start:end]:
        fail("line at offset %d: [%d, %d) '%s'" % (offset, start, end, line[:40]))
    lines.append((start, end))
    offset = end
if offset != len(expected):
    fail("the lines end at %d of %d characters" % (offset, len(expected)))
if len(lines) <= expected.count("\n") + 1:
    fail("%d lines for %d line breaks: not wrapped as displayed" % (len(lines), expected.count("\n")))
rows_checked = 0
previous_y = None
for start, end in lines[:12]:
    last = end - 1 if expected[end - 1] == "\n" else end
    ys = {text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)[1] for i in range(start, last)}
    if len(ys) > 1:
        fail("line [%d, %d) stands on rows %s" % (start, end, sorted(ys)))
    if ys:
        y = ys.pop()
        if previous_y is not None and y <= previous_y:
            fail("line [%d, %d) at y %d is not below the line before (y %d)" % (start, end, y, previous_y))
        previous_y = y
        rows_checked += 1
if rows_checked < 8:
    fail("only %d displayed lines checked" % rows_checked)
print("licence by line: %d lines for %d line breaks, %d checked on screen rows"
      % (len(lines), expected.count("\n"), rows_checked))

# One call into the program answers at once, not on the next turn of a timer.
component = find(pyatspi.ROLE_TEXT, "LICENSE AGREEMENT").queryComponent()
times = []
for _ in range(200):
    begin = time.perf_counter()
    component.getExtents(pyatspi.DESKTOP_COORDS)
    times.append(time.perf_counter() - begin)
times.sort()
median_ms = times[len(times) // 2] * 1000
print("AT-SPI call (extents of the licence): median %.2f ms over %d calls" % (median_ms, len(times)))
if median_ms >= 5:
    fail("the median AT-SPI call takes %.2f ms, want under 5 ms" % median_ms)

click(find(pyatspi.ROLE_PUSH_BUTTON, "Close"), "Close")
until("the view's buttons back after closing the licence", lambda: (pyatspi.ROLE_PUSH_BUTTON, "INSTALL") in controls())

# The drawn texts are read as labels: the title and version line on the
# view, the descriptions and the settings file's path on the support page.
labels = [name for (role, name) in controls() if role == pyatspi.ROLE_LABEL]
if not any(name.endswith(" DEMO") for name in labels) or not any(name.startswith("Version ") for name in labels):
    fail("the view's labels are %s, want the title and the version line" % labels)
click(buttons["SUPPORT"], "SUPPORT")
settings_file = os.path.join(home, "Music", "Orvane Tessik", "PluginManagerSettings.txt")
until("the settings file's path as a label on the support page",
      lambda: any(role == pyatspi.ROLE_LABEL and settings_file in name for (role, name) in controls()))
support_labels = [name for (role, name) in controls() if role == pyatspi.ROLE_LABEL]
if not any("Discord" in name for name in support_labels) or len(support_labels) < 3:
    fail("the support page's labels are %s" % support_labels)
click(find(pyatspi.ROLE_PUSH_BUTTON, "Close"), "Close")
until("the view back after closing the support page", lambda: (pyatspi.ROLE_PUSH_BUTTON, "INSTALL") in controls())
print("labels: title and version line on the view, %d texts with the settings path on the support page"
      % len(support_labels))
print("access probe: ok")
