#!/usr/bin/env bash
# The released plug-ins load and run on Debian 11 (glibc 2.31): the bare
# hosts are compiled in a Debian 11 root with its own GCC, and there load
# each format's binary from the release's archives and run one block.
# Usage: load_debian11_test.sh <repo>
# Environment: OT_RELEASE_DIR and OT_RELEASE_ARCHIVES (see tests/lib/release.sh),
#   OT_PRODUCT_ENV, product.env of the build (ctest sets it)
# Skips (77) when the Debian archive cannot be reached or there is no release.
set -euo pipefail
repo="$1"
source "$OT_PRODUCT_ENV"

source "$repo/tests/lib/release.sh"
[[ -n "${OT_RELEASE_ARCHIVES:-}" ]] || release_locate "$repo"
command -v unzip >/dev/null || skip "unzip is not installed"

status=0
root="$("$repo/scripts/debian_root.sh" bullseye build-essential lv2-dev)" || status=$?
((status != 77)) || skip "no Debian 11 root: the archive cannot be reached"
((status == 0)) || fail "the Debian 11 root could not be made"

work="$(mktemp -d /tmp/ot-load11.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/hosts" "$work/plugins"
archives="$(release_archives "$repo" "$work")" || fail "no archives of the release"

sdk="$(find /usr/share/juce/modules/juce_audio_processors/format_types -maxdepth 1 -name VST3_SDK -type d | head -n1)"
[[ -n "$sdk" ]] || skip "no VST3 interface headers under /usr/share/juce/modules"
run=("$repo/scripts/in_root.sh" -b "$repo:/src" -b "$sdk:/sdk" -b "$work")

# The root is what it claims: glibc 2.31.
# sed reads to the end: head would leave ldd a broken pipe, which pipefail counts.
glibc="$("${run[@]}" "$root" ldd --version | sed -n 1p)"
[[ "$glibc" == *" 2.31"* ]] || fail "the root's C library is not 2.31: $glibc"

# The hosts, compiled by the root's GCC (one compile at a time on this machine).
compile="
set -e
gcc --version | head -n1
cc -std=c11 -D_GNU_SOURCE -O1 -Wall -o $work/hosts/clap_bare_host /src/tests/hosts/bare/clap_bare_host.c -ldl -lm
cc -std=c11 -D_GNU_SOURCE -O1 -Wall -o $work/hosts/lv2_bare_host /src/tests/hosts/bare/lv2_bare_host.c -ldl -lm
c++ -std=c++17 -O1 -Wall -I/sdk -o $work/hosts/vst3_bare_host /src/tests/hosts/bare/vst3_bare_host.cpp /sdk/pluginterfaces/base/funknown.cpp -ldl
"
flock /tmp/ot-build.lock "${run[@]}" "$root" sh -c "$compile" || fail "the bare hosts do not build in the Debian 11 root"

# The release's plug-ins, as unzip makes them, loaded in the root.
for a in vst3 clap lv2; do
    mkdir -p "$work/plugins/$a"
    unzip -q "$archives/$a.zip" -d "$work/plugins/$a" || fail "unzip of $a.zip failed"
done
"$repo/tests/hosts/bare/check_bare.sh" "$work/hosts" "$work/plugins/vst3" "$work/plugins/clap" "$work/plugins/lv2" \
    "${run[@]}" "$root" || fail "the release's plug-ins do not all load and run on Debian 11"
echo "release plug-ins from $archives: all three load and run on $glibc"
