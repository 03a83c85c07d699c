#!/usr/bin/env bash
# The installer built around archives of a real product's shape and scale
# (scale_build.sh, the test's fixture) installs all three through its
# window, byte for byte.
# Usage: scale_test.sh <source-dir> <scale-dir>
set -euo pipefail
source_dir="$1"
scale="$2"
exe="$scale/build/ot_installer"
[[ -x "$exe" ]] || { echo "FAIL: no $exe: its build (scale_build.sh) did not run" >&2; exit 1; }
"$source_dir/tests/e2e/bytes_test.sh" "$exe" "$scale/archives"
