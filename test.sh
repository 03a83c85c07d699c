#!/usr/bin/env bash
# Installs what is missing, builds (the release too, in its Debian 11 root,
# when the Debian archive can be reached), and runs the whole suite with ctest,
# one test per core at a time. Every GUI test works on an X server of its
# own (a private Xvfb, whatever DISPLAY says: see tests/lib/gui.sh): the
# tests move the pointer and press keys, which must never happen on a
# desktop in use, nor on another test's display. To watch the tests on a
# display of your choice, name it in OT_TEST_DISPLAY; they then run one at
# a time. Extra arguments go to ctest (a -j of your own among them). With
# OT_SANITIZE=1 it runs the tests that need no executable of their own
# (the core and view tests) in an ASan and UBSan build instead (build-asan/).
# OT_SETUP_DONE=1 skips the set-up step (a caller that has just run it),
# OT_BUILD_DONE=1 the build (a test of this script, run from the suite of a
# tree just built: the build would wait for the machine's build lock).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[[ "${OT_SETUP_DONE:-0}" == 1 ]] || "$here/scripts/setup.sh"
[[ "${OT_BUILD_DONE:-0}" == 1 ]] || "$here/scripts/build.sh"

# The release's tests read the release built here, once, rather than each
# building it. Without the Debian archive (77) there is none: they skip.
if [[ "${OT_SANITIZE:-0}" != 1 && "${OT_BUILD_DONE:-0}" != 1 && -z "${OT_RELEASE_DIR:-}" ]]; then
    status=0
    "$here/scripts/release.sh" || status=$?
    ((status == 0 || status == 77)) || exit "$status"
    ((status != 0)) || export OT_RELEASE_DIR="$here/dist"
fi

# No test may take the caller's display for its own.
unset DISPLAY
jobs="$(nproc)"
if [[ -n "${OT_TEST_DISPLAY:-}" ]]; then
    export OT_TEST_DISPLAY
    jobs=1
fi

if [[ "${OT_SANITIZE:-0}" == 1 ]]; then
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd "$here/build-asan"
    ctest --output-on-failure -j "$jobs" -L "^(core|view)$" "$@"
else
    cd "$here/build"
    ctest --output-on-failure -j "$jobs" "$@"
fi
