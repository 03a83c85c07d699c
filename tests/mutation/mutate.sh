#!/usr/bin/env bash
# Puts deliberate faults into a copy of the sources, one at a time, rebuilds
# only what each touches and runs the tests that guard against it: every
# fault must make one of them fail. The tests are first run on the copy as
# it is, where they must pass, so that a test that always fails catches
# nothing here. The faults are listed in faults.sh.
#
# Usage: tests/mutation/mutate.sh [regex on the fault names]
#        tests/mutation/mutate.sh --check [regex]
# --check builds and runs nothing: it only proves that each fault still
# applies (its text found exactly once), and that its targets and tests are
# still there in build/. CI runs that; the whole check (about half an hour
# on two cores) is run by hand.
# Run it after a build of build/ (./test.sh does one): the copy takes the
# payload archives from there. It keeps its copy and build in
# build-mutation/ (set OT_MUTATION_DIR to move them), reused between runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

check_only=0
if [[ "${1:-}" == --check ]]; then
    check_only=1
    shift
fi
filter="${1:-.}"
work="${OT_MUTATION_DIR:-$here/build-mutation}"
copy="$work/src"
build="$copy/build"
archives="$here/build/payload/archives"
[[ -f "$archives/vst3.zip" ]] || { echo "mutate: no archives in $archives: build first (./test.sh)" >&2; exit 2; }

faults=()
declare -A fault_file=() fault_from=() fault_to=() fault_targets=() fault_tests=()
# fault <name> <file> <exact text, found once> <replacement> <targets> <ctest regex>
fault()
{
    faults+=("$1")
    fault_file[$1]="$2" fault_from[$1]="$3" fault_to[$1]="$4" fault_targets[$1]="$5" fault_tests[$1]="$6"
}
source "$here/tests/mutation/faults.sh"

mapfile -t chosen < <(printf '%s\n' "${faults[@]}" | grep -E -- "$filter")
((${#chosen[@]})) || { echo "mutate: no fault matches '$filter'" >&2; exit 2; }

if ((check_only)); then
    main_build="$here/build"
    [[ -f "$main_build/build.ninja" ]] || { echo "mutate: no build in $main_build: build first (./test.sh)" >&2; exit 2; }
    known_targets="$(ninja -C "$main_build" -t targets all | sed 's/: .*//')"
    known_tests="$(cd "$main_build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')"
    stale=0
    for name in "${chosen[@]}"; do
        why=""
        python3 - "$here/${fault_file[$name]}" "${fault_from[$name]}" "${fault_to[$name]}" <<'PY' || why="its text is not found exactly once in ${fault_file[$name]}"
import sys
path, old, new = sys.argv[1], sys.argv[2], sys.argv[3]
try:
    text = open(path).read()
except OSError:
    sys.exit(1)
sys.exit(0 if text.count(old) == 1 and old != new else 1)
PY
        for target in ${fault_targets[$name]}; do
            grep -qxF -- "$target" <<<"$known_targets" || why="${why:+$why; }no target $target"
        done
        grep -qE -- "${fault_tests[$name]}" <<<"$known_tests" || why="${why:+$why; }no test matches ${fault_tests[$name]}"
        if [[ -n "$why" ]]; then
            echo "mutate: $name: $why" >&2
            stale=$((stale + 1))
        fi
    done
    echo "mutate: ${#chosen[@]} faults checked, $stale stale (they would not run)"
    ((stale == 0)) || exit 1
    exit 0
fi

# The copy: the tracked files as they are in the work tree now. Only files
# whose bytes differ are copied, with a new time, so that the build sees
# exactly those as changed (and a fault put back by an earlier run, too).
mkdir -p "$copy"
(
    cd "$here"
    git ls-files -z | while IFS= read -r -d '' f; do
        cmp -s "$f" "$copy/$f" 2>/dev/null || cp --parents -t "$copy" "$f"
    done
)
ln -sfn "$here/.deps" "$copy/.deps"

# Every GUI test starts an X server of its own (tests/lib/gui.sh).
unset DISPLAY

# Every target and test that a chosen fault names.
targets=() tests=()
for name in "${chosen[@]}"; do
    read -ra t <<< "${fault_targets[$name]}"
    targets+=("${t[@]}")
    tests+=("${fault_tests[$name]}")
done
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)
# Alternatives joined as they are (ctest's regular expressions take ten
# groups at most), each once.
mapfile -t tests < <(printf '%s\n' "${tests[@]}" | sort -u)
all_tests="$(IFS='|'; echo "${tests[*]}")"

build_targets()
{
    (
        export CCACHE_BASEDIR="$copy"
        flock /tmp/ot-build.lock cmake --build "$build" --parallel "$(nproc)" --target "$@"
    )
}

# Runs the tests matching a regex, one per core at a time; prints ctest's
# summary line. Succeeds when they all pass; fails, with status 3, when none
# ran. Further arguments go to ctest: a fault's run stops starting tests at
# the first that fails, since one is enough to catch it.
run_tests()
{
    local log="$work/ctest.log" status=0 regex="$1"
    shift
    (cd "$build" && ctest --output-on-failure -j "$(nproc)" -R "$regex" "$@") > "$log" 2>&1 || status=$?
    if grep -q 'No tests were found' "$log"; then
        echo "no test matches $1"
        return 3
    fi
    grep -E 'tests passed|tests failed' "$log" | tail -1
    return "$status"
}

t0=$SECONDS
# Configured each run: the archives' folder is this tree's.
CCACHE_BASEDIR="$copy" cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOT_PREBUILT_ARCHIVE_DIR="$archives" > "$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log"; echo "mutate: the copy does not configure" >&2; exit 1; }
echo "mutate: building the copy (${targets[*]})"
build_targets "${targets[@]}" > "$work/build.log" 2>&1 || { tail -30 "$work/build.log"; echo "mutate: the copy does not build" >&2; exit 1; }
echo "mutate: the guarding tests on the copy as it is"
run_tests "$all_tests" || { tail -40 "$work/ctest.log"; echo "mutate: the tests fail without any fault" >&2; exit 1; }

survived=() table=()
for name in "${chosen[@]}"; do
    file="$copy/${fault_file[$name]}"
    cp "$file" "$work/original"
    python3 - "$file" "${fault_from[$name]}" "${fault_to[$name]}" <<'PY' || { echo "mutate: $name: the text to change is not found exactly once in ${fault_file[$name]}" >&2; exit 1; }
import sys
path, old, new = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path).read()
if text.count(old) != 1:
    sys.exit(1)
