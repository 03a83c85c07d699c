#!/usr/bin/env bash
# The old bundle becomes impossible to remove after the install checked it
# and before the new one takes its place: a file in it is made immutable
# while the installer is held (strace stops it with SIGSTOP) on entry to the
# exchange. The step must fail and leave the old bundle at its path as it
# was, the immutable file in it, and nothing of the new one there.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" engine

(($(id -u) == 0)) || skip "making a file immutable needs root"
command -v chattr >/dev/null || skip "chattr is not installed"
require_strace
make_refs

f=vst3
folder="$scratch/home/${ext[$f]}"
bundle="$folder/$(bundle_name "$f")"
pinned="$bundle/Contents/Resources/moduleinfo.json"
reset_folder "$f" "$folder"
chattr +i "$pinned" 2>/dev/null || skip "this file system has no immutable flag"
chattr -i "$pinned"
undo+=("chattr -i '$pinned'")
before="$(tree_sig "$bundle")"

# shellcheck disable=SC2046
strace -qq -o "$scratch/trace" -e trace=renameat2 -e inject=renameat2:signal=SIGSTOP:when=1 \
    "$tool" engine install $(only "$f" "$folder") >"$scratch/run.log" 2>&1 &
traced=$!
gui_until 60 grep -q 'stopped by SIGSTOP' "$scratch/trace" 2>/dev/null ||
    fail "the installer never reached the exchange: $(cat "$scratch/trace" "$scratch/run.log" 2>/dev/null)"
grep -q 'RENAME_EXCHANGE' "$scratch/trace" || fail "the installer was stopped elsewhere: $(cat "$scratch/trace")"
[[ "$(tree_sig "$bundle")" == "$before" ]] || fail "the old bundle changed before the exchange"

chattr +i "$pinned"
kill -CONT "$(pgrep -P "$traced" | head -1)"
status=0
wait "$traced" || status=$?

((status != 0)) || fail "the install reported success over an old bundle that cannot be removed: $(cat "$scratch/run.log")"
[[ "$(tree_sig "$bundle")" == "$before" ]] || fail "the old bundle is not as it was at its path: $(bundle_state "$f" "$bundle")"
lsattr -d "$pinned" 2>/dev/null | grep -q '^....i' || fail "the pinned file lost its flag or its place"
echo "late change: install failed ($(tail -1 "$scratch/run.log")), old bundle in place as it was"
