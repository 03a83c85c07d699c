#!/usr/bin/python3
"""A settings portal on the session bus that knows one setting:
org.freedesktop.appearance contrast. Writes "ready" to READY_FILE once it
owns its name, and a line to it for each question asked.
Usage: fake_portal.py CONTRAST READY_FILE   (runs until killed)"""
import sys

from gi.repository import Gio, GLib

contrast = int(sys.argv[1])
log = sys.argv[2]

XML = """<node><interface name="org.freedesktop.portal.Settings">
<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
</interface></node>"""


def note(text):
    with open(log, "a") as f:
        f.write(text + "\n")


def called(connection, sender, path, interface, method, parameters, invocation):
    namespace, key = parameters.unpack()
    note("asked %s %s %s" % (method, namespace, key))
    if (namespace, key) != ("org.freedesktop.appearance", "contrast"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", contrast)
    if method == "Read":  # the older call wraps the value once more
        value = GLib.Variant("v", value)
    invocation.return_value(GLib.Variant("(v)", (value,)))


def acquired(connection, name):
    note("ready")


def bus_up(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/portal/desktop", info.interfaces[0], called, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, bus_up,
                 acquired, None)
GLib.MainLoop().run()
