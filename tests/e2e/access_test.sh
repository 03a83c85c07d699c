#!/usr/bin/env bash
# The installer as a screen reader meets it: on a private session bus with
# the desktop's accessibility bus and registry, a script reads the window
# through the bus (tests/e2e/access_probe.py): the application, every
# control by role and name, the rows' checked state and description against
# the folders, "click" on SELECT ALL and INSTALL (the bundles appear, the
# card is announced), the licence text whole.
# Usage: access_test.sh /path/to/ot_installer <source tree>
EXE="$1"
source_tree="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

skip_early() { echo "SKIP: $*"; exit 77; }
command -v dbus-run-session >/dev/null || skip_early "dbus-run-session is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip_early "at-spi2-core is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip_early "python3-pyatspi is not installed"

# The whole test on a session bus of its own, which ends with it.
if [[ -z "${OT_ACCESS_BUS:-}" ]]; then
    exec dbus-run-session -- env OT_ACCESS_BUS=1 "$0" "$@"
fi

source "$here/e2e_lib.sh"
command -v openbox >/dev/null || skip "openbox is not installed"

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
gui_pids+=($!)

e2e_home
# CLAP is there at start (any file at the bundle's path counts).
mkdir -p "$GUI_HOME/${folder_of[CLAP]}"
echo old > "$GUI_HOME/${folder_of[CLAP]}/${bundle_of[CLAP]}"

gui_start_openbox
e2e_launch
pid="$(gui_last_pid)"

args=()
for fmt in VST3 CLAP LV2; do args+=("$fmt:${folder_of[$fmt]}:${bundle_of[$fmt]}"); done
timeout 120 /usr/bin/python3 "$here/access_probe.py" "$GUI_HOME" "$source_tree/src/EulaText.cpp" "${args[@]}" \
    || fail "the accessibility probe failed"
grep -q libatk-bridge "/proc/$pid/maps" || fail "the installer has not loaded the accessibility bridge"
kill -0 "$pid" || fail "the installer is gone"
echo "e2e access: ok"
