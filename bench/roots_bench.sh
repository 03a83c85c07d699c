#!/usr/bin/env bash
# Time to make each Debian root from nothing (cold), to find it made (warm),
# and to make its copy with the X11 client libraries, in a temporary cache
# that is removed afterwards; and each root's size. Needs root and the
# Debian archive.
# Usage: bench/roots_bench.sh [SUITE...]   (default: bullseye bookworm trixie)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
read -r -a suites <<<"${*:-bullseye bookworm trixie}"
x11=(libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1)

OT_ROOT_CACHE="$(mktemp -d /var/tmp/ot-roots-bench.XXXXXX)"
export OT_ROOT_CACHE
trap 'rm -rf --one-file-system "$OT_ROOT_CACHE"' EXIT

seconds() { local t0=$EPOCHREALTIME; "$@" >/dev/null; awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

printf '%-10s %9s %9s %12s %9s\n' suite "cold s" "warm s" "+X11 libs s" "size MB"
for suite in "${suites[@]}"; do
    cold="$(seconds "$here/scripts/debian_root.sh" "$suite")"
    warm="$(seconds "$here/scripts/debian_root.sh" "$suite")"
    libs="$(seconds "$here/scripts/debian_root.sh" "$suite" "${x11[@]}")"
    size="$(du -sm "$OT_ROOT_CACHE/$suite" | cut -f1)"
    printf '%-10s %9s %9s %12s %9s\n' "$suite" "$cold" "$warm" "$libs" "$size"
done
