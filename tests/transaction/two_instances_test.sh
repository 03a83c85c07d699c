#!/usr/bin/env bash
# Two instances install all three formats into one HOME at the same moment,
# 20 times: both must succeed (the second waits for the first, folder by
# folder), and the bundles must be the new ones with no staging left. Every
# other pair starts over old bundles.
#
# The runs must really overlap: the first one's syncs are slowed a little
# (strace), the second starts once the first holds a folder's lock, and its
# own trace must show it finding that lock taken.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" engine

require_strace
make_refs
home="$scratch/home"
pairs="${1:-20}"
folders=("$home/.vst3" "$home/.clap" "$home/.lv2")

overlapped=0
for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
        for f in "${formats[@]}"; do reset_folder "$f" "$home/${ext[$f]}"; done
    fi
    rm -f "$scratch/a.trace" "$scratch/b.trace"
    strace -qq -o "$scratch/a.trace" -e trace=flock,fsync -e inject=fsync:delay_exit=30000 \
        "$tool" engine install "${folders[@]}" >"$scratch/a.log" 2>&1 &
    a=$!
    for _ in $(seq 300); do
        grep -q '^flock(.*= 0$' "$scratch/a.trace" 2>/dev/null && break
        sleep 0.01
    done
    strace -qq -o "$scratch/b.trace" -e trace=flock "$tool" engine install "${folders[@]}" >"$scratch/b.log" 2>&1 &
    b=$!
    wait "$a" || fail "pair $i: the first instance failed: $(cat "$scratch/a.log")"
    wait "$b" || fail "pair $i: the second instance failed: $(cat "$scratch/b.log")"
    grep -q '^flock(.*EAGAIN' "$scratch/b.trace" && overlapped=$((overlapped + 1))
    for f in "${formats[@]}"; do
        state="$(bundle_state "$f" "$home/${ext[$f]}/$(bundle_name "$f")")"
        [[ "$state" == new ]] || fail "pair $i: $f bundle is $state"
        [[ -z "$(leftovers "$home/${ext[$f]}")" ]] || fail "pair $i: staging left in ${ext[$f]}"
    done
done

((overlapped == pairs)) || fail "only $overlapped of $pairs pairs overlapped: the second never found a lock taken"
echo "two instances: $pairs pairs, each overlapping, all succeeded"
