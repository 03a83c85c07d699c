# Helpers for driving the real executable on an X display: the one place
# that starts an X server, takes screenshots and checks pixels.
#
#   source lib.sh              a GUI test: strict mode, its own Xvfb when
#                              DISPLAY is unset, cleanup of everything it
#                              started when the script ends
#   source lib.sh --functions  the functions only (test.sh, the sweep)

# Starts a private Xvfb on a display number it picks itself (-displayfd, so
# that parallel runs never race for a number) and sets GUI_XVFB_DISPLAY
# (":N") and GUI_XVFB_PID. The server takes clients once it has told the
# number. -noreset: a client that connects as the last one leaves must not
# find the server resetting. The caller stops it. Optional argument: the
# screen's size (default 1280x1024).
gui_start_xvfb()
{
    local numberfile n="" screen="${1:-1280x1024}"
    numberfile="$(mktemp /tmp/ot-xvfb-display.XXXXXX)"
    Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    GUI_XVFB_PID=$!
    for _ in $(seq 200); do
        read -r n < "$numberfile" && [[ -n "$n" ]] && break
        kill -0 "$GUI_XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$numberfile"
    if [[ ! "$n" =~ ^[0-9]+$ ]]; then
        kill "$GUI_XVFB_PID" 2>/dev/null
        echo "Xvfb did not start" >&2
        return 1
    fi
    GUI_XVFB_DISPLAY=":$n"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command every 50 ms until it succeeds, for at most the given whole
# number of seconds. Usage: gui_until 5 test -f "$file"
gui_until()
{
    local tries=$(($1 * 20))
    shift
    until "$@"; do
        tries=$((tries - 1))
        ((tries > 0)) || return 1
        sleep 0.05
    done
}

# A fresh, empty HOME for the program under test.
gui_fresh_home()
{
    GUI_HOME="$(mktemp -d /tmp/ot-gui-home.XXXXXX)"
    export GUI_HOME
}

# Starts openbox as the window manager on this display, unless one runs.
# A window manager is running when the window named by the root's
# _NET_SUPPORTING_WM_CHECK exists (a killed one leaves the property behind).
gui_wm_running()
{
    local id
    id="$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)"
    [[ -n "$id" ]] && xwininfo -id "$id" >/dev/null 2>&1
}

gui_start_openbox()
{
    gui_wm_running && return 0
    openbox --sm-disable >/dev/null 2>&1 &
    gui_pids+=($!)
    gui_until 5 gui_wm_running || fail "openbox did not start"
}

# Starts the installer with HOME=$GUI_HOME and prints the id of its window.
# Usage: wid=$(gui_start /path/to/ot_installer); pid=$(gui_last_pid)
# What the wrapper records (every pid started, the last one, each exit
# status) stays in $GUI_STATE, outside the HOME under test.
gui_start()
{
    local exe="$1"
    rm -f "$GUI_STATE/last_pid"
    # The wrapper keeps the program's exit status in exit.<pid>. Each record
    # is written whole, then renamed into place.
    (
        HOME="$GUI_HOME" "$exe" >/dev/null 2>&1 &
        app=$!
        echo "$app" >> "$GUI_STATE/pids"
        echo "$app" > "$GUI_STATE/last_pid.new" && mv "$GUI_STATE/last_pid.new" "$GUI_STATE/last_pid"
        wait "$app"
        echo $? > "$GUI_STATE/exit.$app.new" && mv "$GUI_STATE/exit.$app.new" "$GUI_STATE/exit.$app"
    ) >/dev/null 2>&1 &
    gui_until 5 test -s "$GUI_STATE/last_pid" || fail "could not start $exe"
    local app
    app="$(gui_last_pid)"

    # The framework may map a first window and replace it while it sets up
    # the native title bar, and may show it at its smallest size for a
    # moment: take the program's window once its id and size hold.
    local last="" now held=0
    for _ in $(seq 150); do
        now="$(xdotool search --onlyvisible --pid "$app" --name '^ot_installer$' 2>/dev/null | tail -1 || true)"
        if [[ -n "$now" ]]; then
            now="$now $(gui_size "$now" 2>/dev/null || true)"
        fi
        if [[ -n "$now" && "$now" == "$last" && "$now" != *" x" ]]; then
            held=$((held + 1))
            if ((held >= 3)); then
                echo "${now%% *}"
                return 0
            fi
        else
            held=0
        fi
        last="$now"
        sleep 0.2
    done
    fail "no window from $exe"
}

# The pid of the program that gui_start started last.
gui_last_pid() { cat "$GUI_STATE/last_pid"; }

# Waits up to 8 s for a program started by gui_start to end; prints its exit
# status, or fails when it is still running.
gui_wait_exit()
{
    gui_until 8 test -f "$GUI_STATE/exit.$1" || return 1
    cat "$GUI_STATE/exit.$1"
}

# Client-area size of a window as "WxH".
gui_size()
{
    xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}'
}

