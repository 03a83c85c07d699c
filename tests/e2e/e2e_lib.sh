# End-to-end helpers: the real installer in a fresh HOME, driven with the
# pointer and the keyboard, and read back from the screen and the disk.
# Source it after setting EXE; it sources tests/gui/lib.sh.

e2e_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$e2e_here/../gui/lib.sh"

# What a test changed outside its own files (immutable flags, mounts) is
# undone before the temporary HOME goes, however the test ends.
e2e_undo=()
e2e_cleanup()
{
    local status=$?
    local i
    for ((i = ${#e2e_undo[@]} - 1; i >= 0; i--)); do
        eval "${e2e_undo[i]}" >/dev/null 2>&1 || true
    done
    gui_cleanup
    return "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

# A test that cannot run here says why and reports itself skipped.
skip() { echo "SKIP: $*"; exit 77; }

# The product's facts and the program's own tables, read from the build and
# from the install tool rather than copied here.
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
: "${OT_INSTALL_TOOL:?OT_INSTALL_TOOL must name ot_install_tool of the build (ctest sets it)}"
source "$OT_PRODUCT_ENV"

# Hit areas of the view at 600 by 600, "x y w h", and the hint line as
# "label"; per format its default folder below HOME, its extension without
# the dot and the product's bundle in it.
declare -A area=() folder_of=() ext_of=() bundle_of=()
e2e_read_tables()
{
    local name x y w h ext folder bundle
    while read -r name x y w h; do
        area[$name]="$x $y $w $h"
    done < <("$OT_INSTALL_TOOL" layout 600)
    for name in EULA MANUAL WEBSITE SUPPORT INSTALL SELECT_ALL VST3 CLAP LV2 label; do
        [[ -n "${area[$name]:-}" ]] || fail "'$OT_INSTALL_TOOL layout' names no $name area"
    done

    while read -r name ext folder bundle; do
        folder_of[$name]="$folder"
        ext_of[$name]="${ext#.}"
        bundle_of[$name]="$bundle"
    done < <("$OT_INSTALL_TOOL" formats)
    ((${#folder_of[@]} == 3)) || fail "'$OT_INSTALL_TOOL formats' lists ${#folder_of[@]} formats, want 3"
}
e2e_read_tables

# One area of the view laid out at size by size, "x y w h".
e2e_area()
{
    local found
    found="$("$OT_INSTALL_TOOL" layout "$2" | awk -v name="$1" '$1 == name { print $2, $3, $4, $5 }')"
    [[ -n "$found" ]] || fail "'$OT_INSTALL_TOOL layout $2' names no $1 area"
    echo "$found"
}

# A fresh HOME that holds "Music/Orvane Tessik", so that the shared settings
# file is written there (or read, when the test puts one there first).
e2e_home()
{
    gui_fresh_home
    SETTINGS_DIR="$GUI_HOME/Music/Orvane Tessik"
    SETTINGS="$SETTINGS_DIR/PluginManagerSettings.txt"
    mkdir -p "$SETTINGS_DIR"
    SHOT="$GUI_HOME/shot.png"
}

# Starts the installer in $GUI_HOME; sets WID and the window's X and Y.
e2e_launch()
{
    xdotool mousemove 1270 1010
    WID="$(gui_start "$EXE")"
    e2e_where
    rest
}

# The client area's place on the screen, again (a window manager may move it).
e2e_where()
{
    local info
    info="$(xwininfo -id "$WID" 2>&1)" || fail "window $WID is gone: $info"
    eval "$(awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}' <<< "$info")"
}

snap() { gui_shot "$WID" "${1:-$SHOT}" || fail "no screenshot of window $WID"; }
pixel() { gui_pixel "$SHOT" "$1" "$2"; }

# Succeeds when pixel (x, y) of the last snapshot is within 3 per channel of #RRGGBB.
looks() { gui_looks "$SHOT" "$@"; }

# Pointer moves, in view coordinates.
point() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep "${3:-0.3}"; }
click() { point "$1" "$2" 0.2; xdotool click 1; sleep 0.3; }
# The pointer rests on plain background inside the window, over no control,
# so that nothing is hovered and key presses still reach the window.
rest() { point 450 380; }

centre_of() { local x y w h; read -r x y w h <<< "${area[$1]}"; echo "$((x + w / 2)) $((y + h / 2))"; }
hover() { point $(centre_of "$1"); }
press() { click $(centre_of "$1"); }

# Case, spaces and punctuation do not count when reading text off the screen.
squash() { tr '[:upper:]' '[:lower:]' <<< "$1" | tr -cd '[:alnum:]'; }

# Installed state of a format's row from its fill, with the pointer away:
# blue (#0094D8 at 0.9 over the background) or grey (#AAA6A6 at 0.35).
row_colour()
{
    local x y w h r g b
    read -r x y w h <<< "${area[$1]}"
    read -r r g b <<< "$(pixel $((x + w - 20)) $((y + 5)))"
    if ((r < 10 && g > 120 && g < 145 && b > 185 && b < 205)); then
        echo blue
    elif ((r > 65 && r < 76 && g > 64 && g < 74 && b > 64 && b < 74)); then
        echo grey
    else
        echo "other($r $g $b)"
    fi
}

# Selected rows carry a yellow outline (#D3C55F) on their left edge.
row_selected()
{
    local x y w h
    read -r x y w h <<< "${area[$1]}"
    local r g b
    read -r r g b <<< "$(pixel "$x" $((y + h / 2)))"
    ((r > 200 && g > 185 && g < 210 && b > 80 && b < 105))
}

# Waits until every named row shows the given state (after a run the card
# fades over the middle of the view, but never over the rows' probe points).
# Usage: expect_rows blue VST3 CLAP
expect_rows()
{
    local want="$1"
    shift
    local fmt got=""
    for _ in $(seq 20); do
        rest
        snap
        got=""
        for fmt in "$@"; do
            [[ "$(row_colour "$fmt")" == "$want" ]] || got+="$fmt:$(row_colour "$fmt") "
        done
        [[ -z "$got" ]] && return 0
        sleep 0.3
    done
    fail "rows not $want: $got"
}

# Selects exactly the named formats: clicks the rows whose outline says
# otherwise, then checks every row's outline.
select_only()
{
    local fmt wanted is
    rest
    snap
    for fmt in VST3 CLAP LV2; do
        wanted=no is=no
        [[ " $* " == *" $fmt "* ]] && wanted=yes
        row_selected "$fmt" && is=yes
        [[ "$is" == "$wanted" ]] || press "$fmt"
    done
    rest
    snap
    for fmt in VST3 CLAP LV2; do
        wanted=no is=no
        [[ " $* " == *" $fmt "* ]] && wanted=yes
        row_selected "$fmt" && is=yes
        [[ "$is" == "$wanted" ]] || fail "$fmt row: selected=$is, want $wanted"
    done
}

# The result card: the colour of the disc in the middle of the card, taken
# as the mean over a patch of the disc right of its centre, clear of the LV2
# row (the white mark on it is grey on every channel, so it does not tilt
# the hue). Prints green, amber or none.
card_colour()
{
    local r g b
    read -r r g b <<< "$(convert "$SHOT" -crop 30x40+302+280 +repage -scale 1x1\! \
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
run_install()
{
    wait_card_gone
    press INSTALL
    local colour=none
    for _ in $(seq 40); do
        snap
        colour="$(card_colour)"
        [[ "$colour" != none ]] && break
        sleep 0.1
    done
    [[ "$colour" != none ]] || fail "no result card after INSTALL"
    echo "$colour"
}

# Waits until no card is left in the middle of the view.
wait_card_gone()
{
    for _ in $(seq 40); do
        snap
        [[ "$(card_colour)" == none ]] && return 0
        sleep 0.25
    done
    fail "the result card did not fade"
}

# Everything at a path that a user could lose: each entry's type,
# permissions, size and path, and each file's checksum.
tree_listing()
{
    if [[ -d "$1" ]]; then
        (cd "$1" && find . -printf '%y %m %s %p\n' | sort
         cd "$1" && find . -type f -exec sha256sum {} + | sort -k2)
    else
        stat -c '%F %a %s' "$1"
        sha256sum < "$1"
    fi
}

# An old bundle for a format: a few files of random bytes in the bundle's
# usual shape, so that any change to it shows in tree_listing.
make_old_bundle()
{
    local folder="$1" fmt="$2" kib="${3:-256}"
    local bundle="$folder/${bundle_of[$fmt]}"
    case "$fmt" in
        VST3)
            mkdir -p "$bundle/Contents/x86_64-linux" "$bundle/Contents/Resources"
            head -c $((kib * 1024)) /dev/urandom > "$bundle/Contents/x86_64-linux/$OT_PRODUCT_NAME.so"
            echo "{\"Name\": \"$OT_PRODUCT_NAME\", \"Version\": \"3.0.13\"}" > "$bundle/Contents/Resources/moduleinfo.json"
            ;;
        CLAP)
            head -c $((kib * 1024)) /dev/urandom > "$bundle"
            ;;
        LV2)
            mkdir -p "$bundle"
            head -c $((kib * 1024)) /dev/urandom > "$bundle/lib$OT_PRODUCT_NAME.so"
            echo '# 3.0.13' > "$bundle/manifest.ttl"
            ;;
    esac
}

# Hidden staging entries that an install left behind in a folder.
leftovers() { find "$1" -mindepth 1 -maxdepth 1 -name ".$OT_PRODUCT_NAME*" -printf '%f\n' 2>/dev/null; }

# Writes a settings file that names the three folders.
write_settings()
{
    local vst3="$1" clap="$2" lv2="$3"
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Plugin_Manager_Settings CLAP_Path="%s" VST3_Path="%s" LV2_Path="%s"/>\r\n' \
        "$clap" "$vst3" "$lv2" > "$SETTINGS"
}
