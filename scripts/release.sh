#!/usr/bin/env bash
# release.sh: builds the release installer into dist/ (dist/ot_installer and
# dist/SHA256SUMS).
#
# It builds in a Debian 11 root (glibc 2.31, GCC 10) with the build packages
# added, made once by scripts/debian_root.sh and kept in its cache, so the
# executable and the plug-ins it carries run on glibc 2.31 and later. The
# framework's module sources and CMake package come from this machine (plain
# source, bound into the root). The build trees (one per work tree) and the
# root's compiler cache live in ${OT_RELEASE_CACHE:-/var/cache/ot-release},
# outside the work tree.
# The compile takes /tmp/ot-build.lock, as every build on this machine does;
# it says when it starts to wait for it and when it has it.
# The build is dated by SOURCE_DATE_EPOCH: as given, or the time of the last
# commit, so that two builds of one commit give the same bytes.
#
# Exit codes: 0 with dist/ made; 77 when the Debian archive cannot be reached
# (no root can be made); anything else is a failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$here/dist"
cache="${OT_RELEASE_CACHE:-/var/cache/ot-release}"

# The compiler and headers the build needs; the accessibility headers are for
# the framework's run-time-loaded bridge.
packages=(
    build-essential cmake ninja-build ccache pkg-config zip file fakeroot
    libfreetype6-dev libpng-dev libjpeg-dev zlib1g-dev libbrotli-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
    libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev
)

# The framework as Debian packages it on this machine: module sources, the
# CMake package, and the folder its package file names (its tools are not run
# in the root).
juce_dirs=(
    /usr/share/juce/modules
    /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
    /usr/lib/x86_64-linux-gnu/juce
)
for d in "${juce_dirs[@]}"; do
    [[ -d "$d" ]] || { echo "release: $d is missing: run scripts/setup.sh first" >&2; exit 1; }
done
for f in SourceSansPro-Bold.ttf SourceSansPro-Regular.ttf; do
    [[ -f "$here/.deps/fonts/$f" ]] || { echo "release: .deps/fonts/$f is missing: run scripts/setup.sh first" >&2; exit 1; }
done

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null)" \
        || { echo "release: $here is not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || { echo "release: SOURCE_DATE_EPOCH is not a number: $SOURCE_DATE_EPOCH" >&2; exit 1; }

status=0
root="$("$here/scripts/debian_root.sh" bullseye "${packages[@]}")" || status=$?
if ((status == 77)); then
    echo "release: no Debian 11 build root (the archive cannot be reached, or not root); nothing built" >&2
    exit 77
elif ((status != 0)); then
    echo "release: the Debian 11 build root could not be made" >&2
    exit "$status"
fi

# One build tree per work tree: every tree is bound at /src, and ninja judges
# by modification times, so a tree shared by two clones would keep objects of
# the other clone's sources wherever those are newer. OT_RELEASE_BUILD names
# another (a test's throw-away tree).
build="${OT_RELEASE_BUILD:-$cache/build-$(realpath "$here" | sha256sum | cut -c1-16)}"
mkdir -p "$build" "$cache/ccache" "$cache/static"
binds=(-b "$here:/src" -b "$build:/build" -b "$cache/ccache:/ccache" -b "$cache/static:/opt/ot-static")
for d in "${juce_dirs[@]}"; do
    binds+=(-b "$d")
done

# Inside the root: the position-independent static libraries (once), then
# configure once and build the installer (which builds and packs the payload
# first). Paths are the root's: /src, /build, /ccache, /opt/ot-static.
inner='
set -e
# The work tree and the framework are only read.
for d in /src /usr/share/juce/modules /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 /usr/lib/x86_64-linux-gnu/juce; do
    mount -o remount,bind,ro "$d"
done
sh /src/scripts/release_pic_libs.sh /opt/ot-static
export CCACHE_DIR=/ccache CCACHE_BASEDIR=/src CCACHE_MAXSIZE=2G
if [ ! -f /build/CMakeCache.txt ]; then
    cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOT_RELEASE=ON -DOT_STATIC_LIB_DIR=/opt/ot-static/lib
fi
cmake --build /build --parallel "$(nproc)" --target ot_installer
'
lock=/tmp/ot-build.lock
exec 9>>"$lock"
if ! flock -n 9; then
    echo "release: waiting for the build lock $lock (another build holds it)"
    waited_since=$SECONDS
    flock 9
    echo "release: got the build lock after $((SECONDS - waited_since)) s"
fi
# The lock stays with this shell; the build does not inherit its descriptor.
OT_ROOT_ENV="SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH" "$here/scripts/in_root.sh" "${binds[@]}" "$root" sh -c "$inner" 9>&-
exec 9>&-

rm -rf "$dist"
mkdir -p "$dist"
cp "$build/ot_installer" "$dist/ot_installer"
(cd "$dist" && sha256sum ot_installer >SHA256SUMS)
echo "release: $dist/ot_installer ($(stat -c %s "$dist/ot_installer") bytes)"
