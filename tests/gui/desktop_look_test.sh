#!/usr/bin/env bash
# The window follows what the desktop publishes through XSETTINGS
# (xsettingsd on a display of its own, under openbox).
#   scale     Xft/DPI 96, 120 and 192: the window's side and a heading's
#             text height grow with it, the licence body's too, beside a
#             GTK label on the same settings; 192 with a window scaling of
#             2 (which the framework applies) and the X resources' Xft.dpi;
#             a change while the window is open is followed when the next
#             page opens
#   contrast  Net/ThemeName "HighContrast": the contrast of every text and
#             control, computed from screenshots by the WCAG formula, in
#             both looks; in high contrast each text 7:1 or more, each
#             shape 3:1 or more against what it touches, and the selected
#             outline at least a unit thick
#   portal    a settings portal on a session bus of the test's own that
#             answers contrast 1 turns the window high contrast after it
#             has shown; one that answers 0 leaves it as it is
# Usage: desktop_look_test.sh /path/to/ot_installer scale|contrast|portal
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"

exe="$1"
mode="$2"

command -v xsettingsd >/dev/null || { echo "SKIP: xsettingsd is missing (scripts/setup.sh installs it)"; exit 77; }
command -v xrdb >/dev/null || { echo "SKIP: xrdb is missing (x11-xserver-utils)"; exit 77; }
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "SKIP: python3-xlib is missing"; exit 77; }
if [[ "$mode" != contrast ]] && ! /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null; then
    echo "SKIP: python3-gi and gir1.2-gtk-3.0 are missing (scripts/setup.sh installs them)"
    exit 77
fi
if [[ "$mode" == portal ]] && ! command -v dbus-daemon >/dev/null; then
    echo "SKIP: dbus-daemon is missing"
    exit 77
fi

# A display of this test's own, large enough for the window at 192 dpi.
GUI_SCREEN=2560x1600
source "$here/../lib/gui.sh"
source "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
gui_start_openbox
gui_fresh_home
export NO_AT_BRIDGE=1
unset GTK_THEME

# Publishes these settings lines; waits until the block on the display
# changed (xsettingsd reads its file again on SIGHUP).
conf="$GUI_STATE/xsettingsd.conf"
xsettings_pid=""
publish()
{
    local before
    before="$("$here/xsettings_digest.py")"
    printf '%s\n' "$@" > "$conf"
    if [[ -z "$xsettings_pid" ]]; then
        xsettingsd -c "$conf" >"$GUI_STATE/xsettingsd.log" 2>&1 &
        xsettings_pid=$!
        gui_pids+=("$xsettings_pid")
    else
        kill -HUP "$xsettings_pid"
    fi
    common_until 10 eval '[[ "$("$here/xsettings_digest.py")" != "$before" ]]' ||
        fail "xsettingsd did not publish $*: $(cat "$GUI_STATE/xsettingsd.log")"
}

measure() { "$here/contrast.py" "$@" || fail "cannot measure $*"; }

# Adds the measures of the window as it shows now to results.
collect()
{
    local out
    out="$(measure "$(shot)" "$side" "$@")" || exit 1
    mapfile -t -O "${#results[@]}" results <<< "$out"
}

# The program's window once settled: sets wid, side (its client area is
# square) and X, Y.
start()
{
    wid="$(gui_start "$exe")"
    local geometry
    geometry="$(screen_settled_geometry "$wid" 40)" || fail "the window did not settle"
    local w="${geometry%%x*}" rest="${geometry#*x}"
    local h="${rest%%+*}"
    ((w == h)) || fail "the window is not square: $geometry"
    side="$w"
    read -r X Y <<< "$(screen_origin "$wid")"
}

stop()
{
    local pid
    pid="$(gui_last_pid)"
    kill "$pid"
    gui_wait_exit "$pid" >/dev/null || fail "the program did not end"
}

