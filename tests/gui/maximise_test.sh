#!/usr/bin/env bash
# The window under openbox, driven through the frame's own buttons: the size
# hints (limits and 1:1 aspect) reach the window manager and stay after a
# move, a resize and an idle spell; maximised, the view is drawn in the
# largest centred square with every hit area inside the client area and
# answering the pointer, and an install works from there; restored, the
# window is square at its old size again. Full screen likewise.
# Usage: maximise_test.sh /path/to/ot_installer
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"
source "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"

exe="$1"
gui_fresh_home
gui_start_openbox

xdotool mousemove 1270 1010
wid="$(gui_start "$exe")"
shot="$GUI_HOME/shot.png"

# The hints as the window manager reads them.
expect_hints()
{
    local hints
    hints="$(xprop -id "$wid" WM_NORMAL_HINTS)"
    for line in "program specified minimum size: 128 by 128" "program specified maximum size: 32768 by 32768" \
        "program specified minimum aspect ratio: 1/1" "program specified maximum aspect ratio: 1/1"; do
        grep -qF "$line" <<< "$hints" || fail "$1: WM_NORMAL_HINTS lack '$line': $hints"
    done
}

wm_state() { xprop -id "$wid" _NET_WM_STATE; }

# Screen centre of the frame's maximise button. openbox's title bar holds
# its buttons as small square windows; iconify, maximise and close stand at
# its right end, so maximise is the second from the right.
maximise_button()
{
    local frame
    frame="$(xwininfo -id "$wid" -tree | awk '/Parent window id/ {print $4}')"
    xwininfo -id "$frame" -tree | awk '/\(has no name\)/ {
            split($(NF - 1), g, /[x+]/); split($NF, a, /\+/)
            if (g[1] == g[2] && g[1] < 20 && g[3] > 0 && g[4] > 0) print a[2] + int(g[1] / 2), a[3] + int(g[2] / 2)
        }' | sort -n | tail -2 | head -1
}

click_maximise_button()
{
    local x y
    read -r x y <<< "$(maximise_button)"
    [[ -n "$x" ]] || fail "no maximise button in the frame"
    xdotool mousemove "$x" "$y" click 1
}

# Waits until the client area holds one size for a moment, and prints it.
settled_size()
{
    local last="" now held=0
    for _ in $(seq 60); do
        now="$(screen_size "$wid")"
        if [[ "$now" == "$last" ]]; then
            held=$((held + 1))
            ((held >= 3)) && { echo "$now"; return 0; }
        else
            held=0
        fi
        last="$now"
        sleep 0.1
    done
    echo "$now"
}

expect_hints "first map"

before="$(screen_origin "$wid")"
xdotool windowmove "$wid" 60 60
common_until 20 eval '[[ "$(screen_origin "$wid")" != "$before" ]]' || fail "the window did not move"
screen_sync_input "$wid" 2
expect_hints "after a move"

xdotool windowsize "$wid" 700 700
size="$(screen_wait_square "$wid")" || fail "oblong after a resize: $size"
[[ "$size" == 700x700 ]] || fail "resized to $size, want 700x700"
expect_hints "after a resize"

# The framework drops its back buffer after a few idle seconds and sets the
# bounds again before the next paint: an idle spell is what this step is
# about, so it is a time.
sleep 3.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 100)) $((Y + 470))
screen_sync_input "$wid" 2
xdotool mousemove 1270 1010
screen_sync_input "$wid" 2
expect_hints "after an idle spell and a repaint"

# ---- Maximised --------------------------------------------------------------
click_maximise_button
for _ in $(seq 200); do
    [[ "$(wm_state)" == *MAXIMIZED_VERT* && "$(screen_size "$wid")" != 700x700 ]] && break
    sleep 0.1
done
[[ "$(wm_state)" == *MAXIMIZED_VERT*MAXIMIZED_HORZ* || "$(wm_state)" == *MAXIMIZED_HORZ*MAXIMIZED_VERT* ]] ||
    fail "not maximised: $(wm_state)"
