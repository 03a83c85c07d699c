#!/usr/bin/env bash
# Starts the real installer once for each of a few hundred hostile settings
# files (cases.sh), each in a fresh sandbox, and checks that it never crashes
# or hangs, never changes the settings file, and leaves the sandbox as it was
# but for the folders the file names.
#
# Each start is measured against the start-up budget, relative to idle starts
# with a plain file run alone first, in the same run (the median of three):
# the window painted within budget_ratio times the idle start's time (and a
# fixed slack for the scheduler), and the
# peak resident size (VmHWM, read as the start ends) no more than budget_kb
# above the idle start's. A start later than that is compared again with a
# start of the plain file made right before it in the same lane, so under
# the same load (the lanes run at once, and the machine may be busy); it is
# over budget only when it is late against that too, twice in a row.
#
# Usage: settings_sweep.sh /path/to/ot_installer [regex on "category name"]
# Environment: SWEEP_JOBS (parallel instances, default 3, each on its own X
# display), SWEEP_KEEP (where failing cases are kept, default ./sweep-failures).
set -uo pipefail

# Paths are bytes here, whatever the locale: some cases hold invalid UTF-8.
# The program itself gets the locale it was given.
app_locale=(-u LC_ALL)
[[ -n "${LC_ALL+x}" ]] && app_locale=(LC_ALL="$LC_ALL")
export LC_ALL=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/cases.sh"

exe="$(realpath "$1")"
filter="${2:-}"
jobs="${SWEEP_JOBS:-3}"
keep="${SWEEP_KEEP:-$PWD/sweep-failures}"
start_limit=40   # seconds until the window must be painted
quit_limit=10    # seconds until SIGTERM must have ended it
budget_ratio=8   # the painted window within this many times the idle start's time,
budget_slack_ms=500 # plus this, for the scheduler's jitter on a start of a few hundred ms
budget_kb=65536  # peak resident size above the idle start

[[ -x "$exe" ]] || { echo "no executable at $1" >&2; exit 2; }

