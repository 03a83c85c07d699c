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
#     moments of a long install (file opens slowed), while another process
#     holds a format folder's lock, during the sync (each fsync slowed),
#     during a long uninstall (each unlink and sync slowed: a removal in the
#     step would hold it), and while the trash collector deletes a bundle's
#     worth of files (each unlink slowed: a deletion that stops only between
#     leftovers would hold it). Each case checks that the close came where
#     it means it to: the run cut short, at the lock, in the sync, between
#     two removals, in the trash.
#   - Closed while the disk holds a sync for seconds (each fsync 4 s): the
#     controller stops waiting for the worker, and the program still ends
#     within 2 s (status 1; its main thread, as the worker's threads go
#     only when the disk lets them), the bundle paths as above.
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
# worker's too; only those calls stop in the tracer, which logs them with
# their times to $GUI_STATE/trace. Sets win (its window), pid (the tracer,
# which ends with the program) and app (the program).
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
        printf 'exec strace -f --seccomp-bpf -qq -ttt -o %q -e trace=%s%s %q\n' "$GUI_STATE/trace" "$traced" "$injects" "$EXE"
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
kept=()

# Every bundle path holds its old bundle (as recorded before the run) or the
# new one: the archive's whole bundle for an install, nothing for an
# uninstall. Sets kept to the formats whose path still holds the old one.
check_paths()
{
    local fmt bundle now states=""
    kept=()
    for fmt in VST3 CLAP LV2; do
        bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
        now="$(disk_tree_sig "$bundle")"
        if [[ "$now" == "${old[$fmt]}" ]]; then
            states+="$fmt old "
            kept+=("$fmt")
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

leftovers() { for fmt in VST3 CLAP LV2; do disk_leftovers "$GUI_HOME/${folder_of[$fmt]}"; done; }
no_leftovers() { [[ -z "$(leftovers)" ]]; }
signatures() { for fmt in VST3 CLAP LV2; do disk_tree_sig "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"; done; }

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

# Closes the window of launch_slowed and checks the end: within 2 s of the
# close, by itself (status 0: no worker left for the controller to cut off).
# With status 1, the controller ends the program without its worker, which
# the disk holds in a call that no signal ends: the process is gone only
# once the disk lets the worker go, as it would be with a real disk, so
# there the program's own end is timed, that of its main thread. Sets
# closed, the close's time in ns.
#   close_window <label> [status]
close_window()
{
    local label="$1" want="${2:-0}" took status ended="$GUI_STATE/main.ended"
    rm -f "$ended"
    # Timed from just before the close is sent.
    closed=$(date +%s%N)
    (
        while [[ "$(sed 's/.*) //' "/proc/$app/stat" 2>/dev/null | cut -c1)" == [RSD] ]]; do sleep 0.02; done
        date +%s%N > "$ended"
    ) &
    "$client" close "$win"
    status="$(gui_wait_exit "$pid")" || fail "$label: the program did not end after its window was closed"
    if [[ "$want" == 0 ]]; then
        # The wrapper writes the exit record as the program ends.
        took=$((($(date +%s%N -r "$GUI_STATE/exit.$pid") - closed) / 1000000))
    else
        wait $!
        took=$((($(cat "$ended") - closed) / 1000000))
        echo "$label: the process was gone $((($(date +%s%N -r "$GUI_STATE/exit.$pid") - closed) / 1000000)) ms after the close"
    fi
    echo "$label: ended $took ms after the window was closed, status $status"
    ((took <= 2000)) || fail "$label: the program ended $took ms after its window was closed, more than 2 s"
    [[ "$status" == 0 || "$want" != 0 ]] || fail "$label: status $status: a step was still going after the close and was cut off"
    [[ "$status" == "$want" ]] || fail "$label: status $status, want $want"
}

# The next start puts its trash away and leaves the bundles as they are.
next_start()
{
    local label="$1" before after
    before="$(signatures)"
    win="$(e2e_launch "$EXE")"
    pid="$(gui_last_pid)"
    common_until 60 no_leftovers || fail "$label: the next start left: $(leftovers)"
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
    after="$(signatures)"
    [[ "$after" == "$before" ]] || fail "$label: the next start changed a bundle"
    check_paths "$label, after the next start" >/dev/null
}

# How many calls of the traced one named the program had started before the
# close, from the trace.
started_before_close()
{
    awk -v call="$1(" -v at="$(awk -v ns="$closed" 'BEGIN { printf "%.6f", ns / 1e9 }')" \
        'index($3, call) == 1 && $2 < at { n++ } END { print n + 0 }' "$GUI_STATE/trace"
}

# Where each case means its close to come, checked after it (kept is set,
# and at_close names the formats whose bundle path held one as the close
# was sent).
cut_short() { ((${#kept[@]} > 0)) || fail "$1: every bundle was new: the run had ended, the slow-down did not hold it"; }
at_the_lock() { ((${#kept[@]} == 3)) || fail "$1: ${kept[*]} kept, want all three: the run was not held at the first lock"; }
in_the_sync()
{
    local synced
    synced="$(started_before_close fsync)"
    [[ "${kept[0]:-}" == VST3 ]] && ((synced > 0)) \
        || fail "$1: $synced fsyncs before the close, VST3 ${kept[0]:-replaced}: the close did not come in the first sync"
}
# The paths that a bundle was at when the close was sent is what tells: on
# a loaded machine the close may take the program a second to handle.
mid_uninstall()
{
    [[ "$at_close" == *LV2* && "$at_close" != *VST3* ]] \
        || fail "$1: bundles at ${at_close:-none} as the close was sent: the close did not come between two removals"
}

# Starts a run of all three formats under the given slow-downs, closes the
# window `moment` seconds after the click (or as soon as the function
# `moment` says yes), checks the exit (status), the bundle paths, where the
# close came (landed, a function above), and the next start.
#   close_case <label> <install|uninstall> <moment> <landed> <status> [call:microseconds ...]
close_case()
{
    local label="$1" moment="$3" landed="$4" status="$5"
    mode="$2"
    shift 5
    record_old
    launch_slowed "$@"
    e2e_select_only "$win" VST3 CLAP LV2
    [[ "$mode" == uninstall ]] && xdotool keydown shift
    e2e_press "$win" INSTALL
    [[ "$mode" == uninstall ]] && xdotool keyup shift
    if [[ "$moment" =~ ^[0-9.]+$ ]]; then
        sleep "$moment"
    else
        common_until 30 "$moment" || fail "$label: $moment never held"
    fi
    e2e_snap "$win" "$shot"
    [[ "$(e2e_card_colour "$shot")" == none ]] || fail "$label: the run had ended before the window was closed"
    at_close="$(for fmt in VST3 CLAP LV2; do [[ -e "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}" ]] && echo -n "$fmt "; done)"
    close_window "$label" "$status"
    check_paths "$label, after the close"
    "$landed" "$label"
    next_start "$label"
}

cases=0
for moment in 0.8 1.5 3; do
    for fmt in VST3 CLAP LV2; do
        rm -rf "$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
        disk_make_old_bundle "$GUI_HOME/${folder_of[$fmt]}" "$fmt"
    done
    close_case "install closed ${moment} s in" install "$moment" cut_short 0
    cases=$((cases + 1))
done

# Another process holds the VST3 folder's lock for longer than the run's
# lock wait: the run waits there when the window is closed.
holder_done="$GUI_STATE/holder.done"
# It also lets go once the test's state folder is gone, however the test
# ends: a holder left behind would keep the test's output open.
flock "$GUI_HOME/${folder_of[VST3]}" sh -c "while [ ! -e '$holder_done' ] && [ -d '$GUI_STATE' ]; do sleep 0.1; done" &
holder=$!
common_until 10 sh -c "! flock -n '$GUI_HOME/${folder_of[VST3]}' true" || fail "the lock holder did not take the lock"
close_case "closed during a held lock" install 1.5 at_the_lock 0 openat:1000
touch "$holder_done"
wait "$holder"
cases=$((cases + 1))

# Each fsync slowed by 300 ms: the first format's files are synced for
# seconds, while its unpack goes on and after it.
close_case "closed during the sync" install 1.5 in_the_sync 0 fsync:300000
cases=$((cases + 1))

# Each fsync held for 4 s, as by a disk that hardly answers: the worker
# cannot leave its fsyncs, and the controller ends the program without it.
# The process is gone once the fsyncs under way end, within the 8 s that
# the test waits.
close_case "closed during a sync that the disk holds" install 1.5 in_the_sync 1 fsync:4000000
grep -q 'the disk did not answer in time' "$GUI_STATE/stderr" \
    || fail "the program held by the disk did not say why it ended without its worker"
cases=$((cases + 1))

# Each unlink slowed by 5 ms and each fsync by 700 ms: the uninstall's own
# sync holds every step for 0.7 s, and removing a bundle of hundreds of
# files in a step would hold the close for seconds. Closed as soon as the
# first bundle has left its path.
first_gone() { [[ ! -e "$GUI_HOME/${folder_of[VST3]}/${bundle_of[VST3]}" ]]; }
install_all
close_case "uninstall closed after its first removal" uninstall first_gone mid_uninstall 0 unlinkat:5000 fsync:700000
cases=$((cases + 1))

# A bundle's worth of files of each format in its trash, and each unlink
# slowed by 20 ms: the trash collector, which the start sets going, is still
# deleting the first of them, for seconds, when the window is closed.
label="closed while the trash is emptied"
mode=install
for fmt in VST3 CLAP LV2; do
    trash="$GUI_HOME/${folder_of[$fmt]}/.${bundle_of[$fmt]}.trash-e2e001"
    mkdir -p "$trash"
    unzip -q "$archives/${ext_of[$fmt]}.zip" -d "$trash"
done
record_old
launch_slowed unlinkat:20000
sleep 1
close_window "$label"
(($(started_before_close unlinkat) > 0)) && [[ -n "$(leftovers)" ]] \
    || fail "$label: the close did not come while the trash was being deleted: $(leftovers | wc -l) trash folders left"
check_paths "$label, after the close"
((${#kept[@]} == 3)) || fail "$label: a bundle changed"
next_start "$label"
cases=$((cases + 1))

((cases == 8)) || fail "ran $cases of 8 closes"
echo "e2e long run: ok"
