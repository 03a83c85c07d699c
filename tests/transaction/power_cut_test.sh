#!/usr/bin/env bash
# A power cut right after a reported success, on a loop-mounted ext4 or XFS
# image: install over old bundles, cut the power at once (nothing
# uncommitted survives), mount again. The new bundle must be there,
# complete. The staging folder's move into the trash is not synced, so a
# leftover may come back: the recovery (as at the installer's start-up)
# must then leave none. Then the same for an uninstall: the bundle stays
# gone. Each format on its own. With "many", the payload is three archives
# of a product's shape (hundreds of files each), whose files the engine
# syncs several at once.
# Needs root and loop devices; skips (77) without them.
# Usage: power_cut_test.sh <ot_power_cut> [ext4|xfs] [many]
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"
cut="${1:?ot_power_cut}"
fs="${2:-ext4}"
payload="${3:-shipped}"

strace_require # the control needs it

if [[ "$payload" == many ]]; then
    "$(dirname "${BASH_SOURCE[0]}")/../payload/make_many_file_archives.sh" "$scratch/archives" product >/dev/null \
        || fail "could not make the many-file archives"
    export OT_ARCHIVE_DIR="$scratch/archives"
    engine_mount_image 1G "$fs"
elif [[ "$fs" == xfs ]]; then
    engine_mount_image 512M "$fs" # XFS's smallest is 300 MB
else
    engine_mount_image 256M "$fs"
fi

engine_make_refs
home="$mnt/home"
echo "$fs, $payload payload: $(find "$refs/new" -type f | wc -l) files in the new bundles"

# One format at a time, the cut right after its step: a later format's
# syncs would commit an earlier one's renames and hide a missing sync.
#   step_then_cut <install|uninstall> <format> [strace options...]
step_then_cut()
{
    local mode="$1" f="$2"
    shift 2
    local run=("$tool" engine "$mode")
    # shellcheck disable=SC2206
    run+=($(engine_only "$f" "$home/${ext[$f]}"))
    ((${#@})) && run=(strace -qq -o "$scratch/strace.log" "$@" -- "${run[@]}")
    "${run[@]}" >"$scratch/run.log" 2>&1 || fail "$mode of $f failed: $(cat "$scratch/run.log")"
    "$cut" "$mnt" || fail "the power cut failed"
    engine_remount
}

# The format's bundle is in the state wanted, and the recovery leaves no
# staging folder.
expect_after_cut()
{
    local f="$1" want="$2" what="$3" state
    state="$(engine_bundle_state "$f" "$home/${ext[$f]}/$(disk_bundle_name "$f")")"
    [[ "$state" == "$want" ]] || fail "$what: after the power cut the $f bundle is $state, want $want"
    # shellcheck disable=SC2046
    "$tool" engine recover $(engine_only "$f" "$home/${ext[$f]}") >/dev/null || fail "$what: the recovery failed"
    [[ -z "$(disk_leftovers "$home/${ext[$f]}")" ]] || fail "$what: staging in ${ext[$f]} after the recovery"
}

# Control, for each format and both modes: the same step with the syncs of
# the format folder itself skipped (strace, matched by the folder's path)
# must be lost in the cut, or this test could not see the fault it guards
# against.
for f in "${formats[@]}"; do
    folder="$home/${ext[$f]}"
    for mode in install uninstall; do
        engine_reset_folder "$f" "$folder"
        sync
        step_then_cut "$mode" "$f" -e trace=fsync -P "$folder" -e inject=fsync:retval=0
        state="$(engine_bundle_state "$f" "$folder/$(disk_bundle_name "$f")")"
        [[ "$state" == old ]] || fail "control: the $mode of $f without its folder's syncs left $state after the cut, want old"
    done
done
echo "control: without the folder's syncs each format's install and uninstall is lost in the cut"

# Starting the write-back early is a hint the kernel may ignore: in round 2
# it does nothing, and the syncs alone must keep the new bundle (ext4 leaves
# data that nothing wrote back unallocated, so it would be lost in the cut).
cuts=0
for round in 1 2 3; do
    hint=()
    ((round == 2)) && hint=(-e trace=sync_file_range -e inject=sync_file_range:retval=0)
    for f in "${formats[@]}"; do
        engine_reset_folder "$f" "$home/${ext[$f]}"
        sync
        step_then_cut install "$f" "${hint[@]}"
        expect_after_cut "$f" new "round $round, install"
        sync
        step_then_cut uninstall "$f"
        expect_after_cut "$f" absent "round $round, uninstall"
        cuts=$((cuts + 2))
    done
    echo "round $round: every format's install and uninstall survived the power cut"
done
echo "power cut: $cuts cuts after a reported success, each step kept"
