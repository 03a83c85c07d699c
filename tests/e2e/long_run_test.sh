#!/usr/bin/env bash
# A run long enough to be seen, through the window: an installer built
# around many-file archives, its file opens slowed by strace so that a run
# lasts several seconds on any disk.
#   - All through the run the window answers a ping every 200 ms within 1 s,
#     and draws: 1.2 s into the run INSTALL shows pressed and the picture
#     differs from the one before the click. The bundles then equal the
#     archives byte for byte.
#   - Closed mid-run: the program ends within 2 s of the close, by itself
#     (status 0: no worker was left for the controller to cut off), every
#     bundle path holds the old bundle or the new one (the whole new bundle
#     for an install, none for an uninstall), and the next start changes
#     none of them and leaves nothing of ours beside them. Closed at three
#     moments of a long install (file opens slowed), during a long uninstall
#     (each unlink and sync slowed: a removal in the step would hold it),
#     while another process holds a format folder's lock, and during the
#     sync (each fsync slowed).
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

# Starts the program under strace, the calls named slowed by the given
# microseconds (each of its file opens by 4 ms when none are named), its
# worker's too; only those calls stop in the tracer. Sets win (its window),
# pid (the tracer, which ends with the program) and app (the program).
#   launch_slowed [call:microseconds ...]
launch_slowed()
{
    local delays=("${@:-openat:4000}") traced="" injects="" d
    for d in "${delays[@]}"; do
        traced+="${traced:+,}${d%%:*}"
        injects+=" -e inject=${d%%:*}:delay_exit=${d##*:}"
    done
    {
        echo '#!/bin/sh'
        printf 'exec strace -f --seccomp-bpf -qq -o /dev/null -e trace=%s%s %q\n' "$traced" "$injects" "$EXE"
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
mode=install

# Every bundle path holds its old bundle (as recorded before the run) or the
# new one: the archive's whole bundle for an install, nothing for an
# uninstall.
check_paths()
{
    local fmt bundle now states=""
    for fmt in VST3 CLAP LV2; do
        bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
        now="$(disk_tree_sig "$bundle")"
        if [[ "$now" == "${old[$fmt]}" ]]; then
            states+="$fmt old "
        elif [[ "$mode" == install ]] && e2e_bundle_matches_archive "$fmt" "$archives" >/dev/null; then
            states+="$fmt new "
        elif [[ "$mode" == uninstall && ! -e "$bundle" && ! -L "$bundle" ]]; then
            states+="$fmt new "
        else
            fail "$1: $bundle is neither the old bundle nor the new one"
        fi
    done
    echo "$1: $states"
}

no_leftovers() { [[ -z "$(for fmt in VST3 CLAP LV2; do disk_leftovers "$GUI_HOME/${folder_of[$fmt]}"; done)" ]]; }

# Records every bundle path as it is now, as the old state.
record_old()
{
    local fmt
    for fmt in VST3 CLAP LV2; do old[$fmt]="$(disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}")"; done
}

# Installs all three through the window, unslowed, as a starting point.
install_all()
{
    win="$(e2e_launch "$EXE")"
    pid="$(gui_last_pid)"
    e2e_press "$win" SELECT_ALL
    [[ "$(e2e_run_install "$win")" == green ]] || fail "the set-up install failed"
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
}

# Starts a run of all three formats under the given slow-downs, closes the
# window `moment` seconds after the click and checks the exit, the bundle
# paths and the next start.
#   close_case <label> <install|uninstall> <moment> [call:microseconds ...]
cut=0
close_case()
{
    local label="$1" moment="$3" closed took status before after
    mode="$2"
    shift 3
    record_old
    launch_slowed "$@"
    e2e_select_only "$win" VST3 CLAP LV2
    [[ "$mode" == uninstall ]] && xdotool keydown shift
    e2e_press "$win" INSTALL
    [[ "$mode" == uninstall ]] && xdotool keyup shift
    sleep "$moment"
    e2e_snap "$win" "$shot"
    [[ "$(e2e_card_colour "$shot")" == none ]] || fail "$label: the run had ended before the window was closed"
    "$client" close "$win"
    closed=$(date +%s%N)
    status="$(gui_wait_exit "$pid")" || fail "$label: the program did not end after its window was closed"
    # The wrapper writes the exit record as the program ends.
    took=$((($(date +%s%N -r "$GUI_STATE/exit.$pid") - closed) / 1000000))
    echo "$label: ended $took ms after the window was closed, status $status"
    ((took <= 2000)) || fail "$label: the program ended $took ms after its window was closed, more than 2 s"
    [[ "$status" == 0 ]] || fail "$label: status $status: a step was still going after the close and was cut off"

    check_paths "$label, after the close"
    [[ "$(check_paths again)" == *old* ]] && cut=$((cut + 1))
    before="$(for fmt in VST3 CLAP LV2; do disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"; done)"

    # The next start puts its trash away and leaves the bundles as they are.
    win="$(e2e_launch "$EXE")"
    pid="$(gui_last_pid)"
    common_until 60 no_leftovers || fail "$label: the next start left: $(for fmt in VST3 CLAP LV2; do disk_leftovers "$GUI_HOME/${folder_of[$fmt]}"; done)"
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
    after="$(for fmt in VST3 CLAP LV2; do disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"; done)"
    [[ "$after" == "$before" ]] || fail "$label: the next start changed a bundle"
    check_paths "$label, after the next start" >/dev/null
}

cases=0
for moment in 0.8 1.5 3; do
    for fmt in VST3 CLAP LV2; do
        rm -rf "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
        disk_make_old_bundle "$GUI_HOME/${folder_of[$fmt]}" "$fmt"
    done
    close_case "install closed ${moment} s in" install "$moment"
    cases=$((cases + 1))
done

# Another process holds the VST3 folder's lock for longer than the run's
# lock wait: the run waits there when the window is closed.
holder_done="$GUI_STATE/holder.done"
flock "$GUI_HOME/${folder_of[VST3]}" sh -c "until [ -e '$holder_done' ]; do sleep 0.1; done" &
holder=$!
common_until 10 sh -c "! flock -n '$GUI_HOME/${folder_of[VST3]}' true" || fail "the lock holder did not take the lock"
close_case "closed during a held lock" install 1.5 openat:1000
touch "$holder_done"
wait "$holder"
cases=$((cases + 1))

# Each fsync slowed by 100 ms: with the unpack done in a fraction of a
# second, the first format is in its sync for seconds.
close_case "closed during the sync" install 1.5 fsync:100000
cases=$((cases + 1))

# Each unlink slowed by 5 ms and each fsync by 700 ms: the uninstall's own
# sync holds every step, and removing a bundle of hundreds of files in a
# step would hold the close for seconds.
install_all
close_case "uninstall closed 1 s in" uninstall 1 unlinkat:5000 fsync:700000
cases=$((cases + 1))

((cases == 6)) || fail "ran $cases of 6 closes"
((cut >= 4)) || fail "only $cut of 6 closes cut a run short: the slow-downs did not hold"
echo "e2e long run: ok"
