#!/usr/bin/env bash
# The installer built around archives of a real product's shape and scale:
# three archives of about 15 MB and 435 files each (presets, assets,
# samples, a library), and a second build tree that embeds them (through
# scripts/build.sh, so it queues behind any other build). What the scale
# test and the long run install.
# Usage: scale_build.sh <source-dir> <scale-dir>
set -euo pipefail
source_dir="$1"
scale="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/make_many_file_archives.sh" "$scale/archives" product

SECONDS=0
OT_BUILD_DIR="$scale/build" OT_BUILD_TARGET=ot_installer \
    "$source_dir/scripts/build.sh" -DOT_PREBUILT_ARCHIVE_DIR="$scale/archives" > "$scale/build.log" 2>&1 \
    || { tail -30 "$scale/build.log"; echo "FAIL: the build around the archives failed" >&2; exit 1; }
exe="$scale/build/ot_installer"
echo "built $exe ($(stat -c %s "$exe") bytes) in $SECONDS s"

# The catalogue holds the archives as they are.
for kind in vst3 clap lv2; do
    size=$(stat -c %s "$scale/archives/$kind.zip")
    grep -q "${kind}_zipSize = $size;" "$scale/build/catalogue_ot_resources/include/BinaryData.h" \
        || { echo "FAIL: the catalogue does not hold $kind.zip at $size bytes" >&2; exit 1; }
done
