#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite with ctest on an
# X server of its own (Xvfb), whatever DISPLAY says: the GUI tests move the
# pointer and press keys, which must never happen on a desktop in use. To
# watch the tests on a display of your choice, name it in OT_TEST_DISPLAY.
# Extra arguments go to ctest. With OT_SANITIZE=1 it runs the suite of an
# ASan and UBSan build instead (build-asan/), leaving out the slow runs.
# OT_SETUP_DONE=1 skips the set-up step (a caller that has just run it),
# OT_BUILD_DONE=1 the build (a test of this script, run from the suite of a
# tree just built: the build would wait for the machine's build lock).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[[ "${OT_SETUP_DONE:-0}" == 1 ]] || "$here/scripts/setup.sh"
[[ "${OT_BUILD_DONE:-0}" == 1 ]] || "$here/scripts/build.sh"

source "$here/tests/lib/screen.sh"
xvfb_pid=""
if [[ -n "${OT_TEST_DISPLAY:-}" ]]; then
    export DISPLAY="$OT_TEST_DISPLAY"
else
    screen_start_xvfb
    xvfb_pid="$SCREEN_XVFB_PID"
    export DISPLAY="$SCREEN_XVFB_DISPLAY"
fi
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [[ "${OT_SANITIZE:-0}" == 1 ]]; then
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd "$here/build-asan"
    ctest --output-on-failure -E "^(e2e|sweep|release)\." "$@"
else
    cd "$here/build"
    ctest --output-on-failure "$@"
fi
