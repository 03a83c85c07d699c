#!/usr/bin/python3
"""A digest of the XSETTINGS block published on this display's screen 0,
or "none" when no manager owns the selection. Read with python3-xlib, apart
from the program under test."""
import hashlib

from Xlib import X, display

d = display.Display()
owner = d.get_selection_owner(d.intern_atom("_XSETTINGS_S0"))
if owner == X.NONE:
    print("none")
else:
    prop = owner.get_full_property(d.intern_atom("_XSETTINGS_SETTINGS"), X.AnyPropertyType)
    if prop is None or len(prop.value) < 12:
        print("none")
    else:
        print(hashlib.sha1(bytes(prop.value)).hexdigest())
