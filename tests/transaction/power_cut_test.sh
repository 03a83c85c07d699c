#!/usr/bin/env bash
# A power cut right after a reported success, on a loop-mounted ext4 image:
# install over old bundles, cut the power at once (nothing uncommitted
# survives), mount again. The new bundles must be there, complete. The
# removal of the staging folder is not synced, so a leftover may come back:
# the recovery (as at the installer's start-up) must then leave none. Then
# the same for an uninstall: the bundles stay gone.
# Needs root and loop devices; skips (77) without them.
# Usage: power_cut_test.sh <ot_power_cut>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cut="${1:?ot_power_cut}"

[[ "$(id -u)" == 0 ]] || skip "mounting an image needs root"
command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is missing"

image="$scratch/disk.img" mnt="$scratch/mnt"
mkdir -p "$mnt"
truncate -s 256M "$image"
mkfs.ext4 -q -F "$image" || fail "mkfs.ext4 failed"
mount -o loop "$image" "$mnt" 2>"$scratch/mount.log" || skip "no loop device: $(cat "$scratch/mount.log")"
tx_undo+=("umount -l $(printf %q "$mnt")")

make_refs
home="$mnt/home"

remount()
{
    umount "$mnt" || fail "cannot unmount after the power cut"
    mount -o loop "$image" "$mnt" || fail "cannot mount the image again"
}

# Each format's bundle is in the state wanted, and the recovery leaves no
# staging folder.
expect_after_cut()
{
    local want="$1" what="$2" f state
    for f in "${formats[@]}"; do
        state="$(bundle_state "$f" "$home/${ext[$f]}/$(bundle_name "$f")")"
        [[ "$state" == "$want" ]] || fail "$what: after the power cut the $f bundle is $state, want $want"
    done
    "$tool" engine recover "$home/.vst3" "$home/.clap" "$home/.lv2" >/dev/null || fail "$what: the recovery failed"
    for f in "${formats[@]}"; do
        [[ -z "$(leftovers "$home/${ext[$f]}")" ]] || fail "$what: staging in ${ext[$f]} after the recovery"
    done
}

# Control: the same cut after an install whose folder syncs are skipped
# (strace makes every fsync after the staging folder's return 0 unrun) must
# lose the install, or this test could not see the fault it guards against.
if command -v strace >/dev/null; then
    reset_folder clap "$home/.clap"
    sync
    strace -qq -o /dev/null -e trace=fsync -e inject=fsync:retval=0:when=3+ \
        "$tool" engine install $(only clap "$home/.clap") >"$scratch/run.log" 2>&1 ||
        fail "control: install failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    remount
    state="$(bundle_state clap "$home/.clap/$(bundle_name clap)")"
    [[ "$state" == old ]] || fail "control: without the folder syncs the bundle is $state after the cut, want old"
    echo "control: without the folder syncs the cut brings the old bundle back"
fi

for round in 1 2 3; do
    for f in "${formats[@]}"; do reset_folder "$f" "$home/${ext[$f]}"; done
    sync
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
        fail "round $round: install failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    remount
    expect_after_cut new "round $round, install"
    echo "round $round: install survived the power cut"

    sync
    "$tool" engine uninstall "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
        fail "round $round: uninstall failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    remount
    expect_after_cut absent "round $round, uninstall"
    echo "round $round: uninstall survived the power cut"
done
