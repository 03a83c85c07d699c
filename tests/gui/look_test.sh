#!/usr/bin/env bash
# The real executable under Xvfb, as a user sees it: screenshots of the
# window probed at solid-fill points, idle, hovered and pressed.
# Usage: look_test.sh /path/to/ot_installer [copy-of-first-screenshot.png]
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"

exe="$1"
keep="${2:-}"

source "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"

gui_fresh_home
mkdir -p "$GUI_HOME/.vst3/$OT_PRODUCT_NAME.vst3" # VST3 installed: blue and selected at start

xdotool mousemove 1270 1010
wid="$(gui_start "$exe")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The program done with the input so far, and a display tick after that.
settle() { screen_sync_input "$wid" 2; }
common_until 20 eval "xprop -id $wid _NET_WM_ICON 2>/dev/null | grep -q '= '" || fail "no first frame"
settle

shot="$GUI_HOME/shot.png"
snap() { screen_shot "$wid" "$shot"; }
probe() { screen_expect_pixel "$shot" "$1" "$2" "$3" "$4"; }
at() { xdotool mousemove $((X + $1)) $((Y + $2)); settle; }

# Palette colours as they show over the #111111 background:
# light2 (#AAA6A6) at 0.1 -> 202020, 0.35 -> 474545, 0.5 -> 5e5c5c,
# 0.75 -> 848181; highlight2 (#0094D8) at 0.9 -> 0287c4.
snap
[[ -n "$keep" ]] && cp "$shot" "$keep"
probe 450 350 111111 "background"
probe 300 2 0094d8 "top bar"
probe 300 165 aaa6a6 "FORMATS rule"
probe 300 429 aaa6a6 "EXTRAS rule"
probe 591 591 5e5c5c "grip dot"
probe 28 471 5e5c5c "EULA tile, idle"
probe 484 147 202020 "SELECT ALL, idle"
probe 150 185 0287c4 "blue row"
probe 24 210 d3c55f "blue row, selected outline"
probe 450 185 474545 "grey row"
probe 306 210 474545 "grey row, no outline"

# The logo row: the first word's neutral white ends, empty columns follow,
# then the second word's warmer grey (red above blue) begins.
read -r last_first first_second empty <<< "$(convert "$shot" -crop 300x27+0+9 +repage -depth 8 txt:- | awk -F'[,:() ]+' '
    NR > 1 {
        x = $1; r = $3; g = $4; b = $5
        if (r == b && r > 48) last = x > last ? x : last
        if (r - b >= 3 && (first == "" || x < first)) first = x
        if (r > 25) ink[x] = 1
    }
    END { for (x = last + 1; x < first; x++) if (! (x in ink)) gap++; print last, first, gap + 0 }')"
((first_second > last_first + 1 && empty >= 2)) ||
    fail "logo words run together: first ends at $last_first, second starts at $first_second, $empty empty columns"

at 54 471
snap
probe 28 471 848181 "EULA tile, hovered"
xdotool mousedown 1; settle; snap; xdotool mouseup 1; settle
probe 28 471 86cf7a "EULA tile, pressed"
# That click opened the licence page; close it again.
at 552 33; xdotool click 1; settle

at 528 147
xdotool mousedown 1; settle; snap; xdotool mouseup 1; settle
probe 484 147 86cf7a "SELECT ALL, pressed"

# SELECT ALL selected every row: the grey one is outlined now. Hover the
# blue row: full colour.
at 150 185
snap
probe 306 210 d3c55f "grey row, selected outline"
probe 150 185 0094d8 "blue row, hovered"
at 150 185; xdotool click 1; settle
at 450 380; settle; snap
probe 24 210 0287c4 "blue row, outline gone after a click"

echo "look test: ok"
