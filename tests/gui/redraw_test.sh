#!/usr/bin/env bash
# The window redraws whenever the window manager changes it, with no input
# at all to wake the program: full screen on and off, again and again, each
# time just after an install while its result card fades, with the pointer
# still. Each
# time the whole new frame must show: the view's top bar where the new size
# puts it, and the window background beside the square in full screen.
# Usage: redraw_test.sh /path/to/ot_installer
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"

exe="$1"
rounds=8
gui_fresh_home
gui_start_openbox

xdotool mousemove 1270 1010
wid="$(gui_start "$exe")"
read -r w0 h0 <<< "$(screen_size "$wid" | tr x ' ')"

wm_state() { xprop -id "$wid" _NET_WM_STATE; }

# SELECT ALL, then INSTALL (in tenths of units of the square view); the
# result card then fades for three seconds, drawing all the while.
install_all()
{
    local X Y origin
    origin="$(screen_origin "$wid")" || fail "the window is gone"
    read -r X Y <<< "$origin"
    rm -rf "$GUI_HOME/.clap/Pellum.clap"
    xdotool mousemove $((X + w0 * 880 / 1000)) $((Y + h0 * 245 / 1000)) click 1
    sleep 0.2
    xdotool mousemove $((X + w0 * 910 / 1000)) $((Y + h0 * 785 / 1000)) click 1
    common_until 20 test -f "$GUI_HOME/.clap/Pellum.clap" || fail "round $round: INSTALL installed nothing"
    xdotool mousemove 1270 1010
    sleep 0.2
}

# Waits for the window manager's size to hold, then for the frame drawn at
# that size. Arguments: the points (x y RRGGBB ...) the frame must show.
expect_frame()
{
    local what="$1" size
    shift
    for _ in $(seq 200); do
        size="$(screen_size "$wid")"
        sleep 0.1
        [[ "$(screen_size "$wid")" == "$size" ]] && break
    done
    common_until 15 screen_window_looks "$wid" "$@" || fail "round $round, $what ($size): frame not redrawn, $SCREEN_MISS"
}

done_rounds=0
for round in $(seq "$rounds"); do
    install_all
    wmctrl -i -r "$wid" -b add,fullscreen
    common_until 20 eval '[[ "$(wm_state)" == *FULLSCREEN* ]]' || fail "round $round: not full screen"
    read -r w h <<< "$(screen_size "$wid" | tr x ' ')"
    side=$((w < h ? w : h)) ox=$(((w - side) / 2)) oy=$(((h - side) / 2))
    ((w != h)) || fail "round $round: the full screen is square (${w}x$h)"
    # Top bar at the middle of the square; background halfway into the margin.
    expect_frame "full screen" $((ox + side / 2)) $((oy + 2)) 0094d8 \
        $((w - 1 - ox / 2)) $((h / 2)) 323e44 $((ox / 2)) $((h / 2)) 323e44

    wmctrl -i -r "$wid" -b remove,fullscreen
    common_until 20 eval '[[ "$(wm_state)" != *FULLSCREEN* ]]' || fail "round $round: still full screen"
    common_until 20 eval '[[ "$(screen_size "$wid")" == "${w0}x$h0" ]]' || fail "round $round: back at $(screen_size "$wid"), want ${w0}x$h0"
    # Top bar across the whole width, right to the corners.
    expect_frame "restored" 2 2 0094d8 $((w0 - 3)) 2 0094d8 $((w0 / 2)) $((h0 / 2)) 111111
    done_rounds=$((done_rounds + 1))
done

((done_rounds == rounds)) || fail "ran $done_rounds rounds of $rounds"
echo "redraw test: $done_rounds rounds of full screen and back, each frame redrawn"
