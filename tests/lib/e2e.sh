# shellcheck shell=bash
# An end-to-end test: the installer named by the test, driven through its
# window as a user does, by the hit areas the program reports, and read back
# off the screen.
#
# Sourcing it sets up a GUI test (gui.sh), reads the product's names from
# OT_PRODUCT_ENV, and reads from OT_INSTALL_TOOL the view's hit areas at 600
# by 600 (kept in GUI_STATE; e2e_area) and the format table (disk.sh).
# Defines the e2e_ functions.
#
# The helpers that drive the window take its id first (w, printed by
# e2e_launch) and read its place on the screen themselves; those that read a
# screenshot take its file. Helpers that wait for the view to change take
# their own screenshots (to a file of the window's in GUI_STATE).
[[ -n "${OT_LIB_E2E:-}" ]] && return 0
OT_LIB_E2E=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/disk.sh"

# One area of the view laid out at size by size (default 600), "x y w h",
# from the install tool rather than copied here; "label" is the hint line.
e2e_area()
{
    local size="${2:-600}" name x y w h
    local table="$GUI_STATE/layout.$size"
    [[ -s "$table" ]] || "$OT_INSTALL_TOOL" layout "$size" > "$table"
    while read -r name x y w h; do
        [[ "$name" == "$1" ]] && { echo "$x $y $w $h"; return 0; }
    done < "$table"
    fail "'$OT_INSTALL_TOOL layout $size' names no $1 area"
}

# The centre of an area of the view at 600 by 600, "x y".
e2e_centre()
{
    local x y w h
    read -r x y w h <<< "$(e2e_area "$1")"
    echo "$((x + w / 2)) $((y + h / 2))"
}

# A fresh HOME that holds "Music/Orvane Tessik", so that the shared settings
# file SETTINGS is written there (or read, when the test puts one there
# first).
e2e_home()
{
    gui_fresh_home
    SETTINGS="$GUI_HOME/Music/Orvane Tessik/PluginManagerSettings.txt"
    mkdir -p "$(dirname "$SETTINGS")"
}

# Starts the installer in $GUI_HOME, rests the pointer, and prints the id of
# its window. Usage: w="$(e2e_launch "$EXE")"
e2e_launch()
{
    local w
    xdotool mousemove 1270 1010
    # Called as $(e2e_launch), where a failure does not end the script: with
    # no window, xwininfo would wait for a click on one for ever.
    w="$(gui_start "$1")" || exit 1
    e2e_rest "$w"
    echo "$w"
}

# A screenshot of the window's client area to a file.
e2e_snap() { screen_shot "$1" "$2" || fail "no screenshot of window $1"; }

# The program done with the input sent so far, and a display tick after
# that, when what it handled is drawn: two pings answered in turn.
e2e_settle() { screen_sync_input "$1" 2; }

