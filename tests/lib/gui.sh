# shellcheck shell=bash
# A GUI test: the real executable's window on an X display, in a fresh
# HOME, with every program it started looked after.
#
# The suite runs in parallel (ctest -j), so every GUI test follows one rule:
# it works on an X server of its own, which sourcing this file starts (a
# private Xvfb; the server picks a free display number itself). An inherited
# DISPLAY is never used: tests must not share a display, a pointer, the
# keyboard focus or a window manager. A test that needs a window manager
# starts its own on its display (gui_start_openbox); one that needs another
# screen starts another Xvfb (screen_start_xvfb). Only OT_TEST_DISPLAY, set
# to watch the tests on a display of one's choice, overrides this; test.sh
# then runs the tests one at a time. What tests share beyond their display
# takes a ctest RESOURCE_LOCK in cmake/tests/*.cmake (RESOURCE_LOCK orca for
# every test that starts orca: `orca --replace` kills every orca of the
# user). In-process GoogleTest suites get the same through
# tests/lib/own_display.sh.
#
# Sourcing it sets up the test: strict mode (set -euo pipefail), a state
# folder GUI_STATE outside the HOME under test, its own display as above
# (its screen GUI_SCREEN, as WxH, when the test sets it before; 1280x1024),
# and an EXIT trap that runs the undo list and then stops everything started
# here (gui_pids, the programs from gui_start, the Xvfb). Defines the gui_
# functions.
[[ -n "${OT_LIB_GUI:-}" ]] && return 0
OT_LIB_GUI=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/screen.sh"

# A fresh, empty HOME for the program under test.
gui_fresh_home()
{
    GUI_HOME="$(mktemp -d /tmp/ot-gui-home.XXXXXX)"
    export GUI_HOME
}

# Starts openbox as the window manager on this display, unless one runs.
# An openbox started while the last test's one is still letting go of the
# display may give up at once: it is started again, up to three times, and
# a failure shows what it said.
gui_start_openbox()
{
    screen_wm_running && return 0
    local log="$GUI_STATE/openbox.log" pid
    for _ in 1 2 3; do
        openbox --sm-disable >"$log" 2>&1 &
        pid=$!
        gui_pids+=("$pid")
        common_until 5 eval "screen_wm_running || ! kill -0 $pid 2>/dev/null" || true
        screen_wm_running && return 0
        sleep 0.2
    done
    fail "openbox did not start: $(tr '\n' ' ' < "$log")"
}

# Starts the installer with HOME=$GUI_HOME and prints the id of its window.
# Usage: wid=$(gui_start /path/to/ot_installer); pid=$(gui_last_pid)
# What the wrapper records (every pid started, the last one, each exit
# status, the programs' stderr in stderr) stays in $GUI_STATE, outside the
# HOME under test.
gui_start()
{
    local exe="$1"
    rm -f "$GUI_STATE/last_pid"
    # The wrapper keeps the program's exit status in exit.<pid>. Each record
    # is written whole, then renamed into place.
    (
        HOME="$GUI_HOME" "$exe" >/dev/null 2>>"$GUI_STATE/stderr" &
        app=$!
        echo "$app" >> "$GUI_STATE/pids"
        echo "$app" > "$GUI_STATE/last_pid.new" && mv "$GUI_STATE/last_pid.new" "$GUI_STATE/last_pid"
        wait "$app"
        echo $? > "$GUI_STATE/exit.$app.new" && mv "$GUI_STATE/exit.$app.new" "$GUI_STATE/exit.$app"
    ) >/dev/null 2>&1 &
    common_until 20 test -s "$GUI_STATE/last_pid" || fail "could not start $exe"
    local app
    app="$(gui_last_pid)"

    # The framework may map a first window and replace it while it sets up
    # the native title bar, and may show it at its smallest size for a
    # moment: take the program's window once its id and size hold.
    # A program started under a tracer (strace) owns its window as the
    # tracer's child.
    local last="" now held=0 owner
    for _ in $(seq 150); do
        owner="$(pgrep -P "$app" -x ot_installer 2>/dev/null | head -1 || true)"
        owner="${owner:-$app}"
        echo "$owner" > "$GUI_STATE/window_pid"
        now="$(xdotool search --onlyvisible --pid "$owner" --name '^ot_installer$' 2>/dev/null | tail -1 || true)"
        if [[ -n "$now" ]]; then
            now="$now $(screen_size "$now" 2>/dev/null || true)"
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
    common_until 8 test -f "$GUI_STATE/exit.$1" || return 1
    cat "$GUI_STATE/exit.$1"
}

