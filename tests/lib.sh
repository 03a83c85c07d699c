# The one library of the shell tests: the X display, the real executable's
# window, the disk read back, the engine's command-line driver.
#
#   source tests/lib.sh --functions  the functions only (test.sh, the sweep,
#                                    the mutation check)
#   source tests/lib.sh gui          a GUI test: strict mode, its own Xvfb
#                                    when DISPLAY is unset, everything it
#                                    started stopped when the script ends
#   source tests/lib.sh e2e          a GUI test of the installer named by
#                                    EXE, with the view's tables read from
#                                    OT_INSTALL_TOOL
#   source tests/lib.sh engine       a test of the engine alone through
#                                    OT_ENGINE_TOOL: no display, a scratch
#                                    folder, no exit on the first error
#
# What a test changes outside its own files (mounts, immutable flags, held
# keys, stopped processes) goes on `undo` as a command; the commands run in
# reverse order however the test ends.

fail() { echo "FAIL: $*" >&2; exit 1; }

GUI_LIB_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# A test that cannot run here says why and reports itself skipped.
skip() { echo "SKIP: $*"; exit 77; }

# ---- the X display ------------------------------------------------------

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

# An openbox started while the last test's one is still letting go of the
# display may give up at once: it is started again, up to three times, and
# a failure shows what it said.
gui_start_openbox()
{
    gui_wm_running && return 0
    local log="$GUI_STATE/openbox.log" pid
    for _ in 1 2 3; do
        openbox --sm-disable >"$log" 2>&1 &
        pid=$!
        gui_pids+=("$pid")
        gui_until 5 eval "gui_wm_running || ! kill -0 $pid 2>/dev/null" || true
        gui_wm_running && return 0
        sleep 0.2
    done
    fail "openbox did not start: $(tr '\n' ' ' < "$log")"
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
    gui_until 20 test -s "$GUI_STATE/last_pid" || fail "could not start $exe"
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

# Waits until the program behind a window has handled every input event
# sent so far: it answers a _NET_WM_PING as it reads it, after all of them.
# A second argument asks for that many pings in turn (2: and a display tick
# after that, when what it handled is drawn).
gui_sync_input()
{
    "$GUI_LIB_DIR/gui/x11_client.py" ping "$1" --rounds "${2:-1}" >/dev/null 2>&1 || fail "window $1 did not answer a ping"
}

# Client-area size of a window as "WxH".
gui_size()
{
    xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}'
}

