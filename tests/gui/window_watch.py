#!/usr/bin/python3
"""Counts the top-level windows that clients create on an X display.

Usage: window_watch.py DISPLAY COUNTFILE
Listens on the root window until SIGTERM, then writes the number of windows
created (CreateNotify) to COUNTFILE. It writes "ready" to stdout once it
listens, so that the caller knows nothing is missed from then on.
"""
import select
import signal
import sys

from Xlib import X, display

d = display.Display(sys.argv[1])
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()

created = 0
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
print("ready", flush=True)

while running:
    while d.pending_events():
        if d.next_event().type == X.CreateNotify:
            created += 1
    try:
        select.select([d], [], [], 0.1)
    except InterruptedError:
        pass

d.sync()
while d.pending_events():
    if d.next_event().type == X.CreateNotify:
        created += 1

with open(sys.argv[2], "w") as out:
    out.write(f"{created}\n")
