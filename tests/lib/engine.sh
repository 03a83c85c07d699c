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

# The engine's three folder arguments with only one format's folder given:
# engine_args holds them (no subshell, for the sweeps' many runs);
# engine_only prints them.
# shellcheck disable=SC2154 # formats: disk.sh
engine_set_args()
{
    local f="$1" folder="$2" g
    engine_args=()
    for g in "${formats[@]}"; do
        if [[ "$g" == "$f" ]]; then engine_args+=("$folder"); else engine_args+=(-); fi
    done
}
engine_only()
{
    local engine_args
    engine_set_args "$@"
    echo "${engine_args[@]}"
}

# Modification times of the files, kept apart so that a run whose failed
# utimensat was forgiven can still be compared by content.
engine_tree_times() { [[ -e "$1" ]] && find "$1" -type f -printf '%P %T@\n' | LC_ALL=C sort; }

# Reference trees, made once: refs/<f>.old and refs/<f>.new hold the
# listing of each format's old and newly installed bundle; the old bundles
# themselves are kept to copy from. engine_ref keeps the listings read.
#   engine_make_refs [format...]   (default: every format)
declare -gA engine_ref=()
engine_make_refs()
{
    local f made=("${formats[@]}")
    (($#)) && made=("$@")
    mkdir -p "$refs"
    for f in "${made[@]}"; do
        disk_make_old_bundle "$refs/old/$f" "$f"
        disk_tree_sig "$refs/old/$f/$(disk_bundle_name "$f")" > "$refs/$f.old"
        # shellcheck disable=SC2046
        "$tool" engine install $(engine_only "$f" "$refs/new/$f") >/dev/null || fail "reference install of $f failed"
        disk_tree_sig "$refs/new/$f/$(disk_bundle_name "$f")" > "$refs/$f.new"
        engine_tree_times "$refs/new/$f/$(disk_bundle_name "$f")" > "$refs/$f.times"
        engine_ref[$f.old]="$(<"$refs/$f.old")" engine_ref[$f.new]="$(<"$refs/$f.new")"
        engine_ref[$f.times]="$(<"$refs/$f.times")"
    done
}

# A format folder holding only the old bundle (refs/old/<f> holds just it).
engine_reset_folder()
{
    local f="$1" folder="$2"
    rm -rf "$folder"
    [[ -d "${folder%/*}" ]] || mkdir -p "${folder%/*}"
    cp -a "$refs/old/$f" "$folder"
}

# Which complete bundle the path holds: old, new, absent or "broken", in
# engine_state (no subshell; engine_bundle_state prints it).
engine_state_of()
{
    local f="$1" path="$2" sig
    disk_tree_sig "$path" >"$scratch/sig"
    sig="$(<"$scratch/sig")"
    if [[ "$sig" == absent ]]; then engine_state=absent
    elif [[ "$sig" == "${engine_ref[$f.old]-$(<"$refs/$f.old")}" ]]; then engine_state=old
    elif [[ "$sig" == "${engine_ref[$f.new]-$(<"$refs/$f.new")}" ]]; then engine_state=new
    else engine_state=broken; fi
}
engine_bundle_state()
{
    local engine_state
    engine_state_of "$@"
    echo "$engine_state"
}

# The engine once more, without faults; the state it must leave.
engine_rerun_expect()
{
    local f="$1" folder="$2" mode="$3" want="$4" what="$5" engine_args engine_state
    engine_set_args "$f" "$folder"
    "$tool" engine "$mode" "${engine_args[@]}" >"$scratch/rerun.log" 2>&1 ||
        fail "$what: the next $mode failed: $(<"$scratch/rerun.log")"
    engine_state_of "$f" "$folder/$OT_PRODUCT_NAME${ext[${f,,}]}"
    [[ "$engine_state" == "$want" ]] || fail "$what: after the next $mode the bundle is $engine_state, want $want"
    disk_none_left "$folder" || fail "$what: staging left after the next $mode: $(disk_leftovers "$folder")"
}

# Whether a file (a trace) has a line that starts with the given text and
# holds the second one further on; read by the shell itself, as the sweeps
# and waits look after every run or every 50 ms.
#   engine_has_line <file> <start> <text>
engine_has_line()
{
    local text
    [[ -f "$1" ]] || return 1
    text="$(<"$1")"
    [[ $'\n'"$text" =~ $'\n'"$2"[^$'\n']*"$3" ]]
}

# Occurrences of each of several system calls in one run of a command, into
# engine_counted (call -> occurrences; main thread only, as the injection
# counts them). One traced run serves every call: what a run does does not
# depend on which of its calls are traced.
#   engine_count_each <call,call,...> [strace options...] -- <command...>
declare -gA engine_counted=()
engine_count_each()
{
    local calls="$1" opts=() call n
    shift
    while [[ "$1" != -- ]]; do opts+=("$1"); shift; done
    shift
    rm -f "$scratch/count.log"
    strace -qq -o "$scratch/count.log" -e trace="$calls" "${opts[@]}" "$@" >/dev/null 2>&1
    [[ -f "$scratch/count.log" ]] || fail "strace wrote no trace of $*"
    engine_counted=()
    for call in ${calls//,/ }; do engine_counted[$call]=0; done
    while read -r call n; do
        [[ -v "engine_counted[$call]" ]] && engine_counted[$call]="$n"
    done < <(awk -F'(' '/^[a-z0-9_]+\(/ { n[$1]++ } END { for (c in n) print c, n[c] }' "$scratch/count.log")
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
    engine_fs="$fs" engine_loop=""
    mount -o loop "$image" "$mnt" 2>"$scratch/mount.log" || skip "no loop device: $(cat "$scratch/mount.log")"
    # (Eval'd at the end: the loop device of the last remount.)
    undo+=('[[ -z "$engine_loop" ]] || losetup -d "$engine_loop"')
    undo+=("umount -l $(printf %q "$mnt")")
}

# Unmounts the image after a cut and mounts it again: what survives shows.
# Each time on a loop device of its own: a mount namespace that another
# program made while the image was mounted (a chroot, another test's private
# mounts) keeps the cut file system alive there, and `mount -o loop` would
# take that one's loop device again, and with it the file system as the cut
# left it in memory, reading nothing but I/O errors.
engine_remount()
{
    local options=()
    umount "$mnt" || fail "cannot unmount after the power cut"
    # Let go of the last one (at once, or when the namespace holding it ends).
    [[ -z "$engine_loop" ]] || losetup -d "$engine_loop" 2>/dev/null
    engine_loop="$(losetup --find --show "$image")" || fail "no loop device to mount the image again"
    # XFS refuses a second mount of the same file system (its UUID) while
    # the other namespace holds the first.
    [[ "$engine_fs" == xfs ]] && options=(-o nouuid)
    mount "${options[@]}" "$engine_loop" "$mnt" || fail "cannot mount the image again"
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
