#!/usr/bin/env bash
# Kills an install over an old bundle at every rename, mkdir, unlink and
# fsync of one run (strace's SIGKILL injection), for each format. Right after
# each kill the bundle path must hold the complete old bundle or the complete
# new one, byte for byte; the next run must install the new one and leave no
# staging folder.
#
# A second pass does the same where the file system refuses renameat2's
# flags (injected EINVAL), so the plain-rename fallback runs: there the
# bundle path may be empty for an instant, and the recovery alone (as at the
# installer's start-up) must put a complete bundle back.
#
# With --fs bindfs the folders lie on a bindfs mount, a FUSE file system
# that refuses renameat2's flags by itself: one pass, with nothing injected.
# With --fs overlay they lie on an overlayfs without redirect_dir whose
# lower layer holds the old bundle, which can then be neither moved nor
# exchanged: the old bundle is removed in place before the new one moves in,
# and the recovery must finish that. Both need root.
#
# Every sweep counts its kills and requires as many as the clean run's trace
# found occurrences.
#
# Usage: kill_sweep_test.sh [--fs bindfs|overlay] [format...]   (default: vst3 clap lv2)
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

strace_require
fs=plain
if [[ "${1:-}" == --fs ]]; then
    fs="$2"
    shift 2
fi
swept=("${formats[@]}")
(($#)) && swept=("$@")

case "$fs" in
plain) ;;
bindfs)
    (($(id -u) == 0)) || skip "mounting bindfs needs root"
    command -v bindfs >/dev/null || skip "bindfs is not installed"
    mkdir -p "$scratch/back" "$scratch/home"
    bindfs --no-allow-other "$scratch/back" "$scratch/home" 2>"$scratch/mount.log" ||
        skip "cannot mount bindfs here: $(cat "$scratch/mount.log")"
    undo+=("fusermount -u $(printf %q "$scratch/home") || umount -l $(printf %q "$scratch/home")")
    ;;
overlay)
    (($(id -u) == 0)) || skip "mounting overlayfs needs root"
    grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || true
    grep -qw overlay /proc/filesystems || skip "this kernel has no overlayfs"
    undo+=("umount $(printf %q "$scratch/home") || umount -l $(printf %q "$scratch/home")")
    # The old bundle in the lower layer, the upper layer empty: mounted anew
    # for each run, as a live system or a container starts.
    engine_reset_folder()
    {
        local f="$1" folder="$2" lower="$scratch/lower/${2#"$scratch/home/"}"
        umount "$scratch/home" 2>/dev/null
        rm -rf "$scratch/lower" "$scratch/upper" "$scratch/work"
        mkdir -p "$lower" "$scratch/upper" "$scratch/work" "$scratch/home"
        cp -a "$refs/old/$f/$(disk_bundle_name "$f")" "$lower/"
        mount -t overlay overlay -o "lowerdir=$scratch/lower,upperdir=$scratch/upper,workdir=$scratch/work,redirect_dir=off" \
            "$scratch/home" 2>"$scratch/mount.log" || skip "cannot mount overlayfs here: $(cat "$scratch/mount.log")"
    }
    ;;
*) fail "unknown file system $fs" ;;
esac
engine_make_refs "${swept[@]}"

calls=(rename renameat renameat2 mkdir mkdirat unlink unlinkat rmdir fsync syncfs)
runs=0 expected=0
passes=(atomic fallback)
[[ "$fs" != plain ]] && passes=(native)

sweep()
{
    local f="$1" pass="$2" extra=() call total n folder bundle what state rc
    folder="$scratch/home/${ext[$f]}" bundle="$scratch/home/${ext[$f]}/$(disk_bundle_name "$f")"
    engine_set_args "$f" "$folder"

    # One traced run counts every call, the same occurrences as a run
    # tracing that call alone.
    [[ "$pass" == fallback ]] && extra=(-e inject=renameat2:error=EINVAL)
    engine_reset_folder "$f" "$folder"
    engine_count_each "$(IFS=,; echo "${calls[*]}")" "${extra[@]}" -- "$tool" engine install "${engine_args[@]}"
    for call in "${calls[@]}"; do
        # strace tampers only with traced calls, so renameat2 is traced too
        # (this later trace option replaces the one for the call alone).
        if [[ "$pass" == fallback ]]; then
            [[ "$call" == renameat2 ]] && continue
            extra=(-e "trace=$call,renameat2" -e inject=renameat2:error=EINVAL)
        fi
        total="${engine_counted[$call]}"
        [[ "$total" =~ ^[0-9]+$ ]] || fail "$f $pass: $call could not be counted"
        expected=$((expected + total))
        for ((n = 1; n <= total; n++)); do
            what="$f $pass: kill at $call #$n of $total"
            engine_reset_folder "$f" "$folder"
            # The group's redirection takes the shell's news of the kill.
            # strace ends the way its tracee did: 137 is the kill.
            rc=0
            {
                strace -qq -o /dev/null -e trace="$call" "${extra[@]}" -e inject="$call:signal=SIGKILL:when=$n" \
                    "$tool" engine install "${engine_args[@]}"
            } >"$scratch/kill.log" 2>&1 || rc=$?
            ((rc == 137)) || fail "$what: the run was not killed (status $rc): $(head -c 300 "$scratch/kill.log")"
            runs=$((runs + 1))

            if [[ "$pass" != atomic ]]; then
                "$tool" engine recover "${engine_args[@]}" >/dev/null || fail "$what: the recovery failed"
                disk_none_left "$folder" || fail "$what: the recovery left $(disk_leftovers "$folder")"
            fi

            engine_state_of "$f" "$bundle"
            state="$engine_state"
            [[ "$state" == old || "$state" == new ]] || fail "$what: the bundle path holds $state"
            engine_rerun_expect "$f" "$folder" install new "$what"
        done
        echo "$f $pass: $call x$total"
    done
}

for f in "${swept[@]}"; do
    for pass in "${passes[@]}"; do
        sweep "$f" "$pass"
    done
done

((runs > 0 && runs == expected)) || fail "$runs kills, but the clean runs' traces found $expected occurrences"
echo "kill sweep ($fs): $runs kills, every one left a complete bundle"
