#!/usr/bin/env bash
# The installer as a screen reader meets it: on a private session bus with
# the desktop's accessibility bus and registry, a script reads the window
# through the bus (tests/e2e/access_probe.py): the application, every
# control by role and name, the rows' checked state and description against
# the folders, "click" on SELECT ALL and INSTALL (the bundles appear, the
# card is announced), the licence text whole.
#
# With "hidden", the same bus is there but the four libraries are not: the
# installer runs in a mount namespace of its own where each library file is
# covered by an empty one. It must start, install through its window as
# always, and not show up on the bus.
# Usage: access_test.sh /path/to/ot_installer <source tree> [hidden]
EXE="$1"
source_tree="$2"
mode="${3:-present}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../lib/access.sh"

# On a session bus of its own, which ends with the test.
access_session "$0" "$@"

source "$here/../lib/gui.sh"
source "$here/../lib/disk.sh"
source "$here/../lib/e2e.sh"
command -v openbox >/dev/null || skip "openbox is not installed"

libraries=(libglib-2.0.so.0 libgobject-2.0.so.0 libatk-1.0.so.0 libatk-bridge-2.0.so.0)
if [[ "$mode" == hidden ]]; then
    (($(id -u) == 0)) || skip "hiding libraries takes a mount namespace: root only"
    command -v unshare >/dev/null || skip "unshare is not installed"
    empty="$(mktemp /tmp/ot-empty-lib.XXXXXX)"
    undo+=("rm -f '$empty'")
    covers=""
    for lib in "${libraries[@]}"; do
        path="$(/sbin/ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')"
        [[ -n "$path" ]] || continue
        covers+="mount --bind '$empty' '$(readlink -f "$path")' && "
    done
    [[ -n "$covers" ]] || skip "none of the accessibility libraries is installed: nothing to hide"
    # The wrapper becomes the installer (exec), so its pid is the program's.
    real_exe="$EXE"
    EXE="$(mktemp /tmp/ot-hidden-libs.XXXXXX)"
    undo+=("rm -f '$EXE'")
    printf '#!/bin/sh\nexec unshare -m --propagation private sh -c "%s exec \"\$0\"" "%s"\n' \
        "$covers" "$real_exe" > "$EXE"
    chmod +x "$EXE"
fi

access_start_registry

e2e_home
# CLAP is there at start (any file at the bundle's path counts).
mkdir -p "$GUI_HOME/${folder_of[CLAP]}"
echo old > "$GUI_HOME/${folder_of[CLAP]}/${bundle_of[CLAP]}"

gui_start_openbox
win="$(e2e_launch "$EXE")"
pid="$(gui_last_pid)"

if [[ "$mode" == hidden ]]; then
    for lib in "${libraries[@]}"; do
        ! grep -q "/$lib" "/proc/$pid/maps" || fail "$lib is loaded although hidden"
    done
    sleep 2
    apps="$(/usr/bin/python3 -c '
import pyatspi
d = pyatspi.Registry.getDesktop(0)
print(" ".join(str(d.getChildAtIndex(i).name) for i in range(d.childCount)))')"
    [[ " $apps " != *" ot_installer "* ]] || fail "the installer is on the bus without its libraries: $apps"
    e2e_press "$win" SELECT_ALL
    card="$(e2e_run_install "$win")"
    [[ "$card" == green ]] || fail "install without the libraries: $card card, want green"
    for fmt in VST3 CLAP LV2; do
        [[ -d "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}" || -f "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}" ]] \
            || fail "no $fmt bundle after the install"
    done
    (($(stat -c %s "$GUI_HOME/${folder_of[CLAP]}/${bundle_of[CLAP]}") != 4)) || fail "the old CLAP bundle is still there"
    kill -0 "$pid" || fail "the installer is gone"
    echo "e2e access without the libraries: started, not on the bus, installed all three"
    exit 0
fi

args=()
for fmt in VST3 CLAP LV2; do args+=("$fmt:${folder_of[$fmt]}:${bundle_of[$fmt]}"); done
timeout 120 /usr/bin/python3 "$here/access_probe.py" "$GUI_HOME" "$source_tree/src/view/EulaText.cpp" "${args[@]}" \
    || fail "the accessibility probe failed"
grep -q libatk-bridge "/proc/$pid/maps" || fail "the installer has not loaded the accessibility bridge"
# A successful run says nothing on stderr.
! grep '^ot_installer: ' "$GUI_STATE/stderr" || fail "the successful install wrote to stderr"
kill -0 "$pid" || fail "the installer is gone"

# Closed from the desktop while on the bus, it ends as always.
wmctrl -ic "$win" || fail "cannot ask window $win to close"
status="$(gui_wait_exit "$pid")" || fail "the installer did not end after its window was closed"
[[ "$status" == 0 ]] || fail "the installer ended with status $status after its window was closed"
echo "closed from the desktop: exit status 0"
echo "e2e access: ok"
