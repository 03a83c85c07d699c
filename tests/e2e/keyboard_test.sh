#!/usr/bin/env bash
# The whole program from the keyboard alone, under openbox, every key sent
# through XTEST with the pointer parked outside the window: the focus starts
# on the first row; Space selects VST3 and LV2, Return on INSTALL installs
# them (green card, bundles equal to the archives byte for byte), Shift+Return
# uninstalls; Return opens each panel, Tab stays inside it, Escape closes it
# and gives the focus back to its opener; Tab and Shift+Tab during a run move
# nothing. The focus ring (#0094D8 just
# outside the focused hit area) follows the keys and goes at a pointer click.
# Usage: keyboard_test.sh /path/to/ot_installer <folder holding vst3.zip clap.zip lv2.zip>
EXE="$1"
archives="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"
command -v unzip >/dev/null || skip "unzip is not installed"
command -v openbox >/dev/null || skip "openbox is not installed"

controls=(VST3 CLAP LV2 SELECT_ALL INSTALL EULA MANUAL WEBSITE SUPPORT)

e2e_home
shot="$GUI_HOME/shot.png"
gui_start_openbox
xdotool mousemove 1270 1010
win="$(gui_start "$EXE")"

# A key, and the program done with it (the frame it draws is waited for by
# each check).
key() { xdotool key "$@"; screen_sync_input "$win"; }

# The ring lies in the unit (6 pixels) around a hit area: probe 3 pixels
# left of its left edge and above its top edge, at the middle. Two probes a
# control, in the order of controls.
ring_probes=()
for name in "${controls[@]}"; do
    read -r x y w h <<< "$(e2e_area "$name")"
    ring_probes+=($((x - 3)) $((y + h / 2)) 0094d8 $((x + w / 2)) $((y - 3)) 0094d8)
done

