#!/usr/bin/env bash
# Runs a command on an X server of its own, as every GUI test of the
# parallel suite does (see tests/lib/gui.sh): a private Xvfb, whatever
# DISPLAY says, or OT_TEST_DISPLAY when set. The in-process GoogleTest
# suites run through it (their test executor); ends with the command's
# status, and stops the server however the command ends.
# Usage: own_display.sh command [argument...]
source "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
screen_own_display || exit 1
child=""
stop()
{
    [[ -n "$child" ]] && kill "$child" 2>/dev/null
    [[ -n "$SCREEN_XVFB_PID" ]] && kill "$SCREEN_XVFB_PID" 2>/dev/null
    return 0
}
trap stop EXIT
trap 'exit 143' TERM INT HUP
"$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