# Waits until the window's size is square, and prints it; with a second
# argument, a square other than that size (the one before a resize from
# outside, which may take a moment to arrive). At most 20 s.
gui_wait_square()
{
    local size="" before="${2:-}"
    for _ in $(seq 400); do
        size="$(gui_size "$1")"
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
gui_geometry()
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
gui_settled_geometry()
{
    local wid="$1" limit="${2:-20}" last="" now held=0
    gui_until "$limit" eval "xprop -id $wid _NET_WM_ICON 2>/dev/null | grep -q '= '" || return 1
    if gui_wm_running; then
        gui_until "$limit" eval "xprop -id $wid WM_STATE 2>/dev/null | grep -q 'window state'" || return 1
    fi
    local tries=$((limit * 10))
    while ((tries-- > 0)); do
        now="$(gui_geometry "$wid")" || return 1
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
gui_origin()
{
    local geometry
    geometry="$(gui_geometry "$1")" || return 1
    geometry="${geometry#*+}"
    echo "${geometry%+*} ${geometry#*+}"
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
    local X Y origin areas entry name centre spot idle lit cx cy sx sy bundle
    origin="$(gui_origin "$wid")" || fail "the window is gone"
    read -r X Y <<< "$origin"
    _answers_px() { echo $((ox + side * $1 / 1000)); }
    _answers_py() { echo $((oy + side * $1 / 1000)); }
    _answers_at() { xdotool mousemove $((X + $(_answers_px "$1"))) $((Y + $(_answers_py "$2"))); }
    # Waits for the frame that shows it: the pixel as wanted (on a busy
    # machine the repaint may take a while).
    _answers_expect()
    {
        gui_until 15 gui_window_looks "$wid" "$(_answers_px "$1")" "$(_answers_py "$2")" "$3" || fail "$4 at $GUI_MISS"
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
        ((X + $(_answers_px "$cx") < X + w && Y + $(_answers_py "$cy") < Y + h)) || fail "$name lies outside the client area"
        _answers_expect "$sx" "$sy" "$idle" "$name, idle"
        _answers_at "$cx" "$cy"
        _answers_expect "$sx" "$sy" "$lit" "$name, under the pointer"
    done

    # SELECT ALL lights only while pressed (probed beside its text, clear of
    # its rounded corners at any size); then INSTALL installs every format.
    _answers_at 880 245
    xdotool mousedown 1
    _answers_expect 807 245 86cf7a "SELECT ALL, pressed"
    xdotool mouseup 1
    _answers_at 910 785
    xdotool click 1
    gui_until 30 eval '[[ -d "$GUI_HOME/.vst3/Pellum.vst3" && -f "$GUI_HOME/.clap/Pellum.clap" && -d "$GUI_HOME/.lv2/Pellum.lv2" ]]' || true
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

# ---- the disk ----------------------------------------------------------

# The format table, as the program has it (`<tool> formats`): `formats` lists
# the lower-case names; ext[<lower>] is the extension with its dot;
# folder_of, ext_of (no dot) and bundle_of are keyed by the display name.
formats=()
declare -gA ext=() folder_of=() ext_of=() bundle_of=()
read_formats()
{
    local tool="$1" name extension folder bundle
    while read -r name extension folder bundle; do
        formats+=("${name,,}")
        ext[${name,,}]="$extension"
        folder_of[$name]="$folder"
        ext_of[$name]="${extension#.}"
        bundle_of[$name]="$bundle"
    done < <("$tool" formats)
    ((${#formats[@]} == 3)) || fail "'$tool formats' lists ${#formats[@]} formats, want 3"
}

# The product's bundle of a format, named in either case.
bundle_name() { echo "$OT_PRODUCT_NAME${ext[${1,,}]}"; }

# Every entry below a path (itself included) with its kind, mode, size,
# content hash and link target: equal listings mean byte-identical trees.
# A missing path lists as "absent".
tree_sig()
{
    local path="$1"
    [[ -e "$path" || -L "$path" ]] || { echo absent; return; }
    (
        cd "$(dirname "$path")" || exit 1
        local name
        name="$(basename "$path")"
        # A folder's size depends on the file system, so only files show one.
        find "$name" \( -type d -printf '%p d %m\n' \) -o -printf '%p %y %m %s %l\n' | LC_ALL=C sort
        find "$name" -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum
    )
}

# Hidden entries of ours that a step left in a folder: staging, trash, or
# anything else named after the product.
leftovers() { find "$1" -mindepth 1 -maxdepth 1 -name ".$OT_PRODUCT_NAME*" -printf '%f\n' 2>/dev/null; }

# An old bundle of a format in a folder: a few files of random bytes in the
# bundle's usual shape, so that any change to it shows in tree_sig.
#   make_old_bundle <folder> <format> [KiB]
make_old_bundle()
{
    local folder="$1" fmt="${2^^}" kib="${3:-256}" bundle
    bundle="$folder/$(bundle_name "$fmt")"
    mkdir -p "$folder"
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
        *) fail "make_old_bundle: no format $fmt" ;;
    esac
}

# A loop-mounted ext4 image of the given size at $scratch/mnt (image
# $scratch/disk.img), unmounted at the end; a power cut is simulated on it.
# Skips where images cannot be mounted here.
mount_image()
{
    [[ "$(id -u)" == 0 ]] || skip "mounting an image needs root"
    command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is missing"
    image="$scratch/disk.img" mnt="$scratch/mnt"
    mkdir -p "$mnt"
    truncate -s "$1" "$image"
    mkfs.ext4 -q -F "$image" || fail "mkfs.ext4 failed"
    mount -o loop "$image" "$mnt" 2>"$scratch/mount.log" || skip "no loop device: $(cat "$scratch/mount.log")"
    undo+=("umount -l $(printf %q "$mnt")")
}

# Unmounts the image after a cut and mounts it again: what survives shows.
remount()
{
    umount "$mnt" || fail "cannot unmount after the power cut"
    mount -o loop "$image" "$mnt" || fail "cannot mount the image again"
}


# ---- the engine alone ----------------------------------------------------

# The engine's three folder arguments with only one format's folder given.
only()
{
    local f="$1" folder="$2" out=() g
    for g in "${formats[@]}"; do
        if [[ "$g" == "$f" ]]; then out+=("$folder"); else out+=(-); fi
    done
    echo "${out[@]}"
}

# Modification times of the files, kept apart so that a run whose failed
# utimensat was forgiven can still be compared by content.
tree_times() { [[ -e "$1" ]] && find "$1" -type f -printf '%P %T@\n' | LC_ALL=C sort; }

# Reference trees, made once: refs/<f>.old and refs/<f>.new hold the
# listing of each format's old and newly installed bundle; the old bundles
# themselves are kept to copy from.
make_refs()
{
    local f
    mkdir -p "$refs"
    for f in "${formats[@]}"; do
        make_old_bundle "$refs/old/$f" "$f"
        tree_sig "$refs/old/$f/$(bundle_name "$f")" > "$refs/$f.old"
        # shellcheck disable=SC2046
        "$tool" engine install $(only "$f" "$refs/new/$f") >/dev/null || fail "reference install of $f failed"
        tree_sig "$refs/new/$f/$(bundle_name "$f")" > "$refs/$f.new"
        tree_times "$refs/new/$f/$(bundle_name "$f")" > "$refs/$f.times"
    done
}

# A format folder holding only the old bundle.
reset_folder()
{
    local f="$1" folder="$2"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp -a "$refs/old/$f/$(bundle_name "$f")" "$folder/"
}

# Which complete bundle the path holds: old, new, absent or "broken".
bundle_state()
{
    local f="$1" path="$2" sig
    sig="$(tree_sig "$path")"
    if [[ "$sig" == absent ]]; then echo absent
    elif [[ "$sig" == "$(cat "$refs/$f.old")" ]]; then echo old
    elif [[ "$sig" == "$(cat "$refs/$f.new")" ]]; then echo new
    else echo broken; fi
}

# The engine once more, without faults; the state it must leave.
rerun_expect()
{
    local f="$1" folder="$2" mode="$3" want="$4" what="$5" state
    # shellcheck disable=SC2046
    "$tool" engine "$mode" $(only "$f" "$folder") >"$scratch/rerun.log" 2>&1 ||
        fail "$what: the next $mode failed: $(cat "$scratch/rerun.log")"
    state="$(bundle_state "$f" "$folder/$(bundle_name "$f")")"
    [[ "$state" == "$want" ]] || fail "$what: after the next $mode the bundle is $state, want $want"
    [[ -z "$(leftovers "$folder")" ]] || fail "$what: staging left after the next $mode: $(leftovers "$folder")"
}

# strace must be there, and must trace and inject here: a missing or broken
# one makes the test a skip, never a pass.
require_strace()
{
    command -v strace >/dev/null || skip "strace is not installed"
    strace -qq -o "$scratch/probe.log" -e trace=openat -e inject=openat:error=ENOENT:when=1 /bin/true >/dev/null 2>&1
    grep -q '(INJECTED)' "$scratch/probe.log" 2>/dev/null ||
        skip "strace cannot trace and inject here: $(head -c 300 "$scratch/probe.log" 2>/dev/null)"
}

# Occurrences of a system call in one run of a command (main thread only,
# as the injection counts them).
#   count_calls <call> [strace options...] -- <command...>
count_calls()
{
    local call="$1" opts=()
    shift
    while [[ "$1" != -- ]]; do opts+=("$1"); shift; done
    shift
    rm -f "$scratch/count.log"
    strace -qq -o "$scratch/count.log" -e trace="$call" "${opts[@]}" "$@" >/dev/null 2>&1
    [[ -f "$scratch/count.log" ]] || fail "strace wrote no trace of $*"
    grep -c "^$call(" "$scratch/count.log" || true
}

# ---- the installer's view (e2e) -----------------------------------------

# Hit areas of the view at 600 by 600, "x y w h", and the hint line as
# "label", from the install tool rather than copied here.
declare -gA area=()
e2e_read_tables()
{
    local name x y w h
    while read -r name x y w h; do
        area[$name]="$x $y $w $h"
    done < <("$OT_INSTALL_TOOL" layout 600)
    for name in EULA MANUAL WEBSITE SUPPORT INSTALL SELECT_ALL VST3 CLAP LV2 label; do
        [[ -n "${area[$name]:-}" ]] || fail "'$OT_INSTALL_TOOL layout' names no $name area"
    done
}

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

# The program done with the input sent so far, and a display tick after
# that, when what it handled is drawn: two pings answered in turn.
settle() { gui_sync_input "$WID" 2; }

# Pointer moves, in view coordinates.
point() { xdotool mousemove $((X + $1)) $((Y + $2)); settle; }
click() { point "$1" "$2"; xdotool click 1; settle; }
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
    for _ in $(seq 60); do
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
    local colour
    colour="$(await_card)"
    [[ "$colour" != none ]] || fail "no result card after INSTALL"
    echo "$colour"
}

# The colour of the card that the action just taken shows (none after ten
# looks a second for the given seconds, 10 by default, or more).
await_card()
{
    local colour=none tries=$((${1:-10} * 10))
    for _ in $(seq "$tries"); do
        snap
        colour="$(card_colour)"
        [[ "$colour" != none ]] && break
        sleep 0.1
    done
    echo "$colour"
}

# The installed bundle of a format must equal, byte for byte, what unzip
# makes of its archive (<archives>/<format>.zip); prints its file count.
#   bundle_matches_archive <format> <archives folder>
bundle_matches_archive()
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

# Waits until no card is left in the middle of the view.
wait_card_gone()
{
    for _ in $(seq 120); do
        snap
        [[ "$(card_colour)" == none ]] && return 0
        sleep 0.25
    done
    fail "the result card did not fade"
}

# Writes a settings file that names the three folders.
write_settings()
{
    local vst3="$1" clap="$2" lv2="$3"
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Plugin_Manager_Settings CLAP_Path="%s" VST3_Path="%s" LV2_Path="%s"/>\r\n' \
        "$clap" "$vst3" "$lv2" > "$SETTINGS"
}

# ---- plug-in hosts ----------------------------------------------------------

# A host's run must end well and print a line that matches; each miss is
# shown and counted in `failures`.
#   check <label> <extended regex the output must match> <command...>
check()
{
    local label="$1" pattern="$2"
    shift 2
    local output status
    output="$(timeout 60 "$@" 2>&1)"
    status=$?
    if ((status == 0)) && grep -Eq -- "$pattern" <<<"$output"; then
        echo "ok    $label: $(grep -E -m1 -- "$pattern" <<<"$output")"
    else
        echo "FAIL  $label (exit $status), output:"
        sed 's/^/      /' <<<"$output"
        failures=$((failures + 1))
    fi
}

# ---- the release ---------------------------------------------------------

# Where the release installer is, and the archives it carries:
#   OT_RELEASE_DIR       folder of the release (default <repo>/dist)
#   OT_RELEASE_ARCHIVES  folder with its vst3.zip clap.zip lv2.zip (default:
#                        carved out of the installer, where they are stored
#                        byte for byte)

# release_locate <repo>: sets RELEASE_EXE; without a release, skips (77).
release_locate()
{
    local dir="${OT_RELEASE_DIR:-$1/dist}"
    RELEASE_EXE="$dir/ot_installer"
    if [[ ! -x "$RELEASE_EXE" ]]; then
        skip "no release installer at $RELEASE_EXE (scripts/release.sh makes it)"
    fi
    if [[ -f "$dir/SHA256SUMS" ]] && ! (cd "$dir" && sha256sum --quiet -c SHA256SUMS); then
        fail "$dir does not match its SHA256SUMS"
    fi
    RELEASE_EXE="$(realpath "$RELEASE_EXE")"
}

# release_archives <repo> <work-folder>: prints the folder that holds the
# release's three archives.
release_archives()
{
    local a
    if [[ -n "${OT_RELEASE_ARCHIVES:-}" ]]; then
        for a in vst3 clap lv2; do
            [[ -s "$OT_RELEASE_ARCHIVES/$a.zip" ]] || fail "no $OT_RELEASE_ARCHIVES/$a.zip"
        done
        echo "$OT_RELEASE_ARCHIVES"
        return 0
    fi
    command -v python3 >/dev/null || skip "python3 is not installed"
    mkdir -p "$2/archives"
    python3 "$1/tests/release/carve_archives.py" "$RELEASE_EXE" "$2/archives" >&2 || return 1
    echo "$2/archives"
}

# ---- set-up by mode -----------------------------------------------------

undo=()
lib_cleanup()
{
    local status=$? i
    for ((i = ${#undo[@]} - 1; i >= 0; i--)); do
        eval "${undo[i]}" >/dev/null 2>&1 || true
    done
    [[ -n "${GUI_STATE:-}" ]] && gui_cleanup
    [[ -n "${scratch:-}" ]] && rm -rf "$scratch"
    return "$status"
}

case "${1:---functions}" in
    --functions)
        return 0
        ;;
    gui | e2e)
        set -euo pipefail
        gui_pids=()
        GUI_STATE="$(mktemp -d /tmp/ot-gui-state.XXXXXX)"
        trap lib_cleanup EXIT
        trap 'exit 130' INT TERM HUP
        if [[ -z "${DISPLAY:-}" ]]; then
            gui_start_xvfb || exit 1
            export DISPLAY="$GUI_XVFB_DISPLAY"
        fi
        if [[ "$1" == e2e ]]; then
            : "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
            : "${OT_INSTALL_TOOL:?OT_INSTALL_TOOL must name ot_install_tool of the build (ctest sets it)}"
            # shellcheck source=/dev/null
            source "$OT_PRODUCT_ENV"
            e2e_read_tables
            read_formats "$OT_INSTALL_TOOL"
        fi
        ;;
    engine)
        # Steps are expected to fail here: each test checks statuses itself.
        set -uo pipefail
        : "${OT_ENGINE_TOOL:?OT_ENGINE_TOOL names ot_engine_tool}"
        # shellcheck source=/dev/null
        source "${OT_PRODUCT_ENV:?}"
        tool="$OT_ENGINE_TOOL"
        # LeakSanitizer cannot work under strace's ptrace; a sanitizer build
        # of the tool still checks everything else.
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
        scratch="$(mktemp -d /tmp/ot-tx.XXXXXX)"
        refs="$scratch/refs"
        trap lib_cleanup EXIT
        read_formats "$tool"
        ;;
    *)
        fail "tests/lib.sh: no mode $1"
        ;;
esac
