#!/usr/bin/python3
"""Waits for programs' first painted windows (python3-xlib).

  paint_watch.py     reads "PID SECONDS" lines, and answers each one with a
                     line once it knows, until its input ends

For each line it looks every 20 ms, over one X connection, for a viewable
window whose
_NET_WM_PID is PID and whose client area shows the blue top bar (#0094D8)
at (300, 2) and the background (#111111) at (450, 350), each channel within
3. The pixels are read off the root window, as the framework draws through
shared memory, which a read of the window itself misses. The answer is
"painted", "ended" (the process is gone or a zombie) or "timeout" (SECONDS
passed). One process serves a whole sweep lane: it starts once.
"""
import sys
import time

from Xlib import X, Xatom, display, error

POINTS = ((300, 2, 0x0094D8), (450, 350, 0x111111))
TOLERANCE = 3


def running(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return False
    # The state follows the command name, which may hold spaces.
    return stat[stat.rindex(b")") + 2:][:1] not in (b"Z", b"X")


def windows(d, window, pid_atom, pid):
    """The viewable windows below this one that the process owns."""
    try:
        children = window.query_tree().children
    except error.XError:
        return
    for child in children:
        try:
            prop = child.get_full_property(pid_atom, Xatom.CARDINAL)
            if prop is not None and len(prop.value) and prop.value[0] == pid:
                if child.get_attributes().map_state == X.IsViewable:
                    yield child
        except error.XError:
            continue
        yield from windows(d, child, pid_atom, pid)


def pixel(root, x, y):
    data = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return data[2], data[1], data[0]


def looks_painted(d, root, window):
    try:
        geometry = window.get_geometry()
        origin = root.translate_coords(window, 0, 0)
    except error.XError:
        return False
    screen = d.screen()
    ox, oy = origin.x, origin.y
    for x, y, want in POINTS:
        if x >= geometry.width or y >= geometry.height:
            return False
        sx, sy = ox + x, oy + y
        if not (0 <= sx < screen.width_in_pixels and 0 <= sy < screen.height_in_pixels):
            return False
        try:
            got = pixel(root, sx, sy)
        except error.XError:
            return False
        for channel, value in enumerate(got):
            if abs(value - ((want >> (16 - 8 * channel)) & 0xFF)) > TOLERANCE:
                return False
    return True


def watch(d, root, pid_atom, pid, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if not running(pid):
            return "ended"
        for window in windows(d, root, pid_atom, pid):
            if looks_painted(d, root, window):
                return "painted"
        time.sleep(0.02)
    return "timeout"


def main():
    d = display.Display()
    root = d.screen().root
    pid_atom = d.intern_atom("_NET_WM_PID")
    for line in sys.stdin:
        pid, limit = line.split()
        print(watch(d, root, pid_atom, int(pid), float(limit)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
