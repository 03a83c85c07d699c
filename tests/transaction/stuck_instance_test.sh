#!/usr/bin/env bash
# Another instance that holds the format folders and does not let go (a
# stopped process, SIGSTOP, holding each folder's lock): a click on INSTALL
# with all three formats selected must show its card within 10 s, amber,
# with nothing changed on disk; the window must not freeze longer than that.
# Once the other instance is gone, the same click installs (green).
# Usage: stuck_instance_test.sh /path/to/ot_installer
EXE="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

command -v flock >/dev/null || skip "flock is not installed"

# A process that takes the folder's lock as an instance does (flock on the
# folder opened for reading), and keeps it: the shell of its own opens the
# folder, flock(1) locks that open folder, and the shell becomes the sleep
# that holds it. Lighter to start than an interpreter.
hold_lock()
{
    (
        exec 9<"$1" || exit 1
        flock -x 9 || exit 1
        : >"$2"
        exec sleep 600
    ) &
}
e2e_home
shot="$GUI_HOME/shot.png"
declare -A before=()
holders=()
for fmt in VST3 CLAP LV2; do
    folder="$GUI_HOME/${folder_of[$fmt]}"
    mkdir -p "$folder"
    disk_make_old_bundle "$folder" "$fmt"
    before[$fmt]="$(disk_tree_sig "$folder")"
    hold_lock "$folder" "$GUI_HOME/held.$fmt"
    holders+=($!)
    undo+=("kill -CONT $! ; kill $!")
done
for fmt in VST3 CLAP LV2; do
    common_until 5 test -e "$GUI_HOME/held.$fmt" || fail "no lock taken on the $fmt folder"
    rm "$GUI_HOME/held.$fmt"
done
for pid in "${holders[@]}"; do
    kill -STOP "$pid" || fail "no lock holder $pid"
done

win="$(e2e_launch "$EXE")"
e2e_select_only "$win" VST3 CLAP LV2
e2e_wait_card_gone "$win"
start="$(date +%s%N)"
e2e_press "$win" INSTALL
colour=none
while (($(date +%s%N) - start < 10000000000)); do
    e2e_snap "$win" "$shot"
    colour="$(e2e_card_colour "$shot")"
    [[ "$colour" != none ]] && break
    sleep 0.1
done
took_ms=$((($(date +%s%N) - start) / 1000000))
[[ "$colour" == amber ]] || fail "card after ${took_ms} ms: $colour, want amber within 10 s"
echo "held by a stopped instance: amber card after ${took_ms} ms"

for fmt in VST3 CLAP LV2; do
    folder="$GUI_HOME/${folder_of[$fmt]}"
    [[ "$(disk_tree_sig "$folder")" == "${before[$fmt]}" ]] || fail "$fmt folder changed while another instance held it"
done

for pid in "${holders[@]}"; do
    kill -CONT "$pid"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
e2e_select_only "$win" VST3 CLAP LV2
card="$(e2e_run_install "$win")"
[[ "$card" == green ]] || fail "once the other instance is gone: $card card, want green"
echo "once the other instance is gone: green card"
