#!/usr/bin/env bash
# The window as the desktop meets it.
#   properties  its name in UTF-8, the icon at every size (drawn from the
#               art: same coverage), a ping answered where the window
#               manager hears it, and the launcher's startup completed
#   pings       a window manager's pings, one then 50 quick ones: each
#               answered exactly once, and the program idle afterwards
#   monitors    one screen split into monitors of 1280 and 1920: the window
#               opens centred on the one under the pointer, with and without
#               a window manager
#   small       1024x600 with a 32-pixel dock under openbox: the whole frame
#               inside the work area, and every control answers
#   hostile     _NET_CURRENT_DESKTOP and _NET_WORKAREA set by another client
#               to values out of range: the program starts, placed as
#               without them
# Usage: desktop_test.sh /path/to/ot_installer properties|pings|monitors|small|hostile
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"

exe="$1"
mode="$2"
client="$here/x11_client.py"
art="$here/../../resources/ot_kelto.png"

if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
    echo "SKIP: python3-xlib is missing (scripts/setup.sh installs it)"
    exit 77
fi
gui_fresh_home

# A screen of the given size for this test alone.
own_screen()
{
    [[ -n "${SCREEN_XVFB_PID:-}" ]] && gui_pids+=("$SCREEN_XVFB_PID")
    screen_start_xvfb "$1" || fail "no Xvfb at $1"
    export DISPLAY="$SCREEN_XVFB_DISPLAY"
}

# Starts the program with these environment settings ("NAME=value" ...).
start_with()
{
    {
        echo '#!/bin/sh'
        printf 'exec env'
        printf ' %q' "$@" "$exe"
        echo
    } > "$GUI_STATE/launch"
    chmod +x "$GUI_STATE/launch"
    gui_start "$GUI_STATE/launch"
}

stop_last()
{
    local pid
    pid="$(gui_last_pid)"
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
}

