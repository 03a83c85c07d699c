#!/usr/bin/env bash
# A power cut right after a reported success, on a loop-mounted ext4 image:
# install over old bundles, cut the power at once (nothing uncommitted
# survives), mount again. The new bundles must be there, complete, with no
# staging folder. Then the same for an uninstall: the bundles stay gone.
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

for round in 1 2 3; do
    for f in "${formats[@]}"; do reset_folder "$f" "$home/${ext[$f]}"; done
    sync
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
        fail "round $round: install failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    remount
    for f in "${formats[@]}"; do
        state="$(bundle_state "$f" "$home/${ext[$f]}/$(bundle_name "$f")")"
        [[ "$state" == new ]] || fail "round $round: after the power cut the $f bundle is $state"
        [[ -z "$(leftovers "$home/${ext[$f]}")" ]] || fail "round $round: staging in ${ext[$f]} after the power cut"
    done
    echo "round $round: install survived the power cut"

    sync
    "$tool" engine uninstall "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
        fail "round $round: uninstall failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    remount
    for f in "${formats[@]}"; do
        state="$(bundle_state "$f" "$home/${ext[$f]}/$(bundle_name "$f")")"
        [[ "$state" == absent ]] || fail "round $round: after the power cut the uninstalled $f bundle is $state"
        [[ -z "$(leftovers "$home/${ext[$f]}")" ]] || fail "round $round: staging in ${ext[$f]} after the power cut"
    done
    echo "round $round: uninstall survived the power cut"
done
