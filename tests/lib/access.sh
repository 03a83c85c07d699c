# shellcheck shell=bash
# The accessibility bus for a test that reads the window as a screen reader
# does. Sourcing it defines access_session; nothing runs.
[[ -n "${OT_LIB_ACCESS:-}" ]] && return 0
OT_LIB_ACCESS=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Skips where the bus or its Python binding is missing; otherwise runs the
# calling script again on a session bus of its own, which ends with it, and
# returns in that second run. Call it first: access_session "$0" "$@".
access_session()
{
    local script="$1"
    shift
    command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    if [[ -z "${OT_ACCESS_BUS:-}" ]]; then
        exec dbus-run-session -- env OT_ACCESS_BUS=1 "$script" "$@"
    fi
}

# Starts the bus's registry; gui.sh stops it with the test's other programs.
access_start_registry()
{
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    gui_pids+=($!)
}
