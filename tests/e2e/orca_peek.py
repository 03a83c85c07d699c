"""One fact about the running installer, read over the accessibility bus.

Usage: orca_peek.py checked <name>   prints "checked" or "not checked"
       orca_peek.py focused          prints the focused control's name"""
import sys
import time

import pyatspi


def installer():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "ot_installer":
            return app
    return None


for attempt in range(50):
    app = installer()
    if app is not None:
        break
    time.sleep(0.1)
else:
    sys.exit("the installer is not on the bus")

if sys.argv[1] == "checked":
    row = pyatspi.findDescendant(app, lambda o: o.getRole() == pyatspi.ROLE_CHECK_BOX and o.name == sys.argv[2])
    if row is None:
        sys.exit("no check box " + sys.argv[2])
    print("checked" if row.getState().contains(pyatspi.STATE_CHECKED) else "not checked")
elif sys.argv[1] == "focused":
    hit = pyatspi.findDescendant(app, lambda o: o.getState().contains(pyatspi.STATE_FOCUSED))
    print(hit.name if hit is not None else "")
else:
    sys.exit("unknown question " + sys.argv[1])
