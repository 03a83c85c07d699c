#!/usr/bin/env bash
# A power cut right after the start-up wrote the settings file, on a
# loop-mounted ext4 image: cut at once (nothing uncommitted survives), mount
# again. The file must be there, complete, and nothing else of ours in the
# folder. A control run whose syncs of the folder are made to do nothing
# (strace, chosen by the folder's path) must lose the file, or this test
# could not see the fault it guards against.
# Needs root and loop devices; skips (77) without them.
# Usage: settings_power_cut_test.sh <ot_power_cut>
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"
cut="${1:?ot_power_cut}"

strace_require # the control needs it

engine_mount_image 64M

home="$mnt/home"
folder="$home/Music/Orvane Tessik"
file="$folder/PluginManagerSettings.txt"
mkdir -p "$folder"
echo "not ours" > "$folder/Other installer settings.txt"

settings() { HOME="$home" "$@" "$tool" settings >"$scratch/run.log" 2>&1 || fail "the run failed: $(cat "$scratch/run.log")"; }

others() { find "$folder" -mindepth 1 -maxdepth 1 ! -name PluginManagerSettings.txt -printf '%f\n'; }

# The complete file for this HOME, made without a cut.
settings
cp "$file" "$scratch/reference.txt"
grep -q "<Plugin_Manager_Settings" "$scratch/reference.txt" || fail "the reference is no settings document"

# Control: the folder's syncs return 0 unrun (-P keeps the injection to
# calls on the folder); the file's own sync still runs.
rm -f "$file"
sync
settings strace -qq -o "$scratch/control.log" -e trace=fsync -P "$folder" -e inject=fsync:retval=0
grep -q 'INJECTED' "$scratch/control.log" || fail "control: no sync of the folder was suppressed"
"$cut" "$mnt" || fail "the power cut failed"
engine_remount
[[ ! -e "$file" ]] || fail "control: without the folder's sync the file survived the cut; the test cannot see that fault"
echo "control: without the folder's sync the cut loses the file"

for round in 1 2 3; do
    rm -f "$file"
    sync
    settings
    "$cut" "$mnt" || fail "the power cut failed"
    engine_remount
    [[ -e "$file" ]] || fail "round $round: the file is gone after the power cut"
    cmp -s "$file" "$scratch/reference.txt" || fail "round $round: the file is incomplete after the power cut"
    [[ "$(others)" == "Other installer settings.txt" ]] ||
        fail "round $round: the folder holds $(others | tr '\n' '|') after the power cut"
    echo "round $round: the settings file survived the power cut"
done
