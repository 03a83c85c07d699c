"""Listens on the accessibility bus for the installer's result card, as a
screen reader does, and writes the text of the first one that appears.

Usage: notice_probe.py <ready file> <out file> [seconds]
Writes "ready" to the ready file once it listens and sees the installer;
then the card's text to the out file, or exits 1 when none came."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from atspi_wait import pump  # noqa: E402

ready_file, out_file = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 90
cards = []


def on_event(event):
    try:
        child = event.any_data
        if event.type.startswith("object:children-changed:add") and child.getRole() in (
                pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_ALERT):
            cards.append(str(child.name))
    except Exception:  # a child gone before it is read
        pass


pyatspi.Registry.registerEventListener(on_event, "object:children-changed")


def installer_listed():
    desktop = pyatspi.Registry.getDesktop(0)
    return any(desktop.getChildAtIndex(i) is not None and desktop.getChildAtIndex(i).name == "ot_installer"
               for i in range(desktop.childCount))


end = time.time() + 30
while not installer_listed():
    if time.time() > end:
        print("FAIL: the installer is not on the bus")
        sys.exit(1)
    pump(0.2)
# The installer learns of the listener through the registry.
pump(1)
with open(ready_file, "w") as f:
    f.write("ready\n")

end = time.time() + seconds
while not cards and time.time() < end:
    pump(0.1)
if not cards:
    print("FAIL: no card appeared on the bus")
    sys.exit(1)
with open(out_file, "w") as f:
    f.write(cards[0] + "\n")
