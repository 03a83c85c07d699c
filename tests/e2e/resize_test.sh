#!/usr/bin/env bash
# Resizing under a real window manager: the user drags the bottom-right
# corner of openbox's frame by 200 pixels; the window ends square at about
# 800 pixels, the picture is laid out again in the new unit, and the hit
# areas moved with it (the INSTALL tile answers where it is now drawn).
# Usage: resize_test.sh /path/to/ot_installer
EXE="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

e2e_home
shot="$GUI_HOME/shot.png"

gui_start_openbox
win="$(e2e_launch "$EXE")"

[[ "$(screen_size "$win")" == 600x600 ]] || fail "window starts at $(screen_size "$win")"

# Somewhere with room below and to the right for the drag.
xdotool windowmove --sync "$win" 40 40 >/dev/null 2>&1 || true

frame="$(xwininfo -id "$win" -tree | awk '/Parent window id/ {print $4}')"
eval "$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {print "fx=" $4} /Absolute upper-left Y/ {print "fy=" $4}
                                       /^  Width:/ {print "fw=" $2} /^  Height:/ {print "fh=" $2}')"
((fw > 600 && fh > 600)) || fail "openbox did not frame the window (parent $frame is ${fw}x${fh})"

# The drag: press on the frame's last pixel, move in steps, release.
cx=$((fx + fw - 1)) cy=$((fy + fh - 1))
xdotool mousemove "$cx" "$cy"
sleep 0.3
undo+=("xdotool mouseup 1")
xdotool mousedown 1
sleep 0.2
for step in $(seq 1 10); do
    xdotool mousemove $((cx + 20 * step)) $((cy + 20 * step))
    sleep 0.1
done
xdotool mouseup 1

size="$(screen_wait_square "$win" 600x600)" || fail "window oblong after the drag: $size"
side="${size%x*}"
((side >= 780 && side <= 820)) || fail "after a 200-pixel drag the window is $size, want about 800x800"
echo "drag: window now $size"

# The picture in the new unit u = side / 100.
e2e_rest "$win"
e2e_snap "$win" "$shot"
u100="$side"                     # 100 u, in pixels
at() { echo $(($1 * u100 / 100)); } # units (whole) to pixels
screen_looks "$shot" 1 1 0094d8 || fail "top bar missing at the left"
screen_looks "$shot" $((side - 2)) 1 0094d8 || fail "top bar does not reach the right edge at $side"
screen_looks "$shot" "$(at 50)" "$(at 3)" 111111 || fail "background below the top bar"
install_x="$(at 86)"
# INSTALL (86u, 73.5u, 10u, 10u): idle fill inside, background just left of it.
screen_looks "$shot" $((install_x + 4)) $((side * 785 / 1000)) 5e5c5c || fail "no INSTALL tile at x $install_x"
screen_looks "$shot" $((install_x - 4)) $((side * 785 / 1000)) 111111 || fail "INSTALL tile starts left of x $install_x"
screen_looks "$shot" $((side - 4 * side / 100 - 4)) $((side * 785 / 1000)) 5e5c5c || fail "INSTALL tile does not end 4u from the right"
screen_looks "$shot" $((side - 4 * side / 100 + 4)) $((side * 785 / 1000)) 111111 || fail "INSTALL tile reaches past 4u from the right"
# Format rows: CLAP (51u, 30u, 45u, 10u) is grey at its right end.
screen_looks "$shot" $((side * 94 / 100)) $((side * 31 / 100)) 474545 || fail "CLAP row not at its new place"
screen_looks "$shot" "$(at 50)" "$(at 31)" 111111 || fail "gap between the rows not at 50u"

# The hit area moved too: the program's INSTALL area at this size lies on
# the tile drawn there, and hovering its centre lights the tile and writes
# its hint in the hint line, also where the program now puts it.
install_area="$(e2e_area INSTALL "$side")"
read -r ix iy iw ih <<< "$install_area"
screen_looks "$shot" $((ix + 4)) $((iy + ih / 2)) 5e5c5c && screen_looks "$shot" $((ix - 4)) $((iy + ih / 2)) 111111 ||
    fail "the INSTALL area ($ix $iy $iw $ih) is not where its tile is drawn"
e2e_point "$win" $((ix + iw / 2)) $((iy + ih / 2))
e2e_snap "$win" "$shot"
screen_looks "$shot" $((ix + 4)) $((iy + ih / 2)) 848181 || fail "INSTALL tile not lit under the pointer"
hint_area="$(e2e_area label "$side")"
read -r lx ly lw lh <<< "$hint_area"
hint="$(screen_ocr "$shot" "$lx" "$ly" "$lw" $((lh + 1)))"
[[ "$(e2e_squash "$hint")" == "$(e2e_squash "Click to install selected. Shift-click to uninstall selected")" ]] ||
    fail "hint under the pointer at the new INSTALL place reads '$hint'"
echo "layout: top bar full width, INSTALL tile at x $install_x, rows and hint line follow"

echo "e2e resize: ok"
