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
engine_make_refs
f="${1:-clap}"
stride="${2:-1}"
folder="$scratch/home/${ext[$f]}"
bundle="$folder/$(disk_bundle_name "$f")"

calls=(openat read write close fsync syncfs sync_file_range fstatfs mkdir mkdirat rename renameat renameat2 unlink unlinkat rmdir
       newfstatat statx getdents64 flock utimensat faccessat faccessat2 dup fcntl lseek)
errors=(EIO ENOSPC EACCES)
runs=0 failures=0 planned=0

check_after()
{
    local mode="$1" rc="$2" what="$3" call="$4" state
    state="$(engine_bundle_state "$f" "$bundle")"

    if [[ "$rc" == 0 ]]; then
        # A trash folder may stay: its deletion, after the steps, can fail
        # too, and is tried again by the next run.
        [[ -z "$(disk_leftovers "$folder" | grep -v '\.trash-')" ]] ||
            fail "$what: success with staging left: $(disk_leftovers "$folder")"
        if [[ "$mode" == install ]]; then
            [[ "$state" == new ]] || fail "$what: success, but the bundle is $state"
            [[ "$call" == utimensat || "$(engine_tree_times "$bundle")" == "$(cat "$refs/$f.times")" ]] ||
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

for mode in install uninstall; do
    want=new
    [[ "$mode" == uninstall ]] && want=absent
    for call in "${calls[@]}"; do
        # Calls of the start-up (loader, framework) are not the transaction's:
        # counted with no format given, and skipped.
        engine_reset_folder "$f" "$folder"
        base="$(engine_count_calls "$call" -- "$tool" engine "$mode" - - -)"
        engine_reset_folder "$f" "$folder"
        # shellcheck disable=SC2046
        total="$(engine_count_calls "$call" -- "$tool" engine "$mode" $(engine_only "$f" "$folder"))"
        [[ "$base" =~ ^[0-9]+$ && "$total" =~ ^[0-9]+$ ]] || fail "$mode: $call could not be counted"
        for ((n = base + 1; n <= total; n++)); do
            ((n == total || (n - base - 1) % stride == 0)) || continue
            planned=$((planned + 1))
            error="${errors[n % 3]}"
            what="$f $mode: $call #$n of $total fails with $error"
            engine_reset_folder "$f" "$folder"
            # shellcheck disable=SC2046
            strace -qq -o "$scratch/inject.log" -e trace="$call" -e inject="$call:error=$error:when=$n" \
                "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1
            rc=$?
            grep -q '(INJECTED)' "$scratch/inject.log" || fail "$what: the failure was never injected"
            runs=$((runs + 1))
            ((rc > 1)) && fail "$what: the tool ended with $rc: $(cat "$scratch/run.log")"
            check_after "$mode" "$rc" "$what" "$call"
            engine_rerun_expect "$f" "$folder" "$mode" "$want" "$what"
        done
        echo "$f $mode: $call at $((total - base)) occurrences (after $base of the start-up)"
    done
done

# The plain-rename fallback.
refused=(-e trace=renameat,renameat2 -e inject=renameat2:error=EINVAL)
engine_reset_folder "$f" "$folder"
# shellcheck disable=SC2046
total="$(engine_count_calls renameat "${refused[@]}" -- "$tool" engine install $(engine_only "$f" "$folder"))"
[[ "$total" =~ ^[0-9]+$ ]] || fail "renameat could not be counted"
for ((n = 1; n <= total; n++)); do
    for when in "$n" "$n+"; do
        planned=$((planned + 1))
        what="$f install, renameat2 refused: renameat #$when of $total fails with EIO"
        engine_reset_folder "$f" "$folder"
        # shellcheck disable=SC2046
        strace -qq -o "$scratch/inject.log" "${refused[@]}" -e inject="renameat:error=EIO:when=$when" \
            "$tool" engine install $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1
        rc=$?
        grep -q '^renameat(.*(INJECTED)' "$scratch/inject.log" || fail "$what: the failure was never injected"
        runs=$((runs + 1))
        ((rc > 1)) && fail "$what: the tool ended with $rc: $(cat "$scratch/run.log")"
        if [[ "$rc" != 0 && "$(engine_bundle_state "$f" "$bundle")" == absent ]]; then
            # shellcheck disable=SC2046
            "$tool" engine recover $(engine_only "$f" "$folder") >/dev/null || fail "$what: the recovery failed"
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
