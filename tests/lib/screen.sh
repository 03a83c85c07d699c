# shellcheck shell=bash
# The X display as a test reads it, with no program of ours to look after:
# a private Xvfb, a window's geometry, screenshots, pixels, OCR, pings.
#
# Sourcing it defines the screen_ functions; nothing runs. They take the
# window id (or the screenshot's file) as their first argument.
[[ -n "${OT_LIB_SCREEN:-}" ]] && return 0
OT_LIB_SCREEN=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SCREEN_CLIENT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../gui" && pwd)/x11_client.py"

# Starts a private Xvfb on a display number it picks itself (-displayfd, so
# that parallel runs never race for a number) and sets SCREEN_XVFB_DISPLAY
# (":N") and SCREEN_XVFB_PID. The server takes clients once it has told the
# number. -noreset: a client that connects as the last one leaves must not
# find the server resetting. The caller stops it. Optional argument: the
# screen's size (default 1280x1024).
# shellcheck disable=SC2034 # SCREEN_XVFB_DISPLAY is for the caller
screen_start_xvfb()
{
    local numberfile n="" screen="${1:-1280x1024}"
    numberfile="$(mktemp /tmp/ot-xvfb-display.XXXXXX)"
    Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    SCREEN_XVFB_PID=$!
    for _ in $(seq 200); do
        read -r n < "$numberfile" && [[ -n "$n" ]] && break
        kill -0 "$SCREEN_XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$numberfile"
    if [[ ! "$n" =~ ^[0-9]+$ ]]; then
        kill "$SCREEN_XVFB_PID" 2>/dev/null
        echo "Xvfb did not start" >&2
        return 1
    fi
    SCREEN_XVFB_DISPLAY=":$n"
}

# The display a test works on, as the parallel suite has it: a private Xvfb
# of the test's own (screen_start_xvfb), whatever DISPLAY said before, so
# that tests never share a display, a pointer or a window manager. Only
# OT_TEST_DISPLAY, set to watch the tests on a display of one's choice (one
# at a time: test.sh then runs them in turn), is used as it is. Exports
# DISPLAY; SCREEN_XVFB_PID is the server to stop, empty for OT_TEST_DISPLAY.
screen_own_display()
{
    SCREEN_XVFB_PID=""
    if [[ -n "${OT_TEST_DISPLAY:-}" ]]; then
        export DISPLAY="$OT_TEST_DISPLAY"
        return 0
    fi
    screen_start_xvfb "$@" || return 1
    export DISPLAY="$SCREEN_XVFB_DISPLAY"
}

# A window manager is running when the window named by the root's
# _NET_SUPPORTING_WM_CHECK exists (a killed one leaves the property behind).
screen_wm_running()
{
    local id
    id="$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)"
    [[ -n "$id" ]] && xwininfo -id "$id" >/dev/null 2>&1
}

# Waits until the program behind a window has handled every input event
# sent so far: it answers a _NET_WM_PING as it reads it, after all of them.
# A second argument asks for that many pings in turn (2: and a display tick
# after that, when what it handled is drawn).
screen_sync_input()
{
    "$SCREEN_CLIENT" ping "$1" --rounds "${2:-1}" >/dev/null 2>&1 || fail "window $1 did not answer a ping"
}

# Client-area size of a window as "WxH".
screen_size()
{
    xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}'
}

# Waits until the window's size is square, and prints it; with a second
# argument, a square other than that size (the one before a resize from
# outside, which may take a moment to arrive). At most 20 s.
screen_wait_square()
{
    local size="" before="${2:-}"
    for _ in $(seq 400); do
        size="$(screen_size "$1")"
        local w="${size%x*}" h="${size#*x}"
        if [[ "$w" == "$h" && "$size" != "$before" ]]; then
            echo "$size"
            return 0
        fi
        sleep 0.05
    done
    echo "$size"
    return 1
}

# A window's client area on the screen as "WxH+X+Y"; fails when it is gone.
screen_geometry()
{
    local geometry
    geometry="$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h "+" x "+" y}')"
    [[ "$geometry" =~ ^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$ ]] || return 1
    echo "$geometry"
}

# A window's client area on the screen once it has settled, as "WxH+X+Y":
# after its first frame (the icon it sets then is there) and, under a window
# manager, once it is managed (WM_STATE), the same geometry read three times
# in a row. Fails when that takes longer than the given seconds (default 20).
screen_settled_geometry()
{
    local wid="$1" limit="${2:-20}" last="" now held=0
    common_until "$limit" eval "xprop -id $wid _NET_WM_ICON 2>/dev/null | grep -q '= '" || return 1
    if screen_wm_running; then
        common_until "$limit" eval "xprop -id $wid WM_STATE 2>/dev/null | grep -q 'window state'" || return 1
    fi
    local tries=$((limit * 10))
    while ((tries-- > 0)); do
        now="$(screen_geometry "$wid")" || return 1
        if [[ "$now" == "$last" ]]; then
            held=$((held + 1))
            ((held >= 2)) && { echo "$now"; return 0; }
        else
            held=0
        fi
        last="$now"
        sleep 0.1
    done
    return 1
}

# A window's client area's top left on the screen as "X Y" (xdotool's is off
# by the frame under some window managers); fails when it is gone.
screen_origin()
{
    local geometry
    geometry="$(screen_geometry "$1")" || return 1
    geometry="${geometry#*+}"
    echo "${geometry%+*} ${geometry#*+}"
}

