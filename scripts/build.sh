#!/usr/bin/env bash
# Configures (once) and builds into build/, incrementally, in Release.
# With OT_SANITIZE=1 it builds build-asan/ instead: the core and view tests
# under ASan and UBSan, with the payload archives taken from build/ (which it
# builds first). Extra arguments go to the configure step.
# OT_BUILD_DIR names another build tree, OT_BUILD_TARGET builds one target.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Cache hits across clones of the tree: paths are taken relative to it.
export CCACHE_BASEDIR="$here"

configure_and_build()
{
    local build="$1"
    shift
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" "$@"
    fi
    local targets=(${OT_BUILD_TARGET:-})
    # One build at a time on this machine, whoever starts it.
    flock /tmp/ot-build.lock cmake --build "$build" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}

if [[ "${OT_SANITIZE:-0}" == 1 ]]; then
    configure_and_build "$here/build"
    OT_BUILD_TARGET="${OT_BUILD_TARGET:-ot_core_tests ot_view_tests}" \
        configure_and_build "$here/build-asan" -DOT_SANITIZE=ON -DOT_PREBUILT_ARCHIVE_DIR="$here/build/payload/archives" "$@"
else
    configure_and_build "${OT_BUILD_DIR:-$here/build}" "$@"
fi
