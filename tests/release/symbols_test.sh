#!/usr/bin/env bash
# symbols_test.sh SOURCE_DIR
#
# The release must start on any x86-64 Linux with glibc 2.31 or later, and
# its plug-ins must load in any host there. Over dist/ (made here by
# scripts/release.sh, or the folder OT_RELEASE_DIR names when CI has made
# it already) it checks the installer and the three plug-in binaries carved
# out of the archives embedded in it:
#   - NEEDED names only glibc's libraries;
#   - no symbol version newer than GLIBC_2.31, no GLIBCXX or CXXABI at all;
#   - each plug-in exports exactly its format's entry points.
# Exit 77 (skip) when the release cannot be built for want of the Debian
# archive, or a tool is missing.
set -uo pipefail

src="${1:?usage: symbols_test.sh SOURCE_DIR}"
source "$src/tests/lib/release.sh"

for tool in objdump nm python3 unzip sha256sum; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

# shellcheck disable=SC1090
[[ -n "${OT_PRODUCT_ENV:-}" ]] && source "$OT_PRODUCT_ENV"
name="${OT_PRODUCT_NAME:-Pellum}"

if [[ -z "${OT_RELEASE_DIR:-}" ]]; then
    "$src/scripts/release.sh"
    rc=$?
    ((rc != 77)) || skip "no Debian 11 build root here (the Debian archive cannot be reached, or not run as root)"
    ((rc == 0)) || fail "scripts/release.sh exited with $rc"
fi
release_locate "$src"
installer="$RELEASE_EXE"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

archives="$(release_archives "$src" "$work")" || fail "could not carve the archives out of $installer"
for z in "$archives"/*.zip; do
    unzip -q -o "$z" -d "$work/unpacked" || fail "cannot unpack $z"
done

failures=0
problem() { echo "FAIL: $*"; failures=$((failures + 1)); }

vst3="$work/unpacked/$name.vst3/Contents/x86_64-linux/$name.so"
lv2="$work/unpacked/$name.lv2/lib$name.so"
clap="$work/unpacked/$name.clap"

# The libraries glibc itself provides on x86-64.
glibc_libs=" libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-x86-64.so.2 "

check_load_time()
{
    local file="$1" label="$2" lib newest versions
    [[ -f "$file" ]] || { problem "$label: $file is not in the release"; return; }
    local dump
    dump="$(objdump -p "$file")" || { problem "$label: objdump cannot read it"; return; }
    while read -r lib; do
        [[ "$glibc_libs" == *" $lib "* ]] || problem "$label needs $lib at load time"
    done < <(awk '$1 == "NEEDED" { print $2 }' <<<"$dump")
    versions="$(awk '/^Version References:/ { on = 1; next } on && NF == 0 { on = 0 } on && NF >= 4 { print $4 }' <<<"$dump")"
    newest="$(grep -E '^GLIBC_[0-9.]+$' <<<"$versions" | sed 's/^GLIBC_//' | sort -V | tail -n1)"
    [[ -n "$newest" ]] || problem "$label: no GLIBC version references found (not a dynamic glibc binary?)"
    if [[ -n "$newest" && "$(printf '%s\n2.31\n' "$newest" | sort -V | tail -n1)" != 2.31 ]]; then
        problem "$label needs GLIBC_$newest (newest allowed: GLIBC_2.31): $(grep -E '^GLIBC_' <<<"$versions" | sort -uV | tr '\n' ' ')"
    fi
    if grep -qE '^(GLIBCXX|CXXABI)_' <<<"$versions"; then
        problem "$label needs $(grep -E '^(GLIBCXX|CXXABI)_' <<<"$versions" | sort -uV | tr '\n' ' ')"
    fi
    echo "$label: NEEDED $(awk '$1 == "NEEDED" { printf "%s ", $2 }' <<<"$dump")| newest GLIBC_$newest"
}

check_exports()
{
    local file="$1" label="$2" want="$3" have
    [[ -f "$file" ]] || return
    have="$(nm -D --defined-only "$file" | awk '{ print $NF }' | sed 's/@.*//' | sort -u | tr '\n' ' ')"
    if [[ "$have" != "$want" ]]; then
        problem "$label exports [${have% }], not exactly [${want% }]"
    else
        echo "$label: exports ${have% }"
    fi
}

check_load_time "$installer" "installer"
check_load_time "$vst3" "VST3 $name.so"
check_load_time "$lv2" "LV2 lib$name.so"
check_load_time "$clap" "CLAP $name.clap"

# Sorted as sort -u sorts them, each followed by one space.
check_exports "$vst3" "VST3 $name.so" "GetPluginFactory ModuleEntry ModuleExit "
check_exports "$lv2" "LV2 lib$name.so" "lv2_descriptor lv2ui_descriptor "
check_exports "$clap" "CLAP $name.clap" "clap_entry "

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "PASS: the installer and its three plug-ins need glibc 2.31 alone and export their entry points only"
