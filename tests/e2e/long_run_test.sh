#!/usr/bin/env bash
# A run long enough to be seen, through the window: an installer built
# around many-file archives, its file opens slowed by strace so that a run
# lasts several seconds on any disk.
#   - All through the run the window answers a ping every 200 ms within 1 s,
#     and draws: 1.2 s into the run INSTALL shows pressed and the picture
#     differs from the one before the click. The bundles then equal the
#     archives byte for byte.
#   - Closed mid-run over old bundles: the program ends within 2 s, every
#     bundle path holds the old bundle or the whole new one and nothing of
#     ours is left beside them, and the next start changes none of it.
# Usage: long_run_test.sh /path/to/ot_installer <folder holding vst3.zip clap.zip lv2.zip>
EXE="$1"
archives="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"
source "$here/../lib/disk.sh"
source "$here/../lib/strace.sh"
source "$here/../lib/e2e.sh"
client="$here/../gui/x11_client.py"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || skip "python3-xlib is missing (scripts/setup.sh installs it)"
strace_require
command -v unzip >/dev/null || skip "unzip is not installed"

# Starts the program under strace, each of its file opens (its worker's
# too) slowed by 4 ms; only those calls stop in the tracer. Sets win (its
# window), pid (the tracer, which ends with the program) and app (the
# program).
launch_slowed()
{
    {
        echo '#!/bin/sh'
        printf 'exec strace -f --seccomp-bpf -qq -o /dev/null -e trace=openat -e inject=openat:delay_exit=4000 %q\n' "$EXE"
    } > "$GUI_STATE/slowed"
    chmod +x "$GUI_STATE/slowed"
    xdotool mousemove 1270 1010
    win="$(gui_start "$GUI_STATE/slowed")"
    pid="$(gui_last_pid)"
    app="$(cat "$GUI_STATE/window_pid")"
    [[ "$app" != "$pid" ]] || fail "the program did not start under strace"
    e2e_rest "$win"
}

# The pressed fill (#86CF7A) on INSTALL, away from its icon and caption.
install_pressed()
{
    local x y w h
    read -r x y w h <<< "$(e2e_area INSTALL)"
    screen_looks "$shot" $((x + 3)) $((y + h / 2)) 86CF7A
}

e2e_home
shot="$GUI_HOME/shot.png"
launch_slowed

# ---- responsive through a whole run -------------------------------------
e2e_press "$win" SELECT_ALL
e2e_rest "$win"
e2e_snap "$win" "$GUI_HOME/before.png"
"$client" pings "$win" 60 200 > "$GUI_STATE/pings" &
pinger=$!
started=$(date +%s%N)
e2e_press "$win" INSTALL
sleep "$(awk -v s="$started" -v now="$(date +%s%N)" 'BEGIN { d = 1.2 - (now - s) / 1e9; print (d > 0 ? d : 0) }')"
e2e_snap "$win" "$shot"
[[ "$(e2e_card_colour "$shot")" == none ]] || fail "the run had ended 1.2 s in: the slow-down did not hold it"
install_pressed || fail "INSTALL does not show pressed during the run: $(screen_pixel "$shot" $(e2e_centre INSTALL))"
changed="$(compare -metric AE "$GUI_HOME/before.png" "$shot" null: 2>&1 || true)"
((${changed%% *} > 0)) || fail "1.2 s into the run the window looks as before the click"
card="$(e2e_await_card "$win" 60)"
[[ "$card" == green ]] || fail "install: $card card, want green"
ran_ms=$((($(date +%s%N) - started) / 1000000))
wait "$pinger"
read -r _ sent _ replies _ answered _ waited < "$GUI_STATE/pings"
echo "run of about $ran_ms ms: $answered of $sent pings answered, longest wait $waited ms, a picture changed in $changed pixels"
((ran_ms > 2000)) || fail "the run took $ran_ms ms: too short to show anything"
((answered == sent)) || fail "$answered of $sent pings answered"
((waited <= 1000)) || fail "a ping waited $waited ms, more than 1 s"

compared=0
for fmt in VST3 CLAP LV2; do
    files="$(e2e_bundle_matches_archive "$fmt" "$archives")" || exit 1
    compared=$((compared + files))
done
((compared >= 1000)) || fail "compared $compared files, want the payload's many"
echo "bundles: $compared files equal to the archives'"
kill "$app"
gui_wait_exit "$pid" >/dev/null || fail "the program did not end"

# ---- closed mid-run -----------------------------------------------------
declare -A old=()
for fmt in VST3 CLAP LV2; do
    bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
    rm -rf "$bundle"
    disk_make_old_bundle "$GUI_HOME/${folder_of[$fmt]}" "$fmt"
    old[$fmt]="$(disk_tree_sig "$bundle")"
done
launch_slowed
e2e_select_only "$win" VST3 CLAP LV2
e2e_press "$win" INSTALL
sleep 1.5
e2e_snap "$win" "$shot"
[[ "$(e2e_card_colour "$shot")" == none ]] || fail "the run had ended before the window was closed"
"$client" close "$win"
closed=$(date +%s%N)
gui_wait_exit "$pid" >/dev/null || fail "the program did not end after its window was closed"
# The wrapper writes the exit record as the program ends.
took=$((($(date +%s%N -r "$GUI_STATE/exit.$pid") - closed) / 1000000))
echo "ended $took ms after the window was closed"
((took <= 2000)) || fail "the program ended $took ms after its window was closed, more than 2 s"

check_paths()
{
    local fmt bundle now states=""
    for fmt in VST3 CLAP LV2; do
        bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
        now="$(disk_tree_sig "$bundle")"
        if [[ "$now" == "${old[$fmt]}" ]]; then
            states+="$fmt old "
        elif e2e_bundle_matches_archive "$fmt" "$archives" >/dev/null; then
            states+="$fmt new "
        else
            fail "$1: $bundle is neither the old bundle nor the new one"
        fi
        [[ -z "$(disk_leftovers "$GUI_HOME/${folder_of[$fmt]}")" ]] \
            || fail "$1: left in ${folder_of[$fmt]}: $(disk_leftovers "$GUI_HOME/${folder_of[$fmt]}")"
    done
    echo "$1: $states"
}
check_paths "after the close"
[[ "$(check_paths again)" == *old* ]] || fail "every format was done before the close: nothing was cut"
before="$(for fmt in VST3 CLAP LV2; do disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}"; done)"
win="$(e2e_launch "$EXE")"
pid="$(gui_last_pid)"
kill "$pid"
gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
after="$(for fmt in VST3 CLAP LV2; do disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}"; done)"
[[ "$after" == "$before" ]] || fail "the next start changed the folders"
check_paths "after the next start"
echo "e2e long run: ok"
