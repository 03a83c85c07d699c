#!/usr/bin/env bash
# The old bundle becomes impossible to remove after the install checked it
# and before the new one takes its place: a file in it is made immutable
# while the installer is held (stopped by a preloaded renameat2, right
# before the exchange). The step must fail and leave the old bundle at its path as it
# was, the immutable file in it, and nothing of the new one there.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

(($(id -u) == 0)) || skip "making a file immutable needs root"
command -v chattr >/dev/null || skip "chattr is not installed"
engine_make_refs

f=vst3
folder="$scratch/home/${ext[$f]}"
bundle="$folder/$(disk_bundle_name "$f")"
pinned="$bundle/Contents/Resources/moduleinfo.json"
engine_reset_folder "$f" "$folder"
chattr +i "$pinned" 2>/dev/null || skip "this file system has no immutable flag"
chattr -i "$pinned"
undo+=("chattr -i '$pinned'")
before="$(disk_tree_sig "$bundle")"

# shellcheck disable=SC2046
ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" LD_PRELOAD="${OT_STOP_BEFORE_EXCHANGE:?}" \
    "$tool" engine install $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 &
engine=$!
common_until 60 eval "[[ \"\$(awk '{ print \$3 }' /proc/$engine/stat 2>/dev/null)\" == T ]]" ||
    fail "the installer never reached the exchange: $(cat "$scratch/run.log")"
[[ "$(disk_tree_sig "$bundle")" == "$before" ]] || fail "the old bundle changed before the exchange"

chattr +i "$pinned"
kill -CONT "$engine"
status=0
wait "$engine" || status=$?

((status != 0)) || fail "the install reported success over an old bundle that cannot be removed: $(cat "$scratch/run.log")"
[[ "$(disk_tree_sig "$bundle")" == "$before" ]] || fail "the old bundle is not as it was at its path: $(engine_bundle_state "$f" "$bundle")"
lsattr -d "$pinned" 2>/dev/null | grep -q '^....i' || fail "the pinned file lost its flag or its place"
echo "late change: install failed ($(tail -1 "$scratch/run.log")), old bundle in place as it was"
