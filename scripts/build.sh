#!/usr/bin/env bash
# Configures (once) and builds into build/. Incremental; Release unless
# CMAKE_BUILD_TYPE says otherwise. Extra arguments go to the configure step.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OT_BUILD_DIR:-$here/build}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" "$@"
fi

# One build at a time on this machine, whoever starts it.
exec flock /tmp/ot-build.lock cmake --build "$build" --parallel "$(nproc)"