size="$(settled_size)"
w="${size%x*}" h="${size#*x}"
((w > 700 || h > 700)) || fail "maximised client area is $size"
expect_hints "maximised"
echo "maximised: client area $size"

eval "$(xdotool getwindowgeometry --shell "$wid")"
side=$((w < h ? w : h))
ox=$(((w - side) / 2)) oy=$(((h - side) / 2))
# A place in the view, given in tenths of units, as client-area pixels.
px() { echo $((ox + side * $1 / 1000)); }
py() { echo $((oy + side * $1 / 1000)); }
at() { xdotool mousemove $((X + $(px "$1"))) $((Y + $(py "$2"))); screen_sync_input "$wid" 2; }
snap() { screen_shot "$wid" "$shot"; }
probe() { screen_expect_pixel "$shot" "$(px "$1")" "$(py "$2")" "$3" "$4"; }

# After a new size the frame is drawn in pieces: wait for the whole of it.
settled_frame()
{
    common_until 20 screen_window_looks "$wid" "$(px 500)" "$(py 5)" 0094d8 "$(px 867)" "$(py 785)" 5e5c5c \
        $((w - 1 - ox / 2)) $((h / 2)) 323e44 || true
    snap
}

xdotool mousemove 1270 1010
settled_frame
probe 500 5 0094d8 "top bar"
probe 500 200 111111 "view background"
probe 867 785 5e5c5c "INSTALL tile"
probe 985 985 5e5c5c "grip dot"
if ((ox > 0)); then
    screen_expect_pixel "$shot" $((ox / 2)) $((h / 2)) 323e44 "window background left of the square"
    screen_expect_pixel "$shot" $((w - 1 - ox / 2)) $((h / 2)) 323e44 "window background right of the square"
fi
version="$(screen_ocr "$shot" "$(px 40)" "$(py 895)" $((side * 92 / 100)) $((side * 4 / 100)))"
[[ "$(tr -cd '0-9.' <<< "$version")" == "1.0.5" ]] || fail "version label reads '$version'"

gui_expect_view_answers "$wid" "$ox" "$oy" "$side" "$w" "$h"
echo "maximised: nine hit areas answer, and the install ran"

# ---- Restored -----------------------------------------------------------------
click_maximise_button
for _ in $(seq 200); do
    [[ "$(wm_state)" != *MAXIMIZED* ]] && break
    sleep 0.1
done
[[ "$(wm_state)" != *MAXIMIZED* ]] || fail "still maximised: $(wm_state)"
size="$(settled_size)"
[[ "$size" == 700x700 ]] || fail "restored to $size, want the old 700x700"
expect_hints "restored"

# ---- Full screen, asked of the window manager, and back -------------------------
wmctrl -i -r "$wid" -b add,fullscreen
for _ in $(seq 200); do
    [[ "$(wm_state)" == *FULLSCREEN* && "$(screen_size "$wid")" != 700x700 ]] && break
    sleep 0.1
done
size="$(settled_size)"
w="${size%x*}" h="${size#*x}"
[[ "$(wm_state)" == *FULLSCREEN* && "$w" != "$h" ]] || fail "full screen: $(wm_state), $size"
side=$((w < h ? w : h))
ox=$(((w - side) / 2)) oy=$(((h - side) / 2))
xdotool mousemove 1270 1010
settled_frame
probe 500 5 0094d8 "top bar, full screen"
probe 867 785 5e5c5c "INSTALL tile, full screen"
screen_expect_pixel "$shot" $((w - 1 - ox / 2)) $((h / 2)) 323e44 "window background beside the square, full screen"
echo "full screen: client area $size, square $side at ($ox, $oy)"

wmctrl -i -r "$wid" -b remove,fullscreen
for _ in $(seq 200); do
    [[ "$(wm_state)" != *FULLSCREEN* ]] && break
    sleep 0.1
done
size="$(settled_size)"
[[ "$size" == 700x700 ]] || fail "back from full screen at $size, want the old 700x700"

echo "maximise test: ok"