# Waits until the window's size is square, and prints it.
gui_wait_square()
{
    local size=""
    for _ in $(seq 100); do
        size="$(gui_size "$1")"
        local w="${size%x*}" h="${size#*x}"
        if [[ "$w" == "$h" ]]; then
            echo "$size"
            return 0
        fi
        sleep 0.05
    done
    echo "$size"
    return 1
}

# A window's client area on the screen as "WxH+X+Y"; fails when it is gone.
gui_geometry()
{
    local geometry
    geometry="$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h "+" x "+" y}')"
    [[ "$geometry" =~ ^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$ ]] || return 1
    echo "$geometry"
}

# Screenshot of a window's client area to a PNG file; fails when the window
# is gone. The framework draws through shared memory, which a grab of the
# window itself misses: grab the screen and crop to the window.
gui_shot()
{
    local geometry
    geometry="$(gui_geometry "$1")" || return 1
    import -silent -window root -crop "$geometry" +repage "$2"
}

# The format that makes ImageMagick print "R G B" (0..255) per point.
gui_pixel_format()
{
    while (($# >= 2)); do
        printf '%s' "%[fx:round(255*p{$1,$2}.r)] %[fx:round(255*p{$1,$2}.g)] %[fx:round(255*p{$1,$2}.b)]\n"
        shift 2
    done
}

# "R G B" of pixels of a PNG, in 0..255, one line per point.
# Usage: gui_pixel shot.png x y [x y ...]
gui_pixel()
{
    local file="$1"
    shift
    convert "$file" -format "$(gui_pixel_format "$@")" info:
}

# The same, read straight off a window on the screen, with no file between.
# Usage: gui_window_pixel <window id> x y [x y ...]
gui_window_pixel()
{
    local geometry
    geometry="$(gui_geometry "$1")" || return 1
    shift
    import -silent -window root -crop "$geometry" +repage -format "$(gui_pixel_format "$@")" info:
}

# The pixel check: succeeds when each pixel (x, y) of a PNG is within
# GUI_TOLERANCE (default 3) per channel of its #RRGGBB. After a miss,
# GUI_MISS tells which pixel and what it was.
# Usage: gui_looks shot.png x y RRGGBB [x y RRGGBB ...]
gui_looks() { gui_match_pixels gui_pixel "$@"; }

# The same check on what a window shows now.
# Usage: gui_window_looks <window id> x y RRGGBB [x y RRGGBB ...]
gui_window_looks() { gui_match_pixels gui_window_pixel "$@"; }

gui_match_pixels()
{
    local reader="$1" source="$2"
    shift 2
    local -a points=() wants=()
    while (($# >= 3)); do
        points+=("$1" "$2")
        wants+=("$3")
        shift 3
    done
    local tolerance="${GUI_TOLERANCE:-3}" i=0 r g b hex dr dg db
    GUI_MISS=""
    while read -r r g b; do
        hex="${wants[i]}"
        dr=$((r - 16#${hex:0:2})) dg=$((g - 16#${hex:2:2})) db=$((b - 16#${hex:4:2}))
        if ((dr < -tolerance || dr > tolerance || dg < -tolerance || dg > tolerance || db < -tolerance || db > tolerance)); then
            GUI_MISS="(${points[2 * i]},${points[2 * i + 1]}): got $r $g $b, want #$hex"
            return 1
        fi
        i=$((i + 1))
    done < <("$reader" "$source" "${points[@]}" 2>/dev/null)
    ((i == ${#wants[@]})) || { GUI_MISS="cannot read the pixels of $source"; return 1; }
}

# Fails the test unless pixel (x, y) of a PNG is within 3 per channel of #RRGGBB.
gui_expect_pixel()
{
    local file="$1" x="$2" y="$3" hex="$4" what="$5"
    gui_looks "$file" "$x" "$y" "$hex" || fail "$what at $GUI_MISS"
}

# Text in a rectangle of a PNG, read by tesseract as one line: the crop is
# stretched to full contrast, scaled up 4x, turned dark-on-light and
# thresholded, which is what the OCR reads best. A plain rectangle reads as
# nothing (tesseract finds letters in an empty page).
# Usage: text=$(gui_ocr shot.png x y w h)
gui_ocr()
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

# Every hit area of the view, drawn in the square of `side` pixels at (ox, oy)
# of a client area w by h, lies inside that area and answers the pointer;
# SELECT ALL lights while pressed, and INSTALL then installs every format
# into $GUI_HOME.
# Usage: gui_expect_view_answers <window id> ox oy side w h
gui_expect_view_answers()
{
    local wid="$1" ox="$2" oy="$3" side="$4" w="$5" h="$6"
    local X Y geometry areas entry name centre spot idle lit cx cy sx sy bundle
    local shot="$GUI_STATE/answers.png"
    # The client area's own position: xdotool's is off by the frame under
    # some window managers.
    geometry="$(gui_geometry "$wid")" || fail "the window is gone"
    X="${geometry#*+}" && X="${X%+*}"
    Y="${geometry##*+}"
    _answers_px() { echo $((ox + side * $1 / 1000)); }
    _answers_py() { echo $((oy + side * $1 / 1000)); }
    _answers_at() { xdotool mousemove $((X + $(_answers_px "$1"))) $((Y + $(_answers_py "$2"))); sleep 0.3; }
    _answers_snap() { gui_shot "$wid" "$shot"; }
    _answers_probe() { gui_expect_pixel "$shot" "$(_answers_px "$1")" "$(_answers_py "$2")" "$3" "$4"; }

    _answers_snap
    # Every hit area lies inside the client area and answers the pointer:
    # name | centre x, y | probe x, y (tenths of units) | idle | hovered
    areas=(
        "EULA|90 785|50 785|5e5c5c|848181"
        "MANUAL|205 785|165 785|5e5c5c|848181"
        "WEBSITE|320 785|280 785|5e5c5c|848181"
        "SUPPORT|435 785|395 785|5e5c5c|848181"
        "INSTALL|910 785|867 785|5e5c5c|848181"
        "VST3|265 350|450 310|474545|5e5c5c"
        "CLAP|735 350|920 310|474545|5e5c5c"
        "LV2|265 470|450 430|474545|5e5c5c"
    )
    for entry in "${areas[@]}"; do
        IFS='|' read -r name centre spot idle lit <<< "$entry"
        read -r cx cy <<< "$centre"
        read -r sx sy <<< "$spot"
        ((X + $(_answers_px "$cx") < X + w && Y + $(_answers_py "$cy") < Y + h)) || fail "$name lies outside the client area"
        gui_expect_pixel "$shot" "$(_answers_px "$sx")" "$(_answers_py "$sy")" "$idle" "$name, idle"
        _answers_at "$cx" "$cy"
        _answers_snap
        _answers_probe "$sx" "$sy" "$lit" "$name, under the pointer"
    done

    # SELECT ALL lights only while pressed (probed beside its text, clear of
    # its rounded corners at any size); then INSTALL installs every format.
    _answers_at 880 245
    xdotool mousedown 1
    sleep 0.3
    _answers_snap
    xdotool mouseup 1
    _answers_probe 807 245 86cf7a "SELECT ALL, pressed"
    _answers_at 910 785
    xdotool click 1
    for _ in $(seq 50); do
        [[ -d "$GUI_HOME/.vst3/Pellum.vst3" && -f "$GUI_HOME/.clap/Pellum.clap" && -d "$GUI_HOME/.lv2/Pellum.lv2" ]] && break
        sleep 0.1
    done
    for bundle in .vst3/Pellum.vst3 .clap/Pellum.clap .lv2/Pellum.lv2; do
        [[ -e "$GUI_HOME/$bundle" ]] || fail "INSTALL did not install $bundle"
    done
}

gui_cleanup()
{
    # Programs started from $(gui_start) are recorded in a file: a subshell
    # cannot add to gui_pids.
    local pids=("${gui_pids[@]}") pid
    if [[ -f "$GUI_STATE/pids" ]]; then
        while read -r pid; do pids+=("$pid"); done < "$GUI_STATE/pids"
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # Not all of them are our children: wait for them to be gone, and for
    # gui_start's wrappers to have written what they keep.
    for pid in "${pids[@]}"; do
        gui_until 5 eval "! kill -0 $pid 2>/dev/null" || true
    done
    if [[ -f "$GUI_STATE/pids" ]]; then
        while read -r pid; do gui_until 2 test -f "$GUI_STATE/exit.$pid" || true; done < "$GUI_STATE/pids"
    fi
    [[ -n "${GUI_XVFB_PID:-}" ]] && kill "$GUI_XVFB_PID" 2>/dev/null
    [[ -n "${GUI_HOME:-}" ]] && rm -rf "$GUI_HOME" 2>/dev/null
    rm -rf "$GUI_STATE" 2>/dev/null
    return 0
}

[[ "${1:-}" == --functions ]] && return 0

set -euo pipefail

gui_pids=()
GUI_STATE="$(mktemp -d /tmp/ot-gui-state.XXXXXX)"
trap gui_cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
    gui_start_xvfb || exit 1
    export DISPLAY="$GUI_XVFB_DISPLAY"
fi
