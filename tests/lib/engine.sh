# shellcheck shell=bash
# A test of the engine alone, through the engine tool named by
# OT_ENGINE_TOOL: no display; reference trees, disk states, a loop-mounted
# image, system calls counted under strace.
#
# Sourcing it sets up the test: `set -uo pipefail` without -e (steps are
# expected to fail here: each test checks statuses itself), the product's
# names from OT_PRODUCT_ENV, `tool` (the engine tool), a scratch folder
# `scratch` (with `refs` in it) removed at exit, LeakSanitizer off (it
# cannot work under strace's ptrace), the format table read from the tool,
# and an EXIT trap that runs the undo list. Defines the engine_ functions.
[[ -n "${OT_LIB_ENGINE:-}" ]] && return 0
OT_LIB_ENGINE=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/disk.sh"

# The engine's three folder arguments with only one format's folder given.
# shellcheck disable=SC2154 # formats: disk.sh
engine_only()
{
    local f="$1" folder="$2" out=() g
    for g in "${formats[@]}"; do
        if [[ "$g" == "$f" ]]; then out+=("$folder"); else out+=(-); fi
    done
    echo "${out[@]}"
}

# Modification times of the files, kept apart so that a run whose failed
# utimensat was forgiven can still be compared by content.
engine_tree_times() { [[ -e "$1" ]] && find "$1" -type f -printf '%P %T@\n' | LC_ALL=C sort; }

# Reference trees, made once: refs/<f>.old and refs/<f>.new hold the
# listing of each format's old and newly installed bundle; the old bundles
# themselves are kept to copy from.
engine_make_refs()
{
    local f
    mkdir -p "$refs"
    for f in "${formats[@]}"; do
        disk_make_old_bundle "$refs/old/$f" "$f"
        disk_tree_sig "$refs/old/$f/$(disk_bundle_name "$f")" > "$refs/$f.old"
        # shellcheck disable=SC2046
        "$tool" engine install $(engine_only "$f" "$refs/new/$f") >/dev/null || fail "reference install of $f failed"
        disk_tree_sig "$refs/new/$f/$(disk_bundle_name "$f")" > "$refs/$f.new"
        engine_tree_times "$refs/new/$f/$(disk_bundle_name "$f")" > "$refs/$f.times"
    done
}

# A format folder holding only the old bundle.
engine_reset_folder()
{
    local f="$1" folder="$2"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp -a "$refs/old/$f/$(disk_bundle_name "$f")" "$folder/"
}

# Which complete bundle the path holds: old, new, absent or "broken".
engine_bundle_state()
{
    local f="$1" path="$2" sig
    sig="$(disk_tree_sig "$path")"
    if [[ "$sig" == absent ]]; then echo absent
    elif [[ "$sig" == "$(cat "$refs/$f.old")" ]]; then echo old
    elif [[ "$sig" == "$(cat "$refs/$f.new")" ]]; then echo new
    else echo broken; fi
}

# The engine once more, without faults; the state it must leave.
engine_rerun_expect()
{
    local f="$1" folder="$2" mode="$3" want="$4" what="$5" state
    # shellcheck disable=SC2046
    "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/rerun.log" 2>&1 ||
        fail "$what: the next $mode failed: $(cat "$scratch/rerun.log")"
    state="$(engine_bundle_state "$f" "$folder/$(disk_bundle_name "$f")")"
    [[ "$state" == "$want" ]] || fail "$what: after the next $mode the bundle is $state, want $want"
    [[ -z "$(disk_leftovers "$folder")" ]] || fail "$what: staging left after the next $mode: $(disk_leftovers "$folder")"
}

# Occurrences of a system call in one run of a command (main thread only,
# as the injection counts them).
#   engine_count_calls <call> [strace options...] -- <command...>
engine_count_calls()
{
    local call="$1" opts=()
    shift
    while [[ "$1" != -- ]]; do opts+=("$1"); shift; done
    shift
    rm -f "$scratch/count.log"
    strace -qq -o "$scratch/count.log" -e trace="$call" "${opts[@]}" "$@" >/dev/null 2>&1
    [[ -f "$scratch/count.log" ]] || fail "strace wrote no trace of $*"
    grep -c "^$call(" "$scratch/count.log" || true
}

# A loop-mounted ext4 (or XFS) image of the given size at $scratch/mnt (image
# $scratch/disk.img; sets mnt and image), unmounted at the end; a power cut
# is simulated on it.
#   engine_mount_image <size> [ext4|xfs]
# Skips where images cannot be mounted here.
engine_mount_image()
{
    local fs="${2:-ext4}"
    [[ "$(id -u)" == 0 ]] || skip "mounting an image needs root"
    command -v "mkfs.$fs" >/dev/null || skip "mkfs.$fs is missing"
    image="$scratch/disk.img" mnt="$scratch/mnt"
    mkdir -p "$mnt"
    truncate -s "$1" "$image"
    if [[ "$fs" == xfs ]]; then
        mkfs.xfs -q -f "$image" || fail "mkfs.xfs failed"
    else
        mkfs.ext4 -q -F "$image" || fail "mkfs.ext4 failed"
    fi
    mount -o loop "$image" "$mnt" 2>"$scratch/mount.log" || skip "no loop device: $(cat "$scratch/mount.log")"
    undo+=("umount -l $(printf %q "$mnt")")
}

# Unmounts the image after a cut and mounts it again: what survives shows.
engine_remount()
{
    umount "$mnt" || fail "cannot unmount after the power cut"
    mount -o loop "$image" "$mnt" || fail "cannot mount the image again"
}

set -uo pipefail
: "${OT_ENGINE_TOOL:?OT_ENGINE_TOOL names ot_engine_tool}"
# shellcheck source=/dev/null
source "${OT_PRODUCT_ENV:?}"
tool="$OT_ENGINE_TOOL"
# A sanitizer build of the tool still checks everything but leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
scratch="$(mktemp -d /tmp/ot-tx.XXXXXX)"
refs="$scratch/refs"
undo+=("rm -rf $(printf %q "$scratch")")
trap common_run_undo EXIT
disk_read_formats "$tool"
