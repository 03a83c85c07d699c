#!/usr/bin/env bash
# Two instances install all three formats into one HOME at the same moment,
# 20 times: both must succeed (the second waits for the first, folder by
# folder), and the bundles must be the new ones with no staging left. Every
# other pair starts over old bundles.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

make_refs
home="$scratch/home"
pairs="${1:-20}"

for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
        for f in "${formats[@]}"; do reset_folder "$f" "$home/${ext[$f]}"; done
    fi
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/a.log" 2>&1 &
    a=$!
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/b.log" 2>&1 &
    b=$!
    wait "$a" || fail "pair $i: the first instance failed: $(cat "$scratch/a.log")"
    wait "$b" || fail "pair $i: the second instance failed: $(cat "$scratch/b.log")"
    for f in "${formats[@]}"; do
        state="$(bundle_state "$f" "$home/${ext[$f]}/$(bundle_name "$f")")"
        [[ "$state" == new ]] || fail "pair $i: $f bundle is $state"
        [[ -z "$(leftovers "$home/${ext[$f]}")" ]] || fail "pair $i: staging left in ${ext[$f]}"
    done
done

echo "two instances: $pairs pairs, all succeeded"