case "$mode" in
properties)
    "$client" startup-listener "$GUI_STATE/startup" &
    gui_pids+=($!)
    common_until 20 grep -q listening "$GUI_STATE/startup" 2>/dev/null || fail "the startup listener did not start"

    id='desktop-test "launcher" \1_TIME42'
    wid="$(start_with "DESKTOP_STARTUP_ID=$id")"

    protocols="$(xprop -id "$wid" WM_PROTOCOLS)"
    [[ "$protocols" == *_NET_WM_PING* ]] || fail "no _NET_WM_PING in $protocols"
    name="$(xprop -id "$wid" _NET_WM_NAME)"
    [[ "$name" == '_NET_WM_NAME(UTF8_STRING) = "ot_installer"' ]] || fail "$name"

    "$client" ping "$wid" --as-wm >/dev/null || fail "the ping was not answered to the root window"

    # The message as the startup-notification format quotes the id.
    want='remove: ID="desktop-test \"launcher\" \\1_TIME42"'
    common_until 20 grep -qxF "$want" "$GUI_STATE/startup" || fail "no '$want' in: $(cat "$GUI_STATE/startup")"
    [[ "$(grep -c '^remove:' "$GUI_STATE/startup")" == 1 ]] || fail "messages: $(cat "$GUI_STATE/startup")"

    # The icon comes after the first frame.
    common_until 20 eval '"$client" icon "$wid" > "$GUI_STATE/icon" 2>/dev/null' || fail "no _NET_WM_ICON"
    sizes="$(awk '{printf "%s ", $1}' "$GUI_STATE/icon")"
    [[ "$sizes" == "16 32 48 64 128 " ]] || fail "icon sizes: $sizes"
    coverage="$(convert "$art" -alpha extract -format '%[fx:mean]' info:)"
    awk -v want="$coverage" '{ d = $2 - want; if (d < -0.03 || d > 0.03) { print "size " $1 ": coverage " $2 ", the art " want; bad = 1 } }
        END { exit bad }' "$GUI_STATE/icon" || fail "the icon is not the art"

    # A message that fills its last 20-byte piece: its closing zero byte
    # comes in a piece of its own, and without it no listener ends it.
    stop_last
    id='desktop-test-twenty-bytes_TIME77777777777777777'
    want="remove: ID=\"$id\""
    ((${#want} == 60)) || fail "the message is ${#want} bytes, want a multiple of 20"
    start_with "DESKTOP_STARTUP_ID=$id" >/dev/null
    common_until 20 grep -qxF "$want" "$GUI_STATE/startup" || fail "no '$want' in: $(cat "$GUI_STATE/startup")"
    [[ "$(grep -c '^remove:' "$GUI_STATE/startup")" == 2 ]] || fail "messages: $(cat "$GUI_STATE/startup")"
    echo "properties: name, ping, startup (49 and 60 bytes), icon ($sizes) ok"
    ;;

pings)
    wid="$(start_with)"
    pid="$(gui_last_pid)"
    for count in 1 50; do
        read -r _ sent _ replies _ answered _ waited <<< "$("$client" pings "$wid" "$count" 5)"
        echo "$count pings: $replies replies, $answered answered, longest wait $waited ms"
        ((sent == count && answered == count)) || fail "$answered of $count pings answered"
        ((replies == count)) || fail "$replies replies to $count pings, want exactly one each"
    done
    # CPU time (user and system) of the program over the next 5 s.
    ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before="$(ticks)"
    sleep 5
    used=$(( ($(ticks) - before) * 1000 / $(getconf CLK_TCK) ))
    echo "CPU time in the 5 s after the pings: $used ms"
    ((used < 300)) || fail "the program used $used ms of CPU in the 5 s after the pings: still answering"
    echo "pings: ok"
    ;;

monitors)
    own_screen 3200x1080
    xrandr --setmonitor ot-left 1280/338x1080/285+0+0 none >/dev/null
    xrandr --setmonitor ot-right 1920/508x1080/285+1280+0 none >/dev/null
    xrandr --listmonitors | grep -q ot-right || fail "xrandr made no monitors: $(xrandr --listmonitors)"

    # pointer x, y | the monitor's left and right edge
    cases=("640 540|0 1280" "2240 540|1280 3200" "5 1075|0 1280" "1280 0|1280 3200" "1279 900|0 1280")
    placed=0
    for wm in none openbox; do
        [[ "$wm" == openbox ]] && gui_start_openbox
        for entry in "${cases[@]}"; do
            IFS='|' read -r pointer edges <<< "$entry"
            read -r x y <<< "$pointer"
            read -r left right <<< "$edges"
            xdotool mousemove "$x" "$y"
            wid="$(gui_start "$exe")"
            # Where it stays, not where it passes: a window manager that
            # honours an older position moves it after the first frame.
            geometry="$(screen_settled_geometry "$wid")" || fail "$wm, pointer at $pointer: the window never settled"
            [[ "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || fail "geometry $geometry"
            w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}" gx="${BASH_REMATCH[3]}"
            [[ "${w}x$h" == 600x600 ]] || fail "$wm, pointer at $pointer: window is ${w}x$h"
            centre=$((gx + w / 2))
            ((centre >= left && centre < right)) \
                || fail "$wm, pointer at $pointer: window at $geometry, centre $centre off the monitor $left..$right"
            # Centred on it: the same room on both sides, within the frame.
            room=$(((gx - left) - (right - gx - w)))
            ((room >= -4 && room <= 4)) || fail "$wm, pointer at $pointer: window at $geometry is not centred"
            # The position the window manager is told is where the frame is.
            gy="${BASH_REMATCH[4]}" fl=0 ft=0
            if [[ "$wm" == openbox ]]; then
                read -r fl _ ft _ <<< "$(xprop -id "$wid" _NET_FRAME_EXTENTS | tr -cs '0-9' ' ')"
            fi
            told="$(xprop -id "$wid" WM_NORMAL_HINTS | sed -n 's/.*user specified location: \(-\?[0-9]*\), \(-\?[0-9]*\).*/\1 \2/p')"
            [[ "$told" == "$((gx - fl)) $((gy - ft))" ]] \
                || fail "$wm, pointer at $pointer: the hints say ${told:-no position}, the frame is at $((gx - fl)) $((gy - ft))"
            placed=$((placed + 1))
            stop_last
        done
    done
    ((placed == 10)) || fail "placed $placed windows, want 10"
    echo "monitors: $placed windows on the monitor under the pointer"
    ;;

small)
    own_screen 1024x600
    gui_start_openbox
    "$client" dock 32 > "$GUI_STATE/dock" &
    gui_pids+=($!)
    common_until 20 eval '[[ "$(xprop -root _NET_WORKAREA)" == *"0, 0, 1024, 568"* ]]' \
        || fail "the dock reserved no strut: $(xprop -root _NET_WORKAREA)"

    xdotool mousemove 500 300
    wid="$(gui_start "$exe")"
    geometry="$(screen_geometry "$wid")"
    [[ "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || fail "geometry $geometry"
    w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}" gx="${BASH_REMATCH[3]}" gy="${BASH_REMATCH[4]}"
    read -r fl fr ft fb <<< "$(xprop -id "$wid" _NET_FRAME_EXTENTS | tr -cs '0-9' ' ')"
    [[ -n "$fb" ]] || fail "openbox gave no frame extents"
    ((w == h)) || fail "window is ${w}x$h"
    ((gx - fl >= 0 && gy - ft >= 0 && gx + w + fr <= 1024 && gy + h + fb <= 568)) \
        || fail "frame ($fl $fr $ft $fb around $geometry) leaves the work area 1024x568"
    # The largest square that fits: the frame fills the height.
    ((h == 568 - ft - fb)) || fail "window is ${w}x$h; $((568 - ft - fb)) would fit"
    echo "small: $geometry, frame $fl $fr $ft $fb"

    xdotool mousemove 1000 590
    gui_expect_view_answers "$wid" 0 0 "$w" "$w" "$h"
    echo "small: every control answers"
    ;;

hostile)
    # Root properties that any client may set, to values no window manager
    # means (0xFFFFFFFF reaches the program as -1): the program starts and
    # places its window as without them; a sound work area is still used.
    # Xvfb runs with -noreset, so the properties outlive xprop.
    own_screen 1024x768
    # _NET_CURRENT_DESKTOP | _NET_WORKAREA (empty: none) | the window's x y
    cases=("4294967295||212 84" "4294967295|0, 0, 1024, 768|212 84" "1073741824|0, 0, 1024, 768|212 84"
        "0|4294967295, 0, 4294967295, 768|212 84" "1|0, 0, 1024, 768, 424, 0, 600, 768|424 84")
    placed=0
    for entry in "${cases[@]}"; do
        IFS='|' read -r current areas want <<< "$entry"
        xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP "$current"
        xprop -root -remove _NET_WORKAREA 2>/dev/null
        [[ -n "$areas" ]] && xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$areas"
        xprop -root _NET_CURRENT_DESKTOP | grep -q "= $current\$" || fail "the property did not stick: $(xprop -root _NET_CURRENT_DESKTOP)"
        wid="$(gui_start "$exe")"
        geometry="$(screen_settled_geometry "$wid")" || fail "desktop $current, areas '$areas': the window never settled"
        [[ "$geometry" == "600x600+${want% *}+${want#* }" ]] \
            || fail "desktop $current, areas '$areas': window at $geometry, want 600x600 at $want"
        stop_last
        placed=$((placed + 1))
    done
    ((placed == ${#cases[@]})) || fail "placed $placed windows"
    echo "hostile: $placed windows placed whatever the root's properties said"
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
echo "desktop test ($mode): ok"
