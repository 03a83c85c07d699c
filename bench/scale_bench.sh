#!/usr/bin/env bash
# The installer at three payload scales, in one run: the build's own archives
# (build/), three archives of a full product's shape and size (about 15 MB
# and 434 files each) and three of 500 MB and 3,000 files each, each set
# embedded by a build tree of its own. Prints per
# set the catalogue's build time (generating and assembling it, then the
# link), the executable's size, the time to the first painted frame against
# the build's own installer, the install against "unzip -o" + "sync", and the
# install's peak memory.
#
#   bench/scale_bench.sh [repetitions]      (default 5; run after ./run.sh)
#
# Needs about 8 GB of disk below build/ and a few minutes; starts its own
# Xvfb when no DISPLAY is set. Not a test: it prints figures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
reps="${1:-5}"
export OT_PRODUCT_ENV="$build/product.env"

source "$here/tests/lib/screen.sh"
xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
    screen_start_xvfb
    xvfb_pid="$SCREEN_XVFB_PID"
    export DISPLAY="$SCREEN_XVFB_DISPLAY"
fi
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

# name, build tree, archive folder, and the shape of synthetic sets.
sets=("4.4 MB (this build)|$build|$build/payload/archives|"
      "3 x 15 MB|$build/scale/build|$build/scale/archives|product"
      "3 x 500 MB|$build/scale-500/build|$build/scale-500/archives|large")

# Milliseconds that the last run of a build step took, from Ninja's log.
step_ms()
{
    awk -v out="$2" '$4 == out { ms = $2 - $1 } END { print ms + 0 }' "$1/.ninja_log"
}

declare -A exe_of=()
report=()
for entry in "${sets[@]}"; do
    IFS='|' read -r name tree archives sizes <<< "$entry"
    if [[ -n "$sizes" ]]; then
        "$here/tests/payload/make_many_file_archives.sh" "$archives" "$sizes"
        OT_BUILD_DIR="$tree" OT_BUILD_TARGET=ot_installer \
            "$here/scripts/build.sh" -DOT_PREBUILT_ARCHIVE_DIR="$archives" > /dev/null
    fi
    # Once more with every archive changed in time only: the catalogue is
    # made again, and the executable linked again.
    touch "$archives"/{vst3,clap,lv2}.zip
    OT_BUILD_DIR="$tree" OT_BUILD_TARGET=ot_installer "$here/scripts/build.sh" > /dev/null
    generate=$(step_ms "$tree" catalogue_ot_resources/generated.stamp)
    assemble=$(step_ms "$tree" CMakeFiles/ot_resources_objects.dir/catalogue_ot_resources/catalogue.s.o)
    link=$(step_ms "$tree" ot_installer)
    total=$(du -cb "$archives"/{vst3,clap,lv2}.zip | tail -1 | cut -f1)
    exe_of[$name]="$tree/ot_installer"
    report+=("$(printf '%-20s archives %6.1f MB  catalogue %6.2f s (generate %.2f, assemble %.2f)  link %6.2f s  executable %7.1f MB' \
        "$name" "$(echo "$total" | awk '{print $1 / 1e6}')" \
        "$(awk -v a="$generate" -v b="$assemble" 'BEGIN {print (a + b) / 1000}')" \
        "$(awk -v a="$generate" 'BEGIN {print a / 1000}')" "$(awk -v a="$assemble" 'BEGIN {print a / 1000}')" \
        "$(awk -v a="$link" 'BEGIN {print a / 1000}')" \
        "$(stat -c %s "$tree/ot_installer" | awk '{print $1 / 1e6}')")")
done

echo "== catalogue build and executable"
printf '%s\n' "${report[@]}"

echo
echo "== start-up (the first installer is this build's)"
"$build/ot_bench_startup" "$build/ot_installer" "$build/ot_minimal_app" "$((reps * 2 + 1))" \
    "${exe_of[3 x 15 MB]}" "${exe_of[3 x 500 MB]}"

echo
echo "== install through the engine, archives mapped from their files as the executable's are"
for entry in "${sets[@]}"; do
    IFS='|' read -r name tree archives sizes <<< "$entry"
    echo "-- $name"
    "$build/ot_bench_install" "$reps" "$archives"
done

echo
echo "== install through the window, pinged every 20 ms"
window_sets=()
for entry in "${sets[@]}"; do
    IFS='|' read -r name tree archives sizes <<< "$entry"
    window_sets+=("$name=$tree/ot_installer:$archives")
done
"$here/bench/window_run_bench.sh" "$reps" "${window_sets[@]}"
