#!/usr/bin/env bash
# Two instances install all three formats into one HOME at the same moment,
# 20 times: both must succeed (the second waits for the first, folder by
# folder), and the bundles must be the new ones with no staging left. Every
# other pair starts over old bundles.
#
# The runs overlap for certain, whatever the machine's load: the first one
# is stopped (strace delivers SIGSTOP) at its first sync, which lies inside
# its first locked step; the second starts then, and the first goes on only
# once the second's own trace shows it finding that lock taken.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

strace_require
engine_make_refs
home="$scratch/home"
pairs="${1:-20}"
folders=("$home/.vst3" "$home/.clap" "$home/.lv2")

# The traced program under strace (its only child).
tracee() { pgrep -P "$1" | head -1; }

for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
        for f in "${formats[@]}"; do engine_reset_folder "$f" "$home/${ext[$f]}"; done
    fi
    rm -f "$scratch/a.trace" "$scratch/b.trace"
    strace -qq -o "$scratch/a.trace" -e trace=flock,fsync,close -e inject=fsync:signal=SIGSTOP:when=1 \
        "$tool" engine install "${folders[@]}" >"$scratch/a.log" 2>&1 &
    a=$!
    common_until 60 engine_has_line "$scratch/a.trace" "" "stopped by SIGSTOP" ||
        fail "pair $i: the first instance never reached its first sync: $(tail -5 "$scratch/a.trace" 2>/dev/null)"
    # Held with its lock taken: a flock that succeeded, and no close since.
    held="$(awk '/^flock\(.*= 0$/ { split($0, f, /[(,]/); fd = f[2] }
                 fd != "" && /^close\(/ { split($0, c, /[()]/); if (c[2] == fd) fd = "" }
                 END { print fd }' "$scratch/a.trace")"
    [[ -n "$held" ]] || fail "pair $i: the first instance was stopped outside a locked step: $(cat "$scratch/a.trace")"

    strace -qq -o "$scratch/b.trace" -e trace=flock "$tool" engine install "${folders[@]}" >"$scratch/b.log" 2>&1 &
    b=$!
    seen=0
    common_until 60 engine_has_line "$scratch/b.trace" "flock(" "EAGAIN" && seen=1
    kill -CONT "$(tracee "$a")" 2>/dev/null
    ((seen)) || fail "pair $i: the second instance never found the lock taken: $(cat "$scratch/b.trace" "$scratch/b.log")"
    wait "$a" || fail "pair $i: the first instance failed: $(cat "$scratch/a.log")"
    wait "$b" || fail "pair $i: the second instance failed: $(cat "$scratch/b.log")"
    for f in "${formats[@]}"; do
        engine_state_of "$f" "$home/${ext[$f]}/$OT_PRODUCT_NAME${ext[$f]}"
        [[ "$engine_state" == new ]] || fail "pair $i: $f bundle is $engine_state"
        disk_none_left "$home/${ext[$f]}" || fail "pair $i: staging left in ${ext[$f]}"
    done
done
echo "two instances: $pairs pairs, each overlapping (the second waited on the first's lock), all succeeded"
