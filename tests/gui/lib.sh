# Helpers for driving the real executable on the current X display.
# Source it; it expects DISPLAY to be set (test.sh starts Xvfb when needed).

set -euo pipefail

if [[ -z "${DISPLAY:-}" ]]; then
    echo "no DISPLAY: run through ./test.sh" >&2
    exit 1
fi

gui_pids=()

gui_cleanup()
{
    # Programs started from $(gui_start) are recorded in a file: a subshell
    # cannot add to gui_pids.
    if [[ -n "${GUI_HOME:-}" && -f "$GUI_HOME/.pids" ]]; then
        while read -r pid; do gui_pids+=("$pid"); done < "$GUI_HOME/.pids"
    fi
    for pid in "${gui_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # Not all of them are our children: wait for them to be gone.
    for pid in "${gui_pids[@]}"; do
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
    done
    sleep 0.1
    [[ -n "${GUI_HOME:-}" ]] && rm -rf "$GUI_HOME" 2>/dev/null
    return 0
}
trap gui_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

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
    for _ in $(seq 100); do
        gui_wm_running && return 0
        sleep 0.05
    done
    fail "openbox did not start"
}

# Starts the installer with HOME=$GUI_HOME and prints the id of its window.
# Usage: wid=$(gui_start /path/to/ot_installer)
gui_start()
{
    local exe="$1"
    rm -f "$GUI_HOME/.last_pid"
    # The wrapper keeps the program's exit status in .exit.<pid>.
    (
        HOME="$GUI_HOME" "$exe" >/dev/null 2>&1 &
        app=$!
        echo "$app" > "$GUI_HOME/.last_pid"
        echo "$app" >> "$GUI_HOME/.pids"
        wait "$app"
        echo $? > "$GUI_HOME/.exit.$app"
    ) >/dev/null 2>&1 &
    for _ in $(seq 100); do
        [[ -s "$GUI_HOME/.last_pid" ]] && break
        sleep 0.01
    done
    local app
    app="$(cat "$GUI_HOME/.last_pid")"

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

# Waits up to 8 s for a program started by gui_start to end; prints its exit
# status, or fails when it is still running.
gui_wait_exit()
{
    for _ in $(seq 160); do
        if [[ -f "$GUI_HOME/.exit.$1" ]]; then
            cat "$GUI_HOME/.exit.$1"
            return 0
        fi
        sleep 0.05
    done
    return 1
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

# Screenshot of a window's client area to a PNG file.
# The framework draws through shared memory, which a grab of the window
# itself misses: grab the screen and crop to the window.
gui_shot()
{
    local geometry
    geometry="$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h "+" x "+" y}')"
    import -silent -window root -crop "$geometry" +repage "$2"
}

# "R G B" of one pixel of a PNG, in 0..255.
gui_pixel()
{
    convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]\n" info:
}

# Succeeds when pixel (x, y) of a PNG is within 3 per channel of #RRGGBB.
gui_expect_pixel()
{
    local file="$1" x="$2" y="$3" hex="$4" what="$5"
    local want_r=$((16#${hex:0:2})) want_g=$((16#${hex:2:2})) want_b=$((16#${hex:4:2}))
    local r g b
    read -r r g b <<< "$(gui_pixel "$file" "$x" "$y")"
    if (( ${r} - want_r > 3 || want_r - ${r} > 3 || ${g} - want_g > 3 || want_g - ${g} > 3 || ${b} - want_b > 3 || want_b - ${b} > 3 )); then
        fail "$what at ($x,$y): got $r $g $b, want #$hex"
    fi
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
