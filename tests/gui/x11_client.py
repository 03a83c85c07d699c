#!/usr/bin/python3
"""Small X11 clients for the window tests (python3-xlib).

  startup-listener FILE   writes each startup-notification message sent to
                          the root window to FILE, one a line, until killed
  ping WINDOW [--as-wm] [--rounds N]
                          sends WINDOW a _NET_WM_PING as a window manager
                          does (N times in turn); exits 0 once the answer arrives as EWMH has
                          it (its window field the root, the rest as sent),
                          1 after 30 s without one. The program answers as
                          it reads the ping, so by then it has handled every
                          event sent before. --as-wm listens as a window
                          manager does (the root window's
                          SubstructureRedirectMask alone: no window manager
                          may run)
  pings WINDOW N MS       sends WINDOW N pings, one every MS ms, listening on
                          the root window as a window manager does; waits
                          2 s after the last, then prints "sent N replies R
                          answered A max_wait_ms W" (R counts every reply,
                          A the pings answered at least once, W the longest
                          time a ping waited for its first reply); on
                          SIGTERM it stops sending and ends the same way
  close WINDOW            asks WINDOW to close (WM_DELETE_WINDOW), as a
                          window manager does for its close button
  icon WINDOW             prints "side coverage" for each image in the
                          window's _NET_WM_ICON (coverage: mean alpha, 0..1)
  dock HEIGHT             maps a dock along the bottom of the screen that
                          reserves HEIGHT pixels (_NET_WM_STRUT), until killed
"""
import signal
import sys
import time

from Xlib import X, Xatom, Xutil, display
from Xlib.protocol import event


def startup_listener(path):
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.PropertyChangeMask)
    d.flush()
    begin = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
    more = d.intern_atom("_NET_STARTUP_INFO")
    pending = {}
    with open(path, "a", buffering=1) as out:
        out.write("listening\n")
        while True:
            e = d.next_event()
            if e.type != X.ClientMessage or e.client_type not in (begin, more):
                continue
            chunk = bytes(e.data[1])
            if e.client_type == begin:
                pending[e.window.id] = b""
            if e.window.id not in pending:
                continue
            pending[e.window.id] += chunk
            if b"\0" in pending[e.window.id]:
                text = pending.pop(e.window.id).split(b"\0", 1)[0]
                out.write(text.decode("utf-8", "replace") + "\n")


def ping(window_id, as_wm=False, rounds=1):
    for _ in range(rounds):
        if ping_once(window_id, as_wm) != 0:
            return 1
    return 0


def ping_once(window_id, as_wm):
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureRedirectMask if as_wm else X.SubstructureNotifyMask)
    d.sync()
    protocols = d.intern_atom("WM_PROTOCOLS")
    net_wm_ping = d.intern_atom("_NET_WM_PING")
    window = d.create_resource_object("window", window_id)
    stamp = 4242
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [net_wm_ping, stamp, window_id, 0, 0]))
    window.send_event(message, event_mask=0)
    d.flush()
    deadline = time.time() + 30
    while time.time() < deadline:
        while d.pending_events():
            e = d.next_event()
            if (e.type == X.ClientMessage and e.client_type == protocols
                    and e.data[1][0] == net_wm_ping and e.data[1][1] == stamp and e.data[1][2] == window_id):
                if e.window.id != root.id:
                    print("the answer names window 0x%x, not the root" % e.window.id, file=sys.stderr)
                    return 1
                print("pong")
                return 0
        time.sleep(0.02)
    print("no answer to the ping", file=sys.stderr)
    return 1


def pings(window_id, count, interval_ms):
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    protocols = d.intern_atom("WM_PROTOCOLS")
    net_wm_ping = d.intern_atom("_NET_WM_PING")
    window = d.create_resource_object("window", window_id)
    sent, waited = {}, {}
    replies = 0

    def drain(until):
        nonlocal replies
        # A program that answers its own replies floods us: stop on time.
        while d.pending_events() and time.monotonic() < until:
            e = d.next_event()
            if (e.type == X.ClientMessage and e.client_type == protocols and e.data[1][0] == net_wm_ping
                    and e.data[1][2] == window_id and e.data[1][1] in sent):
                replies += 1
                waited.setdefault(e.data[1][1], time.monotonic() - sent[e.data[1][1]])

    def wait(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            drain(end)
            time.sleep(0.002)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    for i in range(count):
        if stop:
            break
        stamp = 7000 + i
        sent[stamp] = time.monotonic()
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [net_wm_ping, stamp, window_id, 0, 0])), event_mask=0)
        d.flush()
        wait(interval_ms / 1000.0)
    wait(2.0)
    # An unanswered ping waited for the whole time.
    longest = max([waited.get(s, time.monotonic() - t) for s, t in sent.items()] or [0])
    print("sent %d replies %d answered %d max_wait_ms %d" % (len(sent), replies, len(waited), longest * 1000))
    return 0


def close(window_id):
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=0)
    d.flush()
    return 0


def icon(window_id):
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
    if prop is None:
        return 1
    values = list(prop.value)
    i = 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        pixels = values[i + 2:i + 2 + w * h]
        if w <= 0 or h <= 0 or len(pixels) != w * h:
            print("malformed %dx%d" % (w, h))
            return 1
        coverage = sum((p >> 24) & 0xFF for p in pixels) / (255.0 * w * h)
        print("%d %.3f" % (w, coverage) if w == h else "%dx%d %.3f" % (w, h, coverage))
        i += 2 + w * h
    return 0


def dock(height):
    d = display.Display()
    screen = d.screen()
    width = screen.width_in_pixels
    top = screen.height_in_pixels - height
    w = screen.root.create_window(0, top, width, height, 0, screen.root_depth, X.InputOutput,
                                  X.CopyFromParent, background_pixel=screen.black_pixel)
    w.change_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                      [d.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
    w.change_property(d.intern_atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, [0, 0, 0, height])
    w.change_property(d.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                      [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1])
    # Where it asks to be: along the bottom edge.
    w.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=0, y=top, width=width, height=height)
    w.map()
    d.flush()
    print("dock", flush=True)
    while True:
        d.next_event()


def main():
    command, argument = sys.argv[1], sys.argv[2]
    if command == "startup-listener":
        startup_listener(argument)
    elif command == "ping":
        rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 1
        return ping(int(argument, 0), "--as-wm" in sys.argv[3:], rounds)
    elif command == "pings":
        return pings(int(argument, 0), int(sys.argv[3]), int(sys.argv[4]))
    elif command == "close":
        return close(int(argument, 0))
    elif command == "icon":
        return icon(int(argument, 0))
    elif command == "dock":
        dock(int(argument))
    return 0


if __name__ == "__main__":
    sys.exit(main())