settle() { screen_sync_input "$wid" 2; }
at() { xdotool mousemove "$((X + side * $1 / 1000))" "$((Y + side * $2 / 1000))"; settle; }
click() { at "$1" "$2"; xdotool click 1; settle; }
away() { xdotool mousemove 5 1590; settle; }
shot()
{
    screen_shot "$wid" "$GUI_STATE/shot.png" || fail "no screenshot"
    convert "$GUI_STATE/shot.png" -depth 8 "ppm:$GUI_STATE/shot.ppm"
    echo "$GUI_STATE/shot.ppm"
}

# Waits for a page to show: ink where the main view has none (between the
# last row and EXTRAS).
page_open()
{
    # A wall-clock bound: one look at a large window takes a second.
    local box="$1" deadline=$((SECONDS + 20))
    until "$here/contrast.py" "$(shot)" "$side" "height|page|$box" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "the $2 page did not open"
        sleep 0.1
    done
}
licence_open() { page_open "4 53 96 63" licence; }

case "$mode" in
scale)
    heights=()
    count=0
    for dpi in 96 120 192; do
        publish "Xft/DPI $((dpi * 1024))"
        start
        want=$((600 * dpi / 96))
        ((side == want)) || fail "at $dpi dpi the window is $side pixels, want $want"
        away
        heading="$(measure "$(shot)" "$side" "height|FORMATS|4 20.5 30 27.2")"
        heading="${heading##* }"
        click 90 785
        licence_open
        body="$(measure "$(shot)" "$side" "height|licence body|4 12 6.5 30")"
        body="${body##* }"
        stop

        # The GTK label beside it, on the same settings.
        /usr/bin/python3 "$here/gtk_label.py" gtk-probe FORMATS &
        gtk=$!
        gui_pids+=("$gtk")
        common_until 20 eval 'gwid="$(xdotool search --onlyvisible --name "^gtk-probe$" 2>/dev/null | tail -1)"; [[ -n "$gwid" ]]' ||
            fail "no GTK window"
        # Its label drawn: the same height read twice in a row.
        gtk_height="" last=""
        for _ in $(seq 100); do
            ggeometry="$(screen_geometry "$gwid")" || fail "the GTK window is gone"
            screen_shot "$gwid" "$GUI_STATE/gtk.png"
            convert "$GUI_STATE/gtk.png" -depth 8 "ppm:$GUI_STATE/gtk.ppm"
            gw="${ggeometry%%x*}" grest="${ggeometry#*x}"
            gh="${grest%%+*}"
            now="$("$here/contrast.py" "$GUI_STATE/gtk.ppm" "$gw" "height|gtk|0 0 99 $((99 * gh / gw))" 2>/dev/null || true)"
            if [[ -n "$now" && "$now" == "$last" ]]; then
                gtk_height="$now"
                break
            fi
            last="$now"
            sleep 0.1
        done
        [[ -n "$gtk_height" ]] || fail "the GTK label did not show"
        kill "$gtk"
        wait "$gtk" 2>/dev/null || true

        echo "dpi $dpi: window ${side}x${side}, FORMATS ${heading} px, licence capitals ${body} px; GTK window ${ggeometry%%+*}, label ${gtk_height##* } px"
        heights+=("$dpi $heading $body")
        count=$((count + 1))
    done
    ((count == 3)) || fail "measured $count settings, want 3"

    # Text grows as the dots per inch, to within a pixel or two of rounding.
    read -r _ base_heading base_body <<< "${heights[0]}"
    for entry in "${heights[@]:1}"; do
        read -r dpi heading body <<< "$entry"
        for pair in "heading $heading $base_heading" "licence $body $base_body"; do
            read -r what got base <<< "$pair"
            want=$((base * dpi / 96))
            ((got >= want - 2 && got <= want + 2)) ||
                fail "at $dpi dpi the $what text is $got px high, want about $want ($base px at 96 dpi)"
        done
    done

    # GNOME at 2x publishes 192 dpi with a window scaling of 2, which the
    # framework applies itself: 600 logical pixels, 1200 on the screen.
    publish "Xft/DPI $((192 * 1024))" "Gdk/WindowScalingFactor 2"
    start
    ((side == 1200)) || fail "at 192 dpi and a window scaling of 2 the window is $side pixels, want 1200"
    stop
    echo "dpi 192, window scaling 2: window ${side}x${side}"

    # No Xft/DPI in XSETTINGS: the X resources' Xft.dpi.
    publish "Gdk/WindowScalingFactor 1"
    echo "Xft.dpi: 144" | xrdb -merge
    start
    ((side == 900)) || fail "with Xft.dpi 144 in the X resources the window is $side pixels, want 900"
    stop
    xrdb -remove
    echo "Xft.dpi 144 (X resources): window ${side}x${side}"

    # A change while the window is open: the next page opens at it.
    publish "Xft/DPI $((96 * 1024))"
    start
    ((side == 600)) || fail "at 96 dpi the window is $side pixels"
    publish "Xft/DPI $((120 * 1024))"
    click 435 785 # SUPPORT
    common_until 20 eval '[[ "$(screen_size "$wid")" == 750x750 ]]' ||
        fail "after a page opened at 120 dpi the window is $(screen_size "$wid"), want 750x750"
    stop
    echo "desktop look, scale: ok"
    ;;
