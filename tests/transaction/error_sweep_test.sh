#!/usr/bin/env bash
# Fails each I/O system call of an install over an old bundle, and of an
# uninstall, at every occurrence after the program's own start-up (strace's
# error injection; the error cycles through EIO, ENOSPC and EACCES). Then:
#   - a reported success is true: the new bundle complete (install) or the
#     bundle gone (uninstall), and no staging folder (a trash folder whose
#     deletion failed may stay);
#   - a reported failure lost nothing: the path holds a complete bundle, old
#     or new (an uninstall may also have finished);
#   - the next run without faults succeeds and leaves no staging folder.
# A failed utimensat alone may succeed with other file times: times are
# best effort.
#
# Then, where renameat2's flags are refused (injected EINVAL) so that the
# plain-rename fallback runs: each renameat fails once, and from each one on
# every renameat fails. There the bundle path may be left empty by a failed
# run, but never with the bundle lost: the recovery alone (as at the
# installer's start-up) must put a complete one back.
#
# Usage: error_sweep_test.sh [format [stride]]
#   default clap, the one-file bundle, at every occurrence; with a stride of
#   n only every n-th occurrence (and the last) fails, to keep a bundle of
#   many entries within a few minutes.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

strace_require
f="${1:-clap}"
stride="${2:-1}"
engine_make_refs "$f"
folder="$scratch/home/${ext[$f]}"
bundle="$folder/$(disk_bundle_name "$f")"
engine_set_args "$f" "$folder"

calls=(openat read write close fsync syncfs sync_file_range fstatfs mkdir mkdirat rename renameat renameat2 unlink unlinkat rmdir
       newfstatat statx getdents64 flock utimensat faccessat faccessat2 dup fcntl lseek)
errors=(EIO ENOSPC EACCES)
runs=0 failures=0 planned=0

# Leftovers of ours other than trash folders, by the shell's own globbing.
staging_left()
{
    local left=() name
    shopt -s nullglob
    left=("$folder"/."$OT_PRODUCT_NAME"*)
    shopt -u nullglob
    for name in "${left[@]}"; do
        [[ "${name##*/}" == *.trash-* ]] || return 0
    done
    return 1
}

check_after()
{
    local mode="$1" rc="$2" what="$3" call="$4" state
    engine_state_of "$f" "$bundle"
    state="$engine_state"

    if [[ "$rc" == 0 ]]; then
        # A trash folder may stay: its deletion, after the steps, can fail
        # too, and is tried again by the next run.
        staging_left && fail "$what: success with staging left: $(disk_leftovers "$folder")"
        if [[ "$mode" == install ]]; then
            [[ "$state" == new ]] || fail "$what: success, but the bundle is $state"
            [[ "$call" == utimensat || "$(engine_tree_times "$bundle")" == "${engine_ref[$f.times]}" ]] ||
                fail "$what: success with other file times"
        else
            [[ "$state" == absent ]] || fail "$what: success, but the bundle is $state"
        fi
    else
        failures=$((failures + 1))
        case "$mode:$state" in
            install:old | install:new | uninstall:old | uninstall:absent) ;;
            *) fail "$what: failed and left the bundle $state" ;;
        esac
    fi
}

traced="$(IFS=,; echo "${calls[*]}")"
declare -A base=()
for mode in install uninstall; do
    want=new
    [[ "$mode" == uninstall ]] && want=absent
    # Calls of the start-up (loader, framework) are not the transaction's:
    # counted with no format given, and skipped. One traced run counts
    # every call, the same occurrences as a run tracing that call alone.
    engine_count_each "$traced" -- "$tool" engine "$mode" - - -
    for call in "${calls[@]}"; do base[$call]="${engine_counted[$call]}"; done
    engine_reset_folder "$f" "$folder"
    engine_count_each "$traced" -- "$tool" engine "$mode" "${engine_args[@]}"
    for call in "${calls[@]}"; do
        total="${engine_counted[$call]}" start="${base[$call]}"
        [[ "$start" =~ ^[0-9]+$ && "$total" =~ ^[0-9]+$ ]] || fail "$mode: $call could not be counted"
        for ((n = start + 1; n <= total; n++)); do
            ((n == total || (n - start - 1) % stride == 0)) || continue
            planned=$((planned + 1))
            error="${errors[n % 3]}"
            what="$f $mode: $call #$n of $total fails with $error"
            engine_reset_folder "$f" "$folder"
            strace -qq -o "$scratch/inject.log" -e trace="$call" -e inject="$call:error=$error:when=$n" \
                "$tool" engine "$mode" "${engine_args[@]}" >"$scratch/run.log" 2>&1
            rc=$?
            engine_has_line "$scratch/inject.log" "" "(INJECTED)" || fail "$what: the failure was never injected"
            runs=$((runs + 1))
            ((rc > 1)) && fail "$what: the tool ended with $rc: $(<"$scratch/run.log")"
            check_after "$mode" "$rc" "$what" "$call"
            engine_rerun_expect "$f" "$folder" "$mode" "$want" "$what"
        done
        echo "$f $mode: $call at $((total - start)) occurrences (after $start of the start-up)"
    done
done

# The plain-rename fallback.
refused=(-e trace=renameat,renameat2 -e inject=renameat2:error=EINVAL)
engine_reset_folder "$f" "$folder"
engine_count_each renameat "${refused[@]}" -- "$tool" engine install "${engine_args[@]}"
total="${engine_counted[renameat]}"
[[ "$total" =~ ^[0-9]+$ ]] || fail "renameat could not be counted"
for ((n = 1; n <= total; n++)); do
    for when in "$n" "$n+"; do
        planned=$((planned + 1))
        what="$f install, renameat2 refused: renameat #$when of $total fails with EIO"
        engine_reset_folder "$f" "$folder"
        strace -qq -o "$scratch/inject.log" "${refused[@]}" -e inject="renameat:error=EIO:when=$when" \
            "$tool" engine install "${engine_args[@]}" >"$scratch/run.log" 2>&1
        rc=$?
        engine_has_line "$scratch/inject.log" "renameat(" "(INJECTED)" || fail "$what: the failure was never injected"
        runs=$((runs + 1))
        ((rc > 1)) && fail "$what: the tool ended with $rc: $(<"$scratch/run.log")"
        if [[ "$rc" != 0 ]] && engine_state_of "$f" "$bundle" && [[ "$engine_state" == absent ]]; then
            "$tool" engine recover "${engine_args[@]}" >/dev/null || fail "$what: the recovery failed"
        fi
        check_after install "$rc" "$what" renameat
        engine_rerun_expect "$f" "$folder" install new "$what"
    done
done
echo "$f install, renameat2 refused: renameat failing once and from there on, at $total occurrences"

# The floor: every occurrence the clean runs showed was failed once, and
# the plain renames are there to fail at all.
((total > 0)) || fail "no plain rename ran with renameat2 refused"
((runs > 0 && runs == planned)) || fail "$runs injected runs, $planned planned"
echo "error sweep: $runs injected runs, $failures reported failure, no false success, nothing lost"