# Pointer moves, in view coordinates, from where the window is now (a window
# manager may move it). Usage: e2e_point <w> x y
e2e_point()
{
    local origin
    origin="$(screen_origin "$1")" || fail "window $1 is gone: $(xwininfo -id "$1" 2>&1)"
    xdotool mousemove $((${origin% *} + $2)) $((${origin#* } + $3))
    e2e_settle "$1"
}
e2e_click() { e2e_point "$@"; xdotool click 1; e2e_settle "$1"; }
# The pointer rests on plain background inside the window, over no control,
# so that nothing is hovered and key presses still reach the window.
e2e_rest() { e2e_point "$1" 450 380; }

# The pointer on, or a click on, a named area. Usage: e2e_press <w> INSTALL
# shellcheck disable=SC2046
e2e_hover() { e2e_point "$1" $(e2e_centre "$2"); }
# shellcheck disable=SC2046
e2e_press() { e2e_click "$1" $(e2e_centre "$2"); }

# Case, spaces and punctuation do not count when reading text off the screen.
e2e_squash() { tr '[:upper:]' '[:lower:]' <<< "$1" | tr -cd '[:alnum:]'; }

# Installed state of a format's row in a screenshot, from its fill, with the
# pointer away: blue (#0094D8 at 0.9 over the background) or grey (#AAA6A6
# at 0.35). Usage: e2e_row_colour <shot> CLAP
e2e_row_colour()
{
    local x y w h r g b
    read -r x y w h <<< "$(e2e_area "$2")"
    read -r r g b <<< "$(screen_pixel "$1" $((x + w - 20)) $((y + 5)))"
    if ((r < 10 && g > 120 && g < 145 && b > 185 && b < 205)); then
        echo blue
    elif ((r > 65 && r < 76 && g > 64 && g < 74 && b > 64 && b < 74)); then
        echo grey
    else
        echo "other($r $g $b)"
    fi
}

# Selected rows carry a yellow outline (#D3C55F) on their left edge.
# Usage: e2e_row_selected <shot> VST3
e2e_row_selected()
{
    local x y w h r g b
    read -r x y w h <<< "$(e2e_area "$2")"
    read -r r g b <<< "$(screen_pixel "$1" "$x" $((y + h / 2)))"
    ((r > 200 && g > 185 && g < 210 && b > 80 && b < 105))
}

# Waits until every named row shows the given state, once the card is gone.
# Usage: e2e_expect_rows <w> blue VST3 CLAP
e2e_expect_rows()
{
    local w="$1" want="$2" shot="$GUI_STATE/shot.$1.png"
    shift 2
    local fmt got=""
    e2e_wait_card_gone "$w"
    for _ in $(seq 60); do
        e2e_rest "$w"
        e2e_snap "$w" "$shot"
        got=""
        for fmt in "$@"; do
            [[ "$(e2e_row_colour "$shot" "$fmt")" == "$want" ]] || got+="$fmt:$(e2e_row_colour "$shot" "$fmt") "
        done
        [[ -z "$got" ]] && return 0
        sleep 0.3
    done
    fail "rows not $want: $got"
}

# The rows whose outline in a screenshot disagrees with the named selection,
# one "<row> <selected> <wanted>" line each (yes or no).
e2e_selection_misses()
{
    local shot="$1" fmt wanted is
    shift
    for fmt in VST3 CLAP LV2; do
        wanted=no is=no
        [[ " $* " == *" $fmt "* ]] && wanted=yes
        e2e_row_selected "$shot" "$fmt" && is=yes
        [[ "$is" == "$wanted" ]] || echo "$fmt $is $wanted"
    done
}

# Selects exactly the named formats, once the card is gone (it covers part
# of the CLAP row's outline): clicks the rows whose outline says otherwise,
# then checks every row's outline.
# Usage: e2e_select_only <w> VST3 LV2
e2e_select_only()
{
    local w="$1" shot="$GUI_STATE/shot.$1.png" misses miss fmt is wanted
    shift
    e2e_rest "$w"
    e2e_wait_card_gone "$w"
    e2e_snap "$w" "$shot"
    mapfile -t misses < <(e2e_selection_misses "$shot" "$@")
    for miss in "${misses[@]}"; do e2e_press "$w" "${miss%% *}"; done
    e2e_rest "$w"
    e2e_snap "$w" "$shot"
    mapfile -t misses < <(e2e_selection_misses "$shot" "$@")
    for miss in "${misses[@]}"; do
        read -r fmt is wanted <<< "$miss"
        fail "$fmt row: selected=$is, want $wanted"
    done
}

# The result card in a screenshot: the colour of the disc in the middle of
# the card, taken as the mean over a patch of the disc right of its centre,
# clear of the LV2 row (the white mark on it is grey on every channel, so it
# does not tilt the hue). Prints green, amber or none.
e2e_card_colour()
{
    local r g b
    read -r r g b <<< "$(convert "$1" -crop 30x40+302+280 +repage -scale 1x1\! \
        -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:)"
    if ((g - r > 25 && g - b > 25)); then
        echo green
    elif ((r - g > 15 && g - b > 25)); then
        echo amber
    else
        echo none
    fi
}

# Clicks INSTALL (or UNINSTALL, while Shift is held) and prints the colour of
# the result card that the run shows. The card fades out over three seconds,
# so it is looked for from the moment of the click.
# Usage: card="$(e2e_run_install <w>)"
e2e_run_install()
{
    e2e_wait_card_gone "$1"
    e2e_press "$1" INSTALL
    local colour
    colour="$(e2e_await_card "$1")"
    [[ "$colour" != none ]] || fail "no result card after INSTALL"
    echo "$colour"
}

# The colour of the card that the action just taken shows (none after ten
# looks a second for the given seconds, 10 by default, or more).
# Usage: card="$(e2e_await_card <w> [seconds])"
e2e_await_card()
{
    local shot="$GUI_STATE/shot.$1.png" colour=none tries=$((${2:-10} * 10))
    for _ in $(seq "$tries"); do
        e2e_snap "$1" "$shot"
        colour="$(e2e_card_colour "$shot")"
        [[ "$colour" != none ]] && break
        sleep 0.1
    done
    echo "$colour"
}

# Waits until no card is left over the view: its disc reads as none, and
# the square it covers (the middle 180 by 180) is the same in two shots in a
# row, so that no faint, still fading card lies over the rows' edges. Every
# helper that reads or clicks the rows waits for this first.
e2e_wait_card_gone()
{
    local shot="$GUI_STATE/shot.$1.png" square="$GUI_STATE/card.$1" last="" now
    for _ in $(seq 120); do
        e2e_snap "$1" "$shot"
        if [[ "$(e2e_card_colour "$shot")" == none ]]; then
            now="$(convert "$shot" -crop 180x180+210+210 +repage -depth 8 rgb:- | md5sum)"
            [[ "$now" == "$last" ]] && return 0
            last="$now"
        else
            last=""
        fi
        sleep 0.25
    done
    fail "the result card did not fade"
}

# The installed bundle of a format must equal, byte for byte, what unzip
# makes of its archive (<archives>/<format>.zip); prints its file count.
#   e2e_bundle_matches_archive <format> <archives folder>
# shellcheck disable=SC2154 # folder_of, bundle_of: disk.sh
e2e_bundle_matches_archive()
{
    local fmt="$1" archives="$2" reference installed files
    reference="$(mktemp -d /tmp/ot-reference.XXXXXX)"
    unzip -q "$archives/${fmt,,}.zip" -d "$reference" || { rm -rf "$reference"; fail "unzip of ${fmt,,}.zip failed"; }
    installed="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
    [[ -e "$installed" ]] || { rm -rf "$reference"; fail "no $installed after the install"; }
    diff -r --no-dereference "$reference/${bundle_of[$fmt]}" "$installed" >&2 ||
        { rm -rf "$reference"; fail "$fmt bundle differs from its archive"; }
    rm -rf "$reference"
    files=$(find "$installed" -type f | wc -l)
    ((files > 0)) || fail "$fmt bundle holds no file"
    echo "$files"
}

# Writes a settings file (SETTINGS, see e2e_home) that names the three
# folders. Usage: e2e_write_settings <vst3> <clap> <lv2>
e2e_write_settings()
{
    local vst3="$1" clap="$2" lv2="$3"
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Plugin_Manager_Settings CLAP_Path="%s" VST3_Path="%s" LV2_Path="%s"/>\r\n' \
        "$clap" "$vst3" "$lv2" > "$SETTINGS"
}

: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
: "${OT_INSTALL_TOOL:?OT_INSTALL_TOOL must name ot_install_tool of the build (ctest sets it)}"
# shellcheck source=/dev/null
source "$OT_PRODUCT_ENV"
for _area in EULA MANUAL WEBSITE SUPPORT INSTALL SELECT_ALL VST3 CLAP LV2 label; do
    e2e_area "$_area" >/dev/null
done
unset _area
disk_read_formats "$OT_INSTALL_TOOL"