# Screenshot of a window's client area to a PNG file; fails when the window
# is gone. The framework draws through shared memory, which a grab of the
# window itself misses: grab the screen and crop to the window.
screen_shot()
{
    local geometry
    geometry="$(screen_geometry "$1")" || return 1
    import -silent -window root -crop "$geometry" +repage "$2"
}

# The format that makes ImageMagick print "R G B" (0..255) per point.
screen_pixel_format()
{
    while (($# >= 2)); do
        printf '%s' "%[fx:round(255*p{$1,$2}.r)] %[fx:round(255*p{$1,$2}.g)] %[fx:round(255*p{$1,$2}.b)]\n"
        shift 2
    done
}

# "R G B" of pixels of a PNG, in 0..255, one line per point.
# Usage: screen_pixel shot.png x y [x y ...]
screen_pixel()
{
    local file="$1"
    shift
    convert "$file" -format "$(screen_pixel_format "$@")" info:
}

# The same, read straight off a window on the screen, with no file between.
# Usage: screen_window_pixel <window id> x y [x y ...]
screen_window_pixel()
{
    local geometry
    geometry="$(screen_geometry "$1")" || return 1
    shift
    import -silent -window root -crop "$geometry" +repage -format "$(screen_pixel_format "$@")" info:
}

# The pixel check: succeeds when each pixel (x, y) of a PNG is within
# SCREEN_TOLERANCE (default 3) per channel of its #RRGGBB. After a miss,
# SCREEN_MISS tells which pixel and what it was.
# Usage: screen_looks shot.png x y RRGGBB [x y RRGGBB ...]
screen_looks() { screen_match_pixels screen_pixel "$@"; }

# The same check on what a window shows now.
# Usage: screen_window_looks <window id> x y RRGGBB [x y RRGGBB ...]
screen_window_looks() { screen_match_pixels screen_window_pixel "$@"; }

# Splits "x y RRGGBB" triples into the caller's points (x y ...) and wants
# (RRGGBB ...) arrays. Usage: screen_split_points x y RRGGBB [...]
screen_split_points()
{
    while (($# >= 3)); do
        points+=("$1" "$2")
        wants+=("$3")
        shift 3
    done
}

screen_match_pixels()
{
    local reader="$1" source="$2"
    shift 2
    local -a points=() wants=()
    screen_split_points "$@"
    local i=0 r g b
    SCREEN_MISS=""
    while read -r r g b; do
        if ! screen_near "$r" "$g" "$b" "${wants[i]}"; then
            SCREEN_MISS="(${points[2 * i]},${points[2 * i + 1]}): got $r $g $b, want #${wants[i]}"
            return 1
        fi
        i=$((i + 1))
    done < <("$reader" "$source" "${points[@]}" 2>/dev/null)
    ((i == ${#wants[@]})) || { SCREEN_MISS="cannot read the pixels of $source"; return 1; }
}

# Whether "R G B" lies within SCREEN_TOLERANCE (default 3) per channel of
# #RRGGBB. Usage: screen_near r g b RRGGBB
screen_near()
{
    local tolerance="${SCREEN_TOLERANCE:-3}" hex="$4" dr dg db
    dr=$(($1 - 16#${hex:0:2})) dg=$(($2 - 16#${hex:2:2})) db=$(($3 - 16#${hex:4:2}))
    ((dr >= -tolerance && dr <= tolerance && dg >= -tolerance && dg <= tolerance && db >= -tolerance && db <= tolerance))
}

# The pixel check for many points of a PNG at once, each on its own: one
# line per point, 1 where it is within SCREEN_TOLERANCE of its #RRGGBB and 0
# where not, all read in one pass. Fails when the pixels cannot be read.
# Usage: screen_each_looks shot.png x y RRGGBB [x y RRGGBB ...]
screen_each_looks()
{
    local file="$1"
    shift
    local -a points=() wants=()
    screen_split_points "$@"
    local i=0 r g b out=""
    while read -r r g b; do
        if screen_near "$r" "$g" "$b" "${wants[i]}"; then out+=$'1\n'; else out+=$'0\n'; fi
        i=$((i + 1))
    done < <(screen_pixel "$file" "${points[@]}" 2>/dev/null)
    ((i == ${#wants[@]})) || return 1
    printf '%s' "$out"
}

# Fails the test unless pixel (x, y) of a PNG is within 3 per channel of #RRGGBB.
screen_expect_pixel()
{
    local file="$1" x="$2" y="$3" hex="$4" what="$5"
    screen_looks "$file" "$x" "$y" "$hex" || fail "$what at $SCREEN_MISS"
}

# Text in a rectangle of a PNG, read by tesseract as one line: the crop is
# stretched to full contrast, scaled up 4x, turned dark-on-light and
# thresholded, which is what the OCR reads best. A plain rectangle reads as
# nothing (tesseract finds letters in an empty page).
# Usage: text=$(screen_ocr shot.png x y w h)
screen_ocr()
{
    local file="$1" x="$2" y="$3" w="$4" h="$5"
    local prepared="${file%.png}.ocr.png"
    command -v tesseract >/dev/null || fail "tesseract is missing: scripts/setup.sh installs tesseract-ocr"
    local spread
    spread="$(convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray \
        -format '%[fx:round(255*(maxima-minima))]' info:)"
    ((spread > 8)) || return 0
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -auto-level \
        -resize 400% -negate -threshold 50% -bordercolor white -border 20 "$prepared"
    tesseract "$prepared" - --psm 7 2>/dev/null | tr '\n' ' ' | sed 's/ *$//'
}

