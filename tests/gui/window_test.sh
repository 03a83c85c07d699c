#!/usr/bin/env bash
# The real window, as a user meets it: one map at its full size, title,
# size, squareness after a resize from outside, the smallest size, and a
# second instance.
# Usage: window_test.sh /path/to/ot_installer none|openbox
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"

exe="$1"
wm="$2"

gui_fresh_home
[[ "$wm" == openbox ]] && gui_start_openbox

# Without a window manager the root window sees every map: the program maps
# one window, once, already at its full size.
if [[ "$wm" == none ]]; then
    xev -root -event substructure > "$GUI_HOME/.events" 2>&1 &
    watcher=$!
    gui_pids+=("$watcher")
    # Listening once it sees a window of ours come and go (never mapped).
    common_until 20 eval '/usr/bin/python3 -c "from Xlib import display
d = display.Display(); w = d.screen().root.create_window(0, 0, 1, 1, 0, 0); d.sync(); w.destroy(); d.sync()" 2>/dev/null
        grep -q CreateNotify "$GUI_HOME/.events"' || fail "the event watch did not start"
fi

wid="$(gui_start "$exe")"
first_pid="$(gui_last_pid)"

if [[ "$wm" == none ]]; then
    kill "$watcher"
    maps="$(awk '
        /^[A-Za-z]+ event/ { kind = $1 }
        kind ~ /^(Create|Configure)Notify$/ && / window 0x[0-9a-f]+, \(/ {
            match($0, / window 0x[0-9a-f]+/); w = substr($0, RSTART + 8, RLENGTH - 8)
            match($0, /width [0-9]+, height [0-9]+/); split(substr($0, RSTART, RLENGTH), f, /[ ,]+/)
            size[w] = f[2] "x" f[4]
        }
        kind == "MapNotify" && /^    event/ {
            match($0, / window 0x[0-9a-f]+/); w = substr($0, RSTART + 8, RLENGTH - 8)
            printf "%s ", size[w]
        }' "$GUI_HOME/.events")"
    [[ "$maps" == "600x600 " ]] || fail "windows mapped at: ${maps:-nothing seen}; want one, at 600x600"
fi

[[ "$(xdotool getwindowname "$wid")" == "ot_installer" ]] || fail "title is '$(xdotool getwindowname "$wid")'"
size="$(screen_size "$wid")"
[[ "$size" == "600x600" ]] || fail "client area is $size, want 600x600"

# A resize from outside that breaks the square comes back square, keeping
# the side that changed most.
xdotool windowsize "$wid" 800 700
size="$(screen_wait_square "$wid" "$size")" || fail "still oblong after 800x700: $size"
if [[ "$wm" == none ]]; then
    [[ "$size" == "800x800" ]] || fail "after 800x700 the window is $size, want 800x800"
else
    [[ "$size" == "800x800" || "$size" == "700x700" ]] || fail "after 800x700 the window is $size"
fi

# A window manager that honours the square hint may square it itself and
# keep either side.
xdotool windowsize "$wid" 820 1000
size="$(screen_wait_square "$wid" "$size")" || fail "still oblong after 820x1000: $size"
if [[ "$wm" == none ]]; then
    [[ "$size" == "1000x1000" ]] || fail "after 820x1000 the window is $size, want 1000x1000"
else
    [[ "$size" == "1000x1000" || "$size" == "820x820" ]] || fail "after 820x1000 the window is $size"
fi

# Never below 128 by 128.
# 40x40 is itself square: wait for the program to bring it back up.
xdotool windowsize "$wid" 40 40
grown() { local s; s="$(screen_size "$wid")"; [[ "${s%x*}" == "${s#*x}" ]] && (( ${s%x*} >= 128 )); }
common_until 10 grown || fail "window shrank to $(screen_size "$wid")"
size="$(screen_size "$wid")"

# A second instance opens its own window; the first one lives on.
wid2="$(gui_start "$exe")"
[[ "$wid2" != "$wid" ]] || fail "no second window"
[[ "$(screen_size "$wid2")" == "600x600" ]] || fail "second window is $(screen_size "$wid2")"
kill -0 "$first_pid" || fail "first instance died"

# Closing the window through the window manager (its close request, as the
# title bar's close button sends it) ends that process, without a question.
if [[ "$wm" == openbox ]]; then
    # The key goes to the active window: try again should the second
    # instance's window have taken the focus back meanwhile.
    status=""
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4 2>/dev/null || true
        status="$(gui_wait_exit "$first_pid")" && break
    done
    [[ -n "$status" ]] || fail "the first instance still runs after its window was closed"
    [[ "$status" == 0 ]] || fail "the first instance exited with status $status"
    kill -0 "$(gui_last_pid)" || fail "closing one window ended the other instance"
fi

echo "window test ($wm): ok"