# The names of the controls that show a ring, in one line: every probe read
# off one screenshot in one pass.
rings()
{
    local i shown="" hits
    e2e_snap "$win" "$shot"
    mapfile -t hits < <(screen_each_looks "$shot" "${ring_probes[@]}")
    ((${#hits[@]} == 2 * ${#controls[@]})) || fail "cannot read the ring probes off $shot"
    for i in "${!controls[@]}"; do
        [[ "${hits[2 * i]}" == 1 && "${hits[2 * i + 1]}" == 1 ]] && shown+="${controls[i]} "
    done
    echo "${shown% }"
}

expect_ring()
{
    local got
    for _ in $(seq 60); do
        got="$(rings)"
        [[ "$got" == "$1" ]] && return 0
        sleep 0.1
    done
    fail "$2: ring on '$got', want '$1'"
}

# Waits up to 15 s for a check on a fresh snapshot to hold.
shows() { common_until 15 eval "e2e_snap \"\$win\" \"\$shot\"; $1"; }
selected() { e2e_row_selected "$shot" "$1"; }

# The window has the keyboard: the desktop gave it the focus when it opened.
focused="$(xdotool getwindowfocus)"
[[ "$focused" == "$win" ]] || fail "the focus is on window $focused, not on the installer's $win"

expect_ring "" "at start, before any key"

# Space presses the focused control: the first row.
key space
shows 'selected VST3' || fail "Space at start did not select the VST3 row"
expect_ring "VST3" "after Space at start"

# Tab walks the view in reading order, and round; Shift+Tab walks back.
previous=VST3
walked=0
for name in CLAP LV2 SELECT_ALL INSTALL EULA MANUAL WEBSITE SUPPORT VST3; do
    key Tab
    expect_ring "$name" "Tab from $previous"
    previous="$name"
    walked=$((walked + 1))
done
((walked == ${#controls[@]})) || fail "walked $walked controls"
for name in SUPPORT WEBSITE; do
    key shift+Tab
    expect_ring "$name" "Shift+Tab"
done
key Tab
key Tab
expect_ring "VST3" "Tab from SUPPORT wraps round"
echo "focus: Tab and Shift+Tab walk all ${#controls[@]} controls in reading order"

# VST3 is selected; select LV2 too, then Return on INSTALL.
key Tab
key Tab
key space
key Tab
key Tab
expect_ring "INSTALL" "before the install"
shows 'selected VST3 && selected LV2 && ! selected CLAP' || fail "want VST3 and LV2 selected before INSTALL"
key Return
card="$(e2e_await_card "$win")"
[[ "$card" == green ]] || fail "Return on INSTALL: $card card, want green"

for fmt in VST3 LV2; do
    files="$(e2e_bundle_matches_archive "$fmt" "$archives")" || exit 1
    echo "keyboard install: $fmt equal to its archive ($files files)"
done
[[ ! -e "$GUI_HOME/${folder_of[CLAP]}/${bundle_of[CLAP]}" ]] || fail "CLAP was installed, but not selected"

# Shift+Return on INSTALL uninstalls: select VST3 alone and go back.
e2e_wait_card_gone "$win"
for _ in 1 2 3 4; do key shift+Tab; done
expect_ring "VST3" "four Shift+Tab from INSTALL"
key space
for _ in 1 2 3 4; do key Tab; done
expect_ring "INSTALL" "four Tab from VST3"
key shift+Return
for _ in $(seq 200); do
    [[ ! -e "$GUI_HOME/${folder_of[VST3]}/${bundle_of[VST3]}" ]] && break
    sleep 0.1
done
[[ ! -e "$GUI_HOME/${folder_of[VST3]}/${bundle_of[VST3]}" ]] || fail "Shift+Return on INSTALL left the VST3 bundle"
[[ -e "$GUI_HOME/${folder_of[LV2]}/${bundle_of[LV2]}" ]] || fail "Shift+Return removed LV2, which was not selected"
echo "keyboard uninstall: Shift+Return removed VST3 alone"
e2e_wait_card_gone "$win"

# During a run Tab and Shift+Tab do nothing, as every other key: another
# process holds the VST3 folder's lock, so the run waits there, and the
# keys sent meanwhile leave the focus on INSTALL.
for _ in 1 2 3 4; do key shift+Tab; done
key space
for _ in 1 2 3 4; do key Tab; done
expect_ring "INSTALL" "before the held run"
released="$GUI_HOME/lock.released"
flock "$GUI_HOME/${folder_of[VST3]}" sh -c "until [ -e '$released' ]; do sleep 0.05; done" &
holder=$!
common_until 10 sh -c "! flock -n '$GUI_HOME/${folder_of[VST3]}' true" || fail "the lock holder did not take the lock"
key Return
for k in Tab Tab shift+Tab Tab Tab; do key "$k"; done
e2e_snap "$win" "$shot"
[[ "$(e2e_card_colour "$shot")" == none ]] || fail "the held run had ended before the keys were sent"
touch "$released"
wait "$holder"
# Green, or amber when the keys took longer than the run's lock wait.
card="$(e2e_await_card "$win")"
[[ "$card" != none ]] || fail "the held run showed no card"
e2e_wait_card_gone "$win"
expect_ring "INSTALL" "after Tab and Shift+Tab during the run"
echo "keys during a run: Tab and Shift+Tab left the focus on INSTALL"

# The panels: Return on EULA opens the licence with the focus on its close
# control; Tab stays on the page; Escape closes it.
view_shown()
{
    e2e_snap "$win" "$shot"
    screen_looks "$shot" 300 165 aaa6a6 && screen_looks "$shot" 28 471 5e5c5c
}
close_ring() { e2e_snap "$win" "$shot"; screen_looks "$shot" 525 33 0094d8 && screen_looks "$shot" 552 6 0094d8; }

key Tab
expect_ring "EULA" "Tab from INSTALL"
key Return
shows '! view_shown' || fail "Return on EULA did not open the licence page"
shows 'close_ring' || fail "the licence page's close control has no ring"
title="$(screen_ocr "$shot" 20 10 320 34)"
[[ "$(e2e_squash "$title")" == licenseagreement ]] || fail "licence page title reads '$title'"
key Tab
shows '! close_ring' || fail "Tab on the licence page left the ring on the close control"
key Tab
shows 'close_ring' || fail "two Tabs on the licence page did not come back to its close control"
key Escape
shows 'view_shown' || fail "Escape did not close the licence page"
expect_ring "EULA" "after Escape on the licence page"
echo "licence page: opened by Return, Tab kept on it, closed by Escape, focus back on EULA"

for _ in 1 2 3; do key Tab; done
key space
shows '! view_shown' || fail "Space on SUPPORT did not open the support page"
shows 'close_ring' || fail "the support page's close control has no ring"
heading="$(screen_ocr "$shot" 56 56 200 32)"
[[ "$(e2e_squash "$heading")" == discord ]] || fail "support page first heading reads '$heading'"
for _ in 1 2; do
    key Tab
    shows '! close_ring' || fail "Tab on the support page left the ring on the close control"
done
key Tab
shows 'close_ring' || fail "three Tabs on the support page did not come back to its close control"
key Escape
shows 'view_shown' || fail "Escape did not close the support page"
expect_ring "SUPPORT" "after Escape on the support page"
echo "support page: opened by Space, Tab kept on it, closed by Escape, focus back on SUPPORT"

# A pointer click on the background takes the ring away; the next Tab
# brings it back.
e2e_click "$win" 450 380
xdotool mousemove 1270 1010
screen_sync_input "$win"
expect_ring "" "after a pointer click"
key Tab
expect_ring "VST3" "Tab after the click"
echo "focus ring: gone at a pointer click, back at the next Tab"

echo "e2e keyboard: ok"
