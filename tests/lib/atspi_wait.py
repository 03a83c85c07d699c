"""Waiting for the accessibility bus in a test probe: the probe turns the
GLib loop by hand, so that the bus's events reach it while it waits."""
import sys
import time

from gi.repository import GLib

context = GLib.MainContext.default()


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def until(what, check, seconds=15, step=0.1):
    """Returns check()'s first true result within seconds; fails the probe
    otherwise. An accessible object with no children is false: return it
    inside a tuple."""
    end = time.time() + seconds
    while time.time() < end:
        found = check()
        if found:
            return found
        pump(step)
    fail("timed out waiting for " + what)
