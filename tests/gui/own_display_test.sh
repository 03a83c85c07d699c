#!/usr/bin/env bash
# The suite keeps off the caller's desktop. A second Xvfb stands in for a
# desktop in use: with DISPLAY naming it, a GUI test run through test.sh
# must create no window there and leave its pointer where it was. The same
# run with OT_TEST_DISPLAY naming it (asking to watch) must show windows and
# move the pointer there, which tells that the watch would see a leak.
# The suite that runs this has just built the tree: test.sh is told not to
# build again, which would queue behind every other build on the machine
# (the build lock) and can take minutes on a shared one.
# Usage: own_display_test.sh /path/to/test.sh
# Debian's python3-xlib goes with /usr/bin/python3, whatever python3 PATH finds.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
set -euo pipefail

test_sh="$1"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "SKIP: python3-xlib is missing (scripts/setup.sh installs it)"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is missing"; exit 77; }

state="$(mktemp -d /tmp/ot-own-display.XXXXXX)"
watch=""
screen_start_xvfb
desk="$SCREEN_XVFB_DISPLAY"
trap '[[ -n "$watch" ]] && kill "$watch" 2>/dev/null; kill "$SCREEN_XVFB_PID" 2>/dev/null; rm -rf "$state"' EXIT

# Runs window.look through test.sh with the given environment while the
# desk's window creations are counted. Sets created, pointer and status.
watched_run()
{
    DISPLAY="$desk" xdotool mousemove 7 9
    /usr/bin/python3 "$here/window_watch.py" "$desk" "$state/count" > "$state/ready" &
    watch=$!
    common_until 10 grep -q ready "$state/ready" || fail "the window watch did not start"
    status=0
    env OT_SETUP_DONE=1 OT_BUILD_DONE=1 "$@" "$test_sh" -R '^window\.look$' > "$state/run.log" 2>&1 || status=$?
    kill -TERM "$watch"
    wait "$watch" || true
    watch=""
    created="$(cat "$state/count")"
    pointer="$(DISPLAY="$desk" xdotool getmouselocation | grep -o 'x:[0-9]* y:[0-9]*')"
}

watched_run DISPLAY="$desk" OT_TEST_DISPLAY=
((status == 0)) || { tail -20 "$state/run.log"; fail "test.sh with DISPLAY=$desk failed (status $status)"; }
grep -q '100% tests passed, 0 tests failed out of 1' "$state/run.log" || fail "window.look did not run and pass"
((created == 0)) || fail "$created windows were created on the caller's display"
[[ "$pointer" == "x:7 y:9" ]] || fail "the pointer of the caller's display moved to $pointer"
echo "caller's display untouched: 0 windows, pointer still at 7,9"

watched_run DISPLAY="$desk" OT_TEST_DISPLAY="$desk"
((status == 0)) || { tail -20 "$state/run.log"; fail "test.sh with OT_TEST_DISPLAY=$desk failed (status $status)"; }
((created > 0)) || fail "asked to run on $desk, yet the watch saw no window there"
[[ "$pointer" != "x:7 y:9" ]] || fail "asked to run on $desk, yet its pointer never moved"
echo "control: with OT_TEST_DISPLAY the same run made $created windows there, pointer at $pointer"
