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
# Usage: kill_sweep_test.sh [format...]     (default: vst3 clap lv2)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

command -v strace >/dev/null || skip "strace is not installed"
make_refs
swept=("${formats[@]}")
(($#)) && swept=("$@")

calls=(rename renameat renameat2 mkdir mkdirat unlink unlinkat rmdir fsync)
runs=0

sweep()
{
    local f="$1" pass="$2" extra=() call total n folder what state
    folder="$scratch/home/${ext[$f]}"

    for call in "${calls[@]}"; do
        # strace tampers only with traced calls, so renameat2 is traced too
        # (this later trace option replaces the one for the call alone).
        if [[ "$pass" == fallback ]]; then
            [[ "$call" == renameat2 ]] && continue
            extra=(-e "trace=$call,renameat2" -e inject=renameat2:error=EINVAL)
        fi
        reset_folder "$f" "$folder"
        # shellcheck disable=SC2046
        total="$(count_calls "$call" "${extra[@]}" -- "$tool" engine install $(only "$f" "$folder"))"
        for ((n = 1; n <= total; n++)); do
            what="$f $pass: kill at $call #$n of $total"
            reset_folder "$f" "$folder"
            # In a subshell of its own, which takes the news of the kill.
            # shellcheck disable=SC2046
            (
                strace -qq -o /dev/null -e trace="$call" "${extra[@]}" -e inject="$call:signal=SIGKILL:when=$n" \
                    "$tool" engine install $(only "$f" "$folder")
                true
            ) >/dev/null 2>&1
            runs=$((runs + 1))

            if [[ "$pass" == fallback ]]; then
                # shellcheck disable=SC2046
                "$tool" engine recover $(only "$f" "$folder") >/dev/null || fail "$what: the recovery failed"
                [[ -z "$(leftovers "$folder")" ]] || fail "$what: the recovery left $(leftovers "$folder")"
            fi

            state="$(bundle_state "$f" "$folder/$(bundle_name "$f")")"
            [[ "$state" == old || "$state" == new ]] || fail "$what: the bundle path holds $state"
            rerun_expect "$f" "$folder" install new "$what"
        done
        echo "$f $pass: $call x$total"
    done
}

for f in "${swept[@]}"; do
    sweep "$f" atomic
    sweep "$f" fallback
done

echo "kill sweep: $runs kills, every one left a complete bundle"