open(path, "w").write(text.replace(old, new))
PY
    t=$SECONDS
    read -ra t_targets <<< "${fault_targets[$name]}"
    if ! build_targets "${t_targets[@]}" > "$work/build.log" 2>&1; then
        tail -20 "$work/build.log"
        cp "$work/original" "$file"
        echo "mutate: $name: the fault does not build" >&2
        exit 1
    fi
    status=0
    summary="$(run_tests "${fault_tests[$name]}" --stop-on-failure)" || status=$?
    # Put back with a new time, so that the next build undoes the fault.
    cp "$work/original" "$file"
    if ((status == 3)); then
        echo "mutate: $name: $summary" >&2
        exit 1
    fi
    # ctest's list of what failed: "  7 - Name (Failed)", or (SEGFAULT),
    # (Timeout), (Subprocess aborted) ...; a crash catches a fault too.
    failing="$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*(\(Failed\|[A-Z][A-Za-z_ ]*\))$/\1/p' "$work/ctest.log" | head -3 | paste -sd' ')"
    if ((status == 0)); then
        survived+=("$name")
        table+=("$(printf '%-28s SURVIVED %4d s  %s' "$name" $((SECONDS - t)) "$summary")")
    else
        table+=("$(printf '%-28s caught   %4d s  by %s' "$name" $((SECONDS - t)) "$failing")")
    fi
    echo "${table[-1]}"
done

# Leave the copy's binaries as the sources are, for the next run.
build_targets "${targets[@]}" > "$work/build.log" 2>&1 || true

echo
printf '%s\n' "${table[@]}"
echo "mutate: ${#chosen[@]} faults, $((${#chosen[@]} - ${#survived[@]})) caught, ${#survived[@]} survived, $((SECONDS - t0)) s"
((${#survived[@]} == 0)) || { echo "mutate: these faults survived: ${survived[*]}" >&2; exit 1; }