work="$(mktemp -d /tmp/ot-sweep-work.XXXXXX)"
xvfb_pids=()
keeper_pids=()
lane_pids=()
cleanup()
{
    local p
    for p in "${lane_pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${lane_pids[@]}"; do wait "$p" 2>/dev/null; done
    for p in "${keeper_pids[@]}" "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work" /tmp/ot-sweep-case."$$".* 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mapfile -t cases < <(case_list | grep -E -- "${filter:-.}")
(( ${#cases[@]} > 0 )) || { echo "no case matches '$filter'" >&2; exit 2; }
rm -rf "$keep"

# One display per lane, so that screenshots never catch another instance's
# window: private ones (or the one named to watch, for the first lane).
displays=()
[[ -n "${OT_TEST_DISPLAY:-}" ]] && displays+=("$OT_TEST_DISPLAY")
while (( ${#displays[@]} < jobs )); do
    screen_start_xvfb || exit 2
    xvfb_pids+=("$SCREEN_XVFB_PID")
    displays+=("$SCREEN_XVFB_DISPLAY")
done

# An X server resets when its last client leaves, and a program that connects
# just then loses its connection: keep one client on each display.
for d in "${displays[@]}"; do
    DISPLAY="$d" xprop -root -spy _OT_SWEEP_KEEPALIVE >/dev/null 2>&1 &
    keeper_pids+=($!)
done

# The folders, absolute and physical, that making the folder a value names
# would add to the sandbox as it stands now. Two readings of the path:
#   lexical: "." and ".." resolved in the text first ("/.." stays "/");
#   walked:  component after component through the file system, as mkdir -p.
# "~" and "~/..." are below HOME, "~name/..." below that user's home (an
# unknown user names nothing); a value without a leading "/" is below the
# working directory. A value over 4096 bytes or 1024 steps names nothing.
# Nothing is made below a name that exists but is no folder, nor a component
# over 255 bytes, nor a path over 4095 bytes.
folders_for()
{
    local mode="$1" v="$2" p LC_ALL=C
    folders=()
    (( ${#v} > 4096 )) && return 0
    # The steps: the pieces between slashes and line ends that hold a byte.
    # Split in this shell, with no globbing (set -f, undone on return).
    local pieces=0 piece IFS=$'/\n' -
    local -a split
    set -f
    # shellcheck disable=SC2206 # split on purpose, globbing off
    split=($v)
    IFS=$' \t\n'
    for piece in "${split[@]}"; do [[ -n $piece ]] && pieces=$((pieces + 1)); done
    (( pieces > 1024 )) && return 0
    case "$v" in
        "~" | "~/"*) p="$H${v:1}" ;;
        "~"*)
            local user="${v:1}" dir
            user="${user%%/*}"
            dir="$(getent passwd "$user" | cut -d: -f6)"
            [[ -n "$dir" ]] || return 0
            p="$dir/${v#*/}"; [[ "$v" == */* ]] || p="$dir" ;;
        /*) p="$v" ;;
        *) p="$C/$v" ;;
    esac

    local -a parts=() names=()
    IFS=/
    # shellcheck disable=SC2206 # split on purpose, globbing off
    parts=($p)
    IFS=$' \t\n'
    local c
    for c in "${parts[@]}"; do
        case "$c" in
            "" | .) ;;
            ..) if [[ $mode == lexical ]]; then
                    (( ${#names[@]} )) && unset 'names[-1]'
                else
                    names+=("$c")
                fi ;;
            *) names+=("$c") ;;
        esac
    done

    local cur="" logical="" missing=0 next
    for c in "${names[@]}"; do
        logical+="/$c"
        if [[ $c == .. ]]; then
            cur="${cur%/*}"
            [[ -d "${cur:-/}" ]] && missing=0
            continue
        fi
        next="$cur/$c"
        if (( ! missing )); then
            if [[ -d "$next" ]]; then
                if [[ -L "$next" ]]; then
                    cur="$(realpath -- "$next")"
                    [[ $cur == / ]] && cur=""
                else
                    cur="$next"
                fi
                continue
            fi
            [[ -e "$next" || -L "$next" ]] && return 0
            missing=1
        fi
        (( ${#c} > 255 || ${#logical} > 4095 )) && return 0
        folders+=("$next")
        cur="$next"
    done
}

# From the case's statements: required[] holds the folders both readings of
# a "must" value make, allowed[] those that any reading of any value makes;
# both relative to the sandbox. Fails when a folder would be outside it.
expectations()
{
    required=() allowed=()
    local kind value d
    local -A lex walked
    while IFS= read -r -d '' kind && IFS= read -r -d '' value; do
        [[ -z "$value" ]] && continue   # an empty value names no folder
        lex=() walked=()
        folders_for lexical "$value"
        for d in "${folders[@]}"; do lex[$d]=1; done
        folders_for walked "$value"
        for d in "${folders[@]}"; do walked[$d]=1; done
        for d in "${!lex[@]}" "${!walked[@]}"; do
            [[ "$d" == "$R"/* ]] || { echo "case names $d, outside the sandbox"; return 1; }
            allowed[${d#"$R"/}]=1
            [[ $kind == must && -n "${lex[$d]:-}" && -n "${walked[$d]:-}" ]] && required[${d#"$R"/}]=1
        done
    done < "$META"
    return 0
}

# Everything in the sandbox but the desktop settings cache, one record per
# entry: the path alone for a folder; type, mode, size, inode and time for
# anything else.
snapshot()
{
    find "$R" -mindepth 1 \( -path "$H/.cache/dconf" -prune \) -o \( -path "$H/.cache" \) -o \
        \( -type d -printf 'd\t-\t-\t-\t-\t%P\0' \) -o -printf '%y\t%m\t%s\t%i\t%T@\t%P\0' | sort -z
}

# The path of a snapshot record, into $p.
record_path() { local k; p="$1"; for k in 1 2 3 4 5; do p="${p#*$'\t'}"; done; }


# The paint watcher (paint_watch.py) of this shell, on the given display:
# one process for all of a lane's starts. Its errors go to watch.<lane>.
watch_start()
{
    coproc WATCH { DISPLAY="$1" exec "$here/paint_watch.py" 2>>"$work/watch.$2"; }
}
watch_stop()
{
    local p="${WATCH_PID:-}" to="${WATCH[1]:-}" from="${WATCH[0]:-}"
    [[ -n "$to" ]] && eval "exec $to>&-"
    [[ -n "$from" ]] && eval "exec $from<&-"
    [[ -n "$p" ]] && wait "$p" 2>/dev/null
    return 0
}

# Runs one case; prints "category<TAB>name<TAB>crash hang over modified
# stray missing<TAB>seconds<TAB>ms to the window<TAB>peak kB<TAB>detail".
run_case()
{
    local cat="$1" name="$2" lane="$3"
    local crash=0 hang=0 over=0 modified=0 stray=0 missing=0 detail=() ms=-1 kb=-1
    R="$(realpath "$(mktemp -d "/tmp/ot-sweep-case.$$.XXXXXX")")"
    H="$R/home" S="$R/side" C="$R/cwd"
    F="$H/Music/Orvane Tessik/PluginManagerSettings.txt"
    META="$work/meta.$lane"
    mkdir -p "$H/Music/Orvane Tessik" "$S" "$C"
    : > "$META"

    if ! ( set -e +o pipefail; case_make "$cat" "$name" ) > "$work/make.$lane" 2>&1; then
        printf '%s\t%s\t-\tcould not make the case: %s\n' "$cat" "$name" "$(tr '\n\t' '  ' < "$work/make.$lane")"
        rm -rf "$R"
        return
    fi
    if ! expectations > "$work/expect.$lane"; then
        printf '%s\t%s\t-\t%s\n' "$cat" "$name" "$(tr '\n\t' '  ' < "$work/expect.$lane")"
        rm -rf "$R"
        return
    fi

    local real="" real_rel="" stat_before=""
    if [[ -f "$F" ]]; then
        real="$(realpath "$F")"
        real_rel="${real#"$R"/}"
        cp "$real" "$work/ref.$lane"
        stat_before="$(stat -c '%i %s %y %a' "$real")"
    fi
    snapshot > "$work/before.$lane"

    local started=$SECONDS t0; t0=${EPOCHREALTIME/./}
    ( cd "$C" && ulimit -v 4194304 && exec env "${app_locale[@]}" -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
        -u XDG_STATE_HOME HOME="$H" "$exe" ) > /dev/null 2>&1 &
    local pid=$! status="" seen=0 watched
    app_pid=$pid
    # The lane's watcher looks every 20 ms over one X connection, where a
    # look through xdotool and import took a few processes and a screenshot
    # of the whole screen. A watcher that fails is started again.
    watched=""
    local to="${WATCH[1]:-}" from="${WATCH[0]:-}"
    if [[ -n "$to" && -n "$from" ]] && { printf '%s %s\n' "$pid" "$start_limit" >&"$to"; } 2>/dev/null; then
        { read -r -t $((start_limit + 10)) watched <&"$from"; } 2>/dev/null || watched=""
    fi
    case "$watched" in
        painted) seen=1; ms=$(( (${EPOCHREALTIME/./} - t0) / 1000 )) ;;
        ended | timeout) ;;
        *)
            hang=1; detail+=("the paint watcher failed: $(tr '\n\t' '  ' < "$work/watch.$lane" 2>/dev/null)")
            [[ -n "${WATCH_PID:-}" ]] && kill "$WATCH_PID" 2>/dev/null
            watch_stop
            watch_start "$DISPLAY" "$lane" ;;
    esac
    # The peak of the whole run: what start-up leaves for after the first
    # frame has a moment to run, and the high-water mark is read last thing
    # before the program is told to end.
    if (( seen )); then
        sleep 0.3
        kb="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)"
    fi
    if (( seen )) && ! kill -0 "$pid" 2>/dev/null; then seen=0; fi
    if kill -0 "$pid" 2>/dev/null; then
        (( seen || hang )) || { hang=1; detail+=("no painted window after ${start_limit}s"); }
        kill -TERM "$pid" 2>/dev/null
        local t=$SECONDS
        while kill -0 "$pid" 2>/dev/null && (( SECONDS - t < quit_limit )); do sleep 0.05; done
        if kill -0 "$pid" 2>/dev/null; then
            hang=1; detail+=("still running ${quit_limit}s after SIGTERM")
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    wait "$pid"; status=$?
    if (( ! hang )); then
        if (( ! seen )); then
            crash=1; detail+=("ended by itself")
        fi
        if [[ $status != 0 && $status != 143 ]]; then
            crash=1
            if (( status > 128 )); then
                detail+=("exit status $status (SIG$(kill -l $((status - 128)) 2>/dev/null))")
            else
                detail+=("exit status $status")
            fi
        fi
    fi

    # The settings file: same bytes, and never written again.
    if [[ -n "$real" ]]; then
        if [[ ! -f "$real" ]] || ! cmp -s "$real" "$work/ref.$lane"; then
            modified=1; detail+=("settings file changed")
        elif [[ "$(stat -c '%i %s %y %a' "$real")" != "$stat_before" ]]; then
            modified=1; detail+=("settings file rewritten")
        fi
    fi

    # The sandbox: new folders the file names, and nothing else.
    snapshot > "$work/after.$lane"
    local -A created=() changed=()
    local rec p
    while IFS= read -r -d '' rec; do
        record_path "$rec"
        changed[$p]=1
        [[ -n "$real_rel" && "$p" == "$real_rel" ]] && continue
        if [[ "$rec" == d$'\t'* && -n "${allowed[$p]:-}" ]]; then
            created[$p]=1
        else
            stray=$((stray + 1)); detail+=("new or changed: ${p:0:160}")
        fi
    done < <(comm -z -13 "$work/before.$lane" "$work/after.$lane")
    while IFS= read -r -d '' rec; do
        record_path "$rec"
        [[ -n "$real_rel" && "$p" == "$real_rel" || -n "${changed[$p]:-}" ]] && continue
        stray=$((stray + 1)); detail+=("gone: ${p:0:160}")
    done < <(comm -z -23 "$work/before.$lane" "$work/after.$lane")
    for p in "${!required[@]}"; do
        [[ -n "${created[$p]:-}" ]] || { missing=$((missing + 1)); detail+=("not created: ${p:0:160}"); }
    done

    # The budget, against the idle starts (none yet while they run).
    local idle_kb="" idle_ms=""
    [[ -s "$work/idle_kb" ]] && read -r idle_kb < "$work/idle_kb"
    [[ -s "$work/idle_ms" ]] && read -r idle_ms < "$work/idle_ms"
    idle_ms="${reference_ms:-$idle_ms}"
    if (( seen )) && [[ -n "$idle_ms" ]]; then
        if (( ms > budget_ratio * idle_ms + budget_slack_ms )); then
            local against="idle start"
            [[ -n "${reference_ms:-}" ]] && against="plain start beside it"
            over=1; detail+=("window after ${ms} ms, $against ${idle_ms} ms")
        fi
        if [[ -z "$kb" ]] || (( kb - idle_kb > budget_kb )); then
            over=1; detail+=("peak $((${kb:-0} / 1024)) MB, idle $((idle_kb / 1024)) MB")
        fi
    fi

    local counts="$crash $hang $over $modified $((stray > 0)) $((missing > 0))"
    if [[ "$counts" != "0 0 0 0 0 0" ]]; then
        local dir="$keep/$cat-$name"
        mkdir -p "$dir"
        [[ -n "$real" && -f "$work/ref.$lane" ]] && cp "$work/ref.$lane" "$dir/PluginManagerSettings.txt"
        { printf 'sandbox was %s\n' "$R"; printf '%s\n' "${detail[@]}"
          echo "--- statements"; tr '\0' '\n' < "$META" | paste - - | cut -c1-300
          echo "--- required"; printf '%s\n' "${!required[@]}" | cut -c1-300
          echo "--- allowed"; printf '%s\n' "${!allowed[@]}" | cut -c1-300; } > "$dir/why.txt"
    fi
    local text="${detail[*]:-}"
    text="${text:0:400}"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$cat" "$name" "$counts" "$((SECONDS - started))" "$ms" "${kb:--1}" \
        "${text//[$'\n\t']/ }"
    rm -rf "$R"
}

declare -A required=() allowed=()

# The next case's index, into $i: the lanes share one queue.
next_case()
{
    {
        flock 9
        read -r i < "$work/next"
        echo $((i + 1)) > "$work/next"
    } 9> "$work/next.lock"
}

lane()
{
    local k="$1" i
    export DISPLAY="${displays[k]}"
    app_pid=""
    trap '[[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null; exit 1' TERM
    watch_start "$DISPLAY" "$k"
    local line plain attempt
    while :; do
        next_case
        (( i < ${#cases[@]} )) || break
        # In this shell, not a subshell: the lane's trap must see app_pid.
        run_case ${cases[i]} "$k" > "$work/line.$k"
        # Late against the idle start: the machine may be busier now than
        # then (other lanes, other jobs). Compared again with a start of the
        # plain file made just before it in this lane, under the same load;
        # late only when it is late against that, twice.
        for attempt in 1 2; do
            read -r line < "$work/line.$k"
            [[ "$line" == *"window after "* ]] || break
            run_case baseline plain "$k" > "$work/plain.$k"
            plain="$(cut -f5 "$work/plain.$k")"
            [[ "$plain" =~ ^[0-9]+$ ]] && (( plain > 0 )) || break
            reference_ms="$plain" run_case ${cases[i]} "$k" > "$work/line.$k"
        done
        IFS= read -r line < "$work/line.$k"
        printf '%s\n' "$line" >> "$work/results.$k"
    done
    watch_stop
}

echo "sweep: ${#cases[@]} settings files, $jobs at a time on ${displays[*]}"
root_before="$(ls -A /)"

# The idle start, alone, three times: the plain file in the program's own
# layout. Its medians are what every other start is held to.
watch_start "${displays[0]}" 0
for _ in 1 2 3; do
    DISPLAY="${displays[0]}" run_case baseline plain 0 >> "$work/results.idle"
done
watch_stop
median() { sort -n | sed -n 2p; }
awk -F'\t' '$3 == "0 0 0 0 0 0" && $5 > 0 && $6 > 0 { print $5 }' "$work/results.idle" | median > "$work/idle_ms"
awk -F'\t' '$3 == "0 0 0 0 0 0" && $5 > 0 && $6 > 0 { print $6 }' "$work/results.idle" | median > "$work/idle_kb"
if [[ ! -s "$work/idle_ms" || ! -s "$work/idle_kb" ]]; then
    echo "sweep: the idle start was not measured three times, so no budget can be checked:"
    cut -f1-7 "$work/results.idle"
    exit 1
fi
echo "idle start: $(cat "$work/idle_ms") ms, $(($(cat "$work/idle_kb") / 1024)) MB (median of three)"
mapfile -t cases < <(printf '%s\n' "${cases[@]}" | grep -v -x 'baseline plain')

echo 0 > "$work/next"
t0=$SECONDS
for k in $(seq 0 $((jobs - 1))); do
    lane "$k" &
    lane_pids+=($!)
done
wait "${lane_pids[@]}"
lane_pids=()
elapsed=$((SECONDS - t0))

cat "$work"/results.* > "$work/results"
root_after="$(ls -A /)"

# The summary: per category, in the table's order, files tried, what went
# wrong, and the slowest and largest start (ms to the painted window, peak
# resident MB).
{ echo baseline; printf '%s\n' "${cases[@]}"; } | awk '!seen[$1]++ { print $1 }' > "$work/order"
awk -F'\t' -v elapsed="$elapsed" -v budget_ms="$((budget_ratio * $(cat "$work/idle_ms") + budget_slack_ms))" -v budget_kb="$budget_kb" -v jobs="$jobs" '
    FILENAME == ARGV[1] { order[++k] = $1; next }
    {
        c = $1; tried[c]++; n++
        if ($3 == "-") { bad[c]++; bads++; next }
        split($3, v, " ")
        crash[c] += v[1]; hang[c] += v[2]; over[c] += v[3]; mod[c] += v[4]; stray[c] += v[5]; miss[c] += v[6]
        tc += v[1]; th += v[2]; to += v[3]; tm += v[4]; ts += v[5]; tmiss += v[6]
        if ($4 > slow) { slow = $4; slowest = $1 " " $2 }
        if ($5 > ms[c]) ms[c] = $5
        if ($6 > kb[c]) kb[c] = $6
        if ($5 > maxms) { maxms = $5; slowstart = $1 " " $2 }
        if ($6 > maxkb) { maxkb = $6; bigstart = $1 " " $2 }
        if ($5 > budget_ms) late++
        if (c == "baseline") { idlems = $5; idlekb = $6 }
    }
    END {
        printf "\n%-10s %6s %7s %6s %11s %9s %7s %12s %9s %8s\n", "category", "tried", "crashes", "hangs", "over budget",
               "modified", "stray", "not created", "max ms", "max MB"
        for (i = 1; i <= k; i++) {
            c = order[i]
            printf "%-10s %6d %7d %6d %11d %9d %7d %12d %9d %8.1f\n", c, tried[c], crash[c], hang[c], over[c], mod[c],
                   stray[c], miss[c], ms[c], kb[c] / 1024
        }
        printf "%-10s %6d %7d %6d %11d %9d %7d %12d %9d %8.1f\n", "total", n, tc, th, to, tm, ts, tmiss, maxms, maxkb / 1024
        if (bads) printf "cases that could not be made: %d\n", bads
        printf "idle start %d ms, %.1f MB; largest start %s (+%.1f MB, budget +%d MB)\n", idlems, idlekb / 1024, bigstart,
               (maxkb - idlekb) / 1024, budget_kb / 1024
        printf "slowest window %s (%d ms); %d starts over %d ms (the budget) with %d instances at a time\n",
               slowstart, maxms, late, budget_ms, jobs
        printf "run time %d s; slowest case %s (%d s)\n", elapsed, slowest, slow
    }' "$work/order" "$work/results"

awk -F'\t' -v budget_ms="$((budget_ratio * $(cat "$work/idle_ms") + budget_slack_ms))" '$5 > budget_ms { printf "  window after %5d ms: %s %s\n", $5, $1, $2 }' "$work/results" \
    | sort -t: -k1,1r | head -20

failed=0
if [[ "$root_before" != "$root_after" ]]; then
    echo "the top of the file system changed during the sweep:"
    diff <(echo "$root_before") <(echo "$root_after")
    failed=1
fi
if awk -F'\t' '$3 == "-" || $3 != "0 0 0 0 0 0" { exit 1 }' "$work/results"; then
    echo "sweep: ok"
else
    mkdir -p "$keep"
    cp "$work/results" "$keep/results.tsv"
    echo
    echo "failing cases (kept in $keep):"
    awk -F'\t' '$3 == "-" || $3 != "0 0 0 0 0 0" { printf "  %s %s [%s]: %s\n", $1, $2, $3, ($3 == "-" ? $4 : $7) }' "$work/results" \
        | sort | cut -c1-400
    failed=1
fi
exit "$failed"
