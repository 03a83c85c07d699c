#!/usr/bin/env bash
# Installs through the window, as a user does (SELECT ALL, INSTALL), and
# prints per archive set, in one run, each repetition in turn:
#   - the time from the click to the last bundle in place (every bundle at
#     its path and no staging folder of ours left, watched on the disk, with
#     nothing else asking the window anything), against the engine alone on
#     the same archives into the same file system (ot_bench_install, its own
#     timing of the run), and against "unzip -o" + "sync" of them;
#   - in a second run through the window, pinged by a window manager every
#     20 ms: the time from the click to the card, the longest time a ping
#     waited for its answer, and the installer's peak memory over its idle.
#
#   bench/window_run_bench.sh [repetitions] [name=installer:archive-folder ...]
#       (default 3, and this build's installer with its own archives)
#   OT_BENCH_DIR=/mnt/image bench/window_run_bench.sh ...   (HOMEs there; /tmp by default)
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
spread() { LC_ALL=C sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# A fresh HOME in OT_BENCH_DIR (the file system under test), when given.
bench_home()
{
    e2e_home
    if [[ -n "${OT_BENCH_DIR:-}" ]]; then
        rm -rf "$GUI_HOME"
        GUI_HOME="$(mktemp -d "$OT_BENCH_DIR/ot-window-bench.XXXXXX")"
        SETTINGS="$GUI_HOME/Music/Orvane Tessik/PluginManagerSettings.txt"
        mkdir -p "$(dirname "$SETTINGS")"
    fi
}

# Clicks where the pointer is (through XTEST, from a client already
# connected, so that no program start is timed) and prints the milliseconds
# from the press until every bundle is at its path and no staging folder of
# ours is left beside it, polled every 2 ms.
click_to_in_place_ms()
{
    local args=() fmt
    for fmt in VST3 CLAP LV2; do args+=("$GUI_HOME/${folder_of[$fmt]}" "${bundle_of[$fmt]}"); done
    /usr/bin/python3 - "${args[@]}" <<'PY'
import os, sys, time
from Xlib import X, display
from Xlib.ext import xtest
pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
def done():
    for folder, bundle in pairs:
        if not os.path.lexists(os.path.join(folder, bundle)):
            return False
        if any(n.startswith("." + bundle + ".staging-") for n in os.listdir(folder)):
            return False
    return True
d = display.Display()
start = time.monotonic_ns()
xtest.fake_input(d, X.ButtonPress, 1)
xtest.fake_input(d, X.ButtonRelease, 1)
d.sync()
while not done():
    if time.monotonic_ns() - start > 600e9:
        sys.exit("not in place after 10 minutes")
    time.sleep(0.002)
print((time.monotonic_ns() - start) // 1000000)
PY
}

# One install through the window, timed on the disk (places).
window_run()
{
    bench_home
    win="$(e2e_launch "$EXE")"
    pid="$(gui_last_pid)"
    e2e_press "$win" SELECT_ALL
    e2e_point "$win" $(e2e_centre INSTALL)
    sync
    places+=("$(click_to_in_place_ms)")
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || true
    rm -rf "$GUI_HOME"
}

# One install of the same archives by the engine alone (engines).
engine_run()
{
    bench_home
    sync
    read -r _ _ seconds ok <<< "$("$build/ot_bench_install" --engine "$GUI_HOME" "$archives")"
    [[ "$ok" == 1 ]] || echo "$name: the engine's install failed" >&2
    engines+=("$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 }')")
    rm -rf "$GUI_HOME"
}

printf '%-22s %12s %10s %13s %8s %8s %10s %16s %14s\n' "set" "in place ms" "engine ms" "unzip+sync ms" "vs eng" "vs unzip" \
    "card ms" "longest ping ms" "peak over idle"
for entry in "${sets[@]}"; do
    name="${entry%%=*}"
    rest_of="${entry#*=}"
    EXE="${rest_of%%:*}"
    archives="${rest_of#*:}"
    places=() engines=() unzips=() runs=() waits=() growths=() over_engine=() over_unzip=()
    for ((rep = 0; rep < reps; rep++)); do
        # Through the window and the engine alone, each first in turn.
        if ((rep % 2 == 0)); then
            window_run
            engine_run
        else
            engine_run
            window_run
        fi

        # unzip + sync.
        bench_home
        sync
        started=$(date +%s%N)
        for fmt in VST3 CLAP LV2; do
            unzip -o -q "$archives/${ext_of[$fmt]}.zip" -d "$GUI_HOME/${folder_of[$fmt]}"
        done
        sync
        unzips+=("$(ms_since "$started")")
        rm -rf "$GUI_HOME"
        over_engine+=("$(awk -v a="${places[-1]}" -v b="${engines[-1]}" 'BEGIN { printf "%.3f", a / b }')")
        over_unzip+=("$(awk -v a="${places[-1]}" -v b="${unzips[-1]}" 'BEGIN { printf "%.3f", a / b }')")

        # Pinged every 20 ms, to the card.
        bench_home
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
        rm -rf "$GUI_HOME"
    done
    printf '%-22s %12s %10s %13s %8s %8s %10s %16s %11s KB\n' "$name" \
        "$(printf '%s\n' "${places[@]}" | median)" "$(printf '%s\n' "${engines[@]}" | median)" \
        "$(printf '%s\n' "${unzips[@]}" | median)" "$(printf '%s\n' "${over_engine[@]}" | median)" \
        "$(printf '%s\n' "${over_unzip[@]}" | median)" "$(printf '%s\n' "${runs[@]}" | median)" \
        "$(printf '%s\n' "${waits[@]}" | LC_ALL=C sort -n | tail -1)" "$(printf '%s\n' "${growths[@]}" | LC_ALL=C sort -n | tail -1)"
    echo "  spread: in place $(printf '%s\n' "${places[@]}" | spread) ms, engine $(printf '%s\n' "${engines[@]}" | spread) ms," \
        "window/engine $(printf '%s\n' "${over_engine[@]}" | spread), load $(cut -d' ' -f1 /proc/loadavg)"
done