contrast)
    mkdir -p "$GUI_HOME/.vst3/$OT_PRODUCT_NAME.vst3" # VST3 installed: blue and selected at start
    main=(
        "text|ORVANE|4 1.2 12.8 5.8" "text|TESSIK|13 1.2 24 5.8"
        "text|PLUGIN MANAGER|75 1.2 97 4.5" "text|installer version|75 4.6 90 6.6"
        "text|title|4 8 70 15.5" "text|version line|4 16 60 20.5"
        "text|FORMATS|4 20.5 30 27.2" "text|EXTRAS|4 64.5 30 71.2" "text|hint line|4 90 96 93.5"
        "text|SELECT ALL|81 23 95 26"
        "text|VST3 name (installed)|14 31.6 40 35.2" "text|VST3 state (installed)|14 36 45 38.5"
        "text|CLAP name (not installed)|61 31.6 90 35.2" "text|CLAP state (not installed)|61 36 92 38.5"
        "text|LV2 name (not installed)|14 43.6 40 47.2" "text|LV2 state (not installed)|14 48 45 50.5"
        "text|EULA caption|4 84 14 87.6" "text|MANUAL caption|15.5 84 25.5 87.6"
        "text|WEBSITE caption|27 84 37 87.6" "text|SUPPORT caption|38.5 84 48.5 87.6"
        "text|INSTALL caption|86 84 96 87.6"
        "pair|installed row|46 35 50 35" "pair|not-installed row|93 35 50 35"
        "pair|EULA tile|4.3 78.5 3.5 78.5" "pair|INSTALL tile|95.7 78.5 96.5 78.5"
        "pair|SELECT ALL button|80.3 24.5 79.5 24.5"
        "icon|VST3 icon|5.2 31.2 13.8 38.8" "icon|CLAP icon|52.2 31.2 60.8 38.8"
        "icon|EULA icon|5.5 75 12.5 82" "icon|INSTALL icon|87.5 75 94.5 82"
        "icon|resize grip|95 95 99.8 99.8"
        "hscan|selected outline, installed row|35 50 44"
    )
    selected=("hscan|selected outline, not-installed row|35 97.9 91")
    ring=("vscan|ring over VST3|30 28 33" "vscan|ring over CLAP|75 28 33" "vscan|ring over LV2|30 40 43")
    licence=("text|LICENSE AGREEMENT|4 1.5 60 7.2" "text|licence body|4 12.5 96 30"
             "text|close X|91 3.8 93 7.2" "icon|close circle|88.5 1.5 95.5 9.5")
    support=("text|support titles|10 8 60 16" "text|support description|22 15 90 25"
             "text|about title|10 58 90 65" "text|about text|10 66 90 80" "text|copyright|10 84 60 89"
             "pair|support tile|10.3 20 9.5 20" "icon|support icon|12 17 18 23")

    checked=0
    for look in normal high; do
        if [[ "$look" == high ]]; then
            publish "Xft/DPI $((192 * 1024))" 'Net/ThemeName "HighContrast"'
        else
            publish "Xft/DPI $((192 * 1024))" 'Net/ThemeName "Adwaita"'
        fi
        rm -rf "$GUI_HOME/.clap" "$GUI_HOME/.lv2"
        start
        ((side == 1200)) || fail "the window is $side pixels at 192 dpi"
        away
        results=()
        collect "${main[@]}"
        click 735 350 # CLAP: selected
        away
        collect "${selected[@]}"
        # The ring: on the row that has the keyboard focus once a key moved
        # it, Tab and back. The column whose scan the keys changed is that
        # row's.
        before="$(measure "$(shot)" "$side" "${ring[@]}")"
        xdotool key Tab; settle; xdotool key shift+Tab; settle
        after="$(measure "$(shot)" "$side" "${ring[@]}")"
        mapfile -t before_lines <<< "$before"
        mapfile -t after_lines <<< "$after"
        rings=0
        for i in "${!after_lines[@]}"; do
            if [[ "${after_lines[i]}" != "${before_lines[i]}" ]]; then
                results+=("${after_lines[i]}")
                rings=$((rings + 1))
            fi
        done
        ((rings == 1)) || fail "$look: the keys showed $rings focus rings, want 1: $after"
        click 90 785 # EULA
        away
        licence_open
        collect "${licence[@]}"
        xdotool key Escape; settle
        click 435 785 # SUPPORT
        away
        page_open "10 57 90 65" support
        collect "${support[@]}"
        stop

        for line in "${results[@]}"; do
            echo "$look: $line"
            read -r kind _ <<< "$line"
            [[ "$look" == high ]] || continue
            checked=$((checked + 1))
            # The ratio is the first number after the name.
            ratio="$(grep -oE ' [0-9]+\.[0-9]{2} ' <<< " $line " | head -1 | tr -d ' ')"
            [[ -n "$ratio" ]] || fail "no ratio in: $line"
            floor=3
            [[ "$kind" == text ]] && floor=7
            awk -v r="$ratio" -v f="$floor" 'BEGIN { exit !(r >= f) }' ||
                fail "high contrast: $line is below $floor:1"
            if [[ "$line" == *"selected outline"* ]]; then
                width="${line##* }"
                ((width >= side / 100)) || fail "high contrast: the selected outline is $width px thick, want a unit ($((side / 100)) px)"
            fi
        done
    done
    want=$((${#main[@]} + ${#selected[@]} + 1 + ${#licence[@]} + ${#support[@]}))
    ((checked == want)) || fail "checked $checked pairs in high contrast, want $want"
    echo "desktop look, contrast: ok ($checked pairs)"
    ;;
portal)
    publish "Xft/DPI $((96 * 1024))" 'Net/ThemeName "Adwaita"'
    for contrast in 1 0; do
        bus_log="$GUI_STATE/bus.$contrast"
        dbus-daemon --session --nofork --print-address=3 3>"$bus_log" >/dev/null 2>&1 &
        gui_pids+=("$!")
        common_until 10 test -s "$bus_log" || fail "no session bus"
        export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$bus_log")"
        asked="$GUI_STATE/portal.$contrast"
        /usr/bin/python3 "$here/fake_portal.py" "$contrast" "$asked" &
        gui_pids+=("$!")
        common_until 10 grep -q ready "$asked" 2>/dev/null || fail "the fake portal did not start"
        start
        away
        # The background between the last row and EXTRAS.
        common_until 20 grep -q "asked .* org.freedesktop.appearance contrast" "$asked" ||
            fail "the program never asked the portal"
        settle
        if ((contrast == 1)); then
            common_until 20 screen_window_looks "$wid" $((side * 45 / 100)) $((side * 58 / 100)) 000000 ||
                fail "contrast 1 from the portal: no high-contrast look ($SCREEN_MISS)"
        else
            screen_window_looks "$wid" $((side * 45 / 100)) $((side * 58 / 100)) 111111 ||
                fail "contrast 0 from the portal: the look changed ($SCREEN_MISS)"
        fi
        echo "portal contrast $contrast: $(grep asked "$asked" | head -1), background as wanted"
        stop
    done
    echo "desktop look, portal: ok"
    ;;
*)
    fail "no such mode: $mode"
    ;;
esac
