#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang, ASan and UBSan; see
# cmake/Fuzz.cmake) and runs each on one core for OT_FUZZ_SECONDS (default
# 30), starting from its committed corpus and dictionary in tests/fuzz/.
# Every committed input runs first: the regressions of earlier findings.
# New inputs go to build-fuzz/corpus/<target>, never into the committed
# corpus. A crash, a memory error, a leak or an input slower than
# OT_FUZZ_TIMEOUT seconds (default 5) leaves its input in
# build-fuzz/findings/<target>/ and fails the run.
#
# Usage: scripts/fuzz.sh [target ...]   (default: all of them)
# A long run: OT_FUZZ_SECONDS=600 scripts/fuzz.sh settings
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OT_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${OT_FUZZ_SECONDS:-30}"
timeout="${OT_FUZZ_TIMEOUT:-5}"
all=(settings zip stream text desktop xsettings)
targets=("${@:-${all[@]}}")

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: no clang++ (scripts/setup.sh installs it)" >&2
    exit 77
fi

export CCACHE_BASEDIR="$here"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOT_FUZZ=ON
fi
# One build at a time on this machine, whoever starts it.
flock /tmp/ot-build.lock cmake --build "$build" --parallel "$(nproc)" --target ot_fuzz

failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    [[ -f "$here/tests/fuzz/$target.dict" ]] && options+=(-dict="$here/tests/fuzz/$target.dict")

    echo "fuzz: $target for ${seconds}s"
    if ! "$build/ot_fuzz_$target" "${options[@]}" "$corpus" "$here/tests/fuzz/corpus/$target" \
        > "$build/$target.log" 2>&1; then
        failed+=("$target")
        tail -n 60 "$build/$target.log"
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov: ' "$build/$target.log" | tail -n 3 | sed "s/^/fuzz: $target: /"
done

if ((${#failed[@]})); then
    echo "fuzz: findings in ${failed[*]} (inputs in $build/findings)" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets, no findings"
