#!/usr/bin/env bash
# Installs through the window, as a user does (SELECT ALL, INSTALL), while a
# window manager's ping goes to the window every 20 ms, and prints per
# archive set: the time from the click to the card against "unzip -o" +
# "sync" of the same archives into the same file system, the longest time a
# ping waited for its answer, and the installer's peak memory over its idle.
#
#   bench/window_run_bench.sh [repetitions] [name=installer:archive-folder ...]
#       (default 3, and this build's installer with its own archives)
#
# Starts its own Xvfb when no DISPLAY is set. Not a test: it prints figures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
reps="${1:-3}"
shift || true
sets=("$@")
((${#sets[@]})) || sets=("this build=$build/ot_installer:$build/payload/archives")
export OT_PRODUCT_ENV="$build/product.env" OT_INSTALL_TOOL="$build/ot_install_tool"
client="$here/tests/gui/x11_client.py"
source "$here/tests/lib/gui.sh"
source "$here/tests/lib/disk.sh"
source "$here/tests/lib/e2e.sh"

median() { LC_ALL=C sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

printf '%-22s %10s %12s %8s %16s %14s\n' "set" "window ms" "unzip+sync ms" "ratio" "longest ping ms" "peak over idle"
for entry in "${sets[@]}"; do
    name="${entry%%=*}"
    rest_of="${entry#*=}"
    EXE="${rest_of%%:*}"
    archives="${rest_of#*:}"
    runs=() unzips=() waits=() growths=()
    for ((rep = 0; rep < reps; rep++)); do
        e2e_home
        shot="$GUI_HOME/shot.png"
        win="$(e2e_launch "$EXE")"
        pid="$(gui_last_pid)"
        e2e_press "$win" SELECT_ALL
        e2e_rest "$win"
        echo 5 > "/proc/$pid/clear_refs"
        idle_kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
        "$client" pings "$win" 100000 20 > "$GUI_STATE/pings" &
        pinger=$!
        sleep 0.3
        e2e_point "$win" $(e2e_centre INSTALL) 0.1
        started=$(date +%s%N)
        xdotool click 1
        until e2e_snap "$win" "$shot" && [[ "$(e2e_card_colour "$shot")" != none ]]; do
            (($(ms_since "$started") < 600000)) || fail "no card after 10 minutes"
        done
        runs+=("$(ms_since "$started")")
        kill -TERM "$pinger"
        wait "$pinger" || true
        read -r _ sent _ _ _ answered _ waited < "$GUI_STATE/pings"
        ((answered == sent)) || echo "$name: $answered of $sent pings answered" >&2
        waits+=("$waited")
        peak_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")"
        growths+=($((peak_kb - idle_kb)))
        kill "$pid"
        gui_wait_exit "$pid" >/dev/null || true

        rm -rf "$GUI_HOME"/.vst3 "$GUI_HOME"/.clap "$GUI_HOME"/.lv2
        sync
        started=$(date +%s%N)
        for fmt in VST3 CLAP LV2; do
            unzip -o -q "$archives/${ext_of[$fmt]}.zip" -d "$GUI_HOME/${folder_of[$fmt]}"
        done
        sync
        unzips+=("$(ms_since "$started")")
        rm -rf "$GUI_HOME"
    done
    run_ms="$(printf '%s\n' "${runs[@]}" | median)"
    unzip_ms="$(printf '%s\n' "${unzips[@]}" | median)"
    printf '%-22s %10s %12s %8.2f %16s %11s KB\n' "$name" "$run_ms" "$unzip_ms" \
        "$(awk -v a="$run_ms" -v b="$unzip_ms" 'BEGIN { print a / b }')" "$(printf '%s\n' "${waits[@]}" | LC_ALL=C sort -n | tail -1)" \
        "$(printf '%s\n' "${growths[@]}" | LC_ALL=C sort -n | tail -1)"
done