# Every hit area of the view, drawn in the square of `side` pixels at (ox, oy)
# of a client area w by h, lies inside that area and answers the pointer;
# SELECT ALL lights while pressed, and INSTALL then installs every format
# into $GUI_HOME.
# Usage: gui_expect_view_answers <window id> ox oy side w h
gui_expect_view_answers()
{
    local wid="$1" ox="$2" oy="$3" side="$4" w="$5" h="$6"
    local X Y origin areas entry name centre spot idle lit cx cy sx sy bundle
    origin="$(screen_origin "$wid")" || fail "the window is gone"
    read -r X Y <<< "$origin"
    _gui_answers_px() { echo $((ox + side * $1 / 1000)); }
    _gui_answers_py() { echo $((oy + side * $1 / 1000)); }
    _gui_answers_at() { xdotool mousemove $((X + $(_gui_answers_px "$1"))) $((Y + $(_gui_answers_py "$2"))); }
    # Waits for the frame that shows it: the pixel as wanted (on a busy
    # machine the repaint may take a while).
    _gui_answers_expect()
    {
        common_until 15 screen_window_looks "$wid" "$(_gui_answers_px "$1")" "$(_gui_answers_py "$2")" "$3" || fail "$4 at $SCREEN_MISS"
    }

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
        ((X + $(_gui_answers_px "$cx") < X + w && Y + $(_gui_answers_py "$cy") < Y + h)) || fail "$name lies outside the client area"
        _gui_answers_expect "$sx" "$sy" "$idle" "$name, idle"
        _gui_answers_at "$cx" "$cy"
        _gui_answers_expect "$sx" "$sy" "$lit" "$name, under the pointer"
    done

    # SELECT ALL lights only while pressed (probed beside its text, clear of
    # its rounded corners at any size); then INSTALL installs every format.
    _gui_answers_at 880 245
    xdotool mousedown 1
    _gui_answers_expect 807 245 86cf7a "SELECT ALL, pressed"
    xdotool mouseup 1
    _gui_answers_at 910 785
    xdotool click 1
    common_until 30 eval '[[ -d "$GUI_HOME/.vst3/Pellum.vst3" && -f "$GUI_HOME/.clap/Pellum.clap" && -d "$GUI_HOME/.lv2/Pellum.lv2" ]]' || true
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
        common_until 5 eval "! kill -0 $pid 2>/dev/null" || true
    done
    if [[ -f "$GUI_STATE/pids" ]]; then
        while read -r pid; do common_until 2 test -f "$GUI_STATE/exit.$pid" || true; done < "$GUI_STATE/pids"
    fi
    [[ -n "${SCREEN_XVFB_PID:-}" ]] && kill "$SCREEN_XVFB_PID" 2>/dev/null
    [[ -n "${GUI_HOME:-}" ]] && rm -rf "$GUI_HOME" 2>/dev/null
    rm -rf "$GUI_STATE" 2>/dev/null
    return 0
}

set -euo pipefail
gui_pids=()
GUI_STATE="$(mktemp -d /tmp/ot-gui-state.XXXXXX)"
undo+=(gui_cleanup)
trap common_run_undo EXIT
trap 'exit 130' INT TERM HUP
screen_own_display ${GUI_SCREEN:+"$GUI_SCREEN"} || exit 1
