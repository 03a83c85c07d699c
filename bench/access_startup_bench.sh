#!/usr/bin/env bash
# First painted frame against the minimal JUCE app's, twice: with the
# accessibility libraries present and a live accessibility bus, and with the
# libraries covered by empty files in a mount namespace (root only) in which
# the whole second round runs: on a system without them, every program
# meets their absence, the framework's desktop-settings helpers included.
# Other installers named after the repetitions (another build, say) are timed
# in the same rounds.
# Usage: bench/access_startup_bench.sh [repetitions [other ot_installer ...]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OT_BUILD_DIR:-$here/build}"
reps="${1:-9}"
others=("${@:2}")
source "$here/tests/lib/screen.sh"

if [[ -z "${OT_BENCH_BUS:-}" ]]; then
    exec dbus-run-session -- env OT_BENCH_BUS=1 "$0" "$@"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f /tmp/ot-bench-wrap.*.$$; }
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
    screen_start_xvfb
    pids+=("$SCREEN_XVFB_PID")
    export DISPLAY="$SCREEN_XVFB_DISPLAY"
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1

echo "== accessibility libraries present, bus running"
"$build/ot_bench_startup" "$build/ot_installer" "$build/ot_minimal_app" "$reps" "${others[@]}"

if (($(id -u) != 0)); then
    echo "== libraries absent: skipped (needs root for a mount namespace)"
    exit 0
fi

empty="/tmp/ot-bench-wrap.empty.$$"
: > "$empty"
covers=""
for lib in libglib-2.0.so.0 libgobject-2.0.so.0 libatk-1.0.so.0 libatk-bridge-2.0.so.0; do
    path="$(/sbin/ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')"
    [[ -n "$path" ]] && covers+="mount --bind '$empty' '$(readlink -f "$path")' && "
done
echo "== accessibility libraries absent (covered for every program: a system without them has no GLib tools either)"
unshare -m --propagation private sh -c "$covers exec \"\$@\"" sh \
    "$build/ot_bench_startup" "$build/ot_installer" "$build/ot_minimal_app" "$reps" "${others[@]}"
