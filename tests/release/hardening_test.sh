#!/usr/bin/env bash
# hardening_test.sh SOURCE_DIR [INSTALLER VST3_SO LV2_SO CLAP]
#
# The installer and the three plug-ins (which run inside the user's host)
# carry the hardening of cmake/Hardening.cmake. Read from the binaries:
#   - BIND_NOW and a GNU_RELRO segment: relocations done at load time, then
#     read-only;
#   - __stack_chk_fail called by the code compiled here: functions carry a
#     stack canary;
#   - glibc's checked functions (__memcpy_chk, __sprintf_chk, ...) imported;
#   - a GNU_STACK segment that is not executable.
# Code from elsewhere that is linked in statically brings calls of its own:
# none from the C++ runtime's archive, nor from the image libraries that
# scripts/release_pic_libs.sh builds, but Debian 11's brotli decoder (which
# FreeType needs, in the release's installer and its VST3 and LV2 modules)
# calls __stack_chk_fail from 9 places and no checked function. So the
# binary must call it from more places than that. A shared library's calls
# stay in it and do not count.
#
# With four binaries named, it checks those (the development build);
# without, the release's installer and the plug-ins carved out of its
# archives (dist/, made here by scripts/release.sh, or OT_RELEASE_DIR).
# Exit 77 (skip) when a tool is missing or the release cannot be built.
set -uo pipefail

src="${1:?usage: hardening_test.sh SOURCE_DIR [INSTALLER VST3_SO LV2_SO CLAP]}"
shift
source "$src/tests/lib/release.sh"

for tool in readelf nm unzip python3; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
command -v objdump >/dev/null 2>&1 || skip "objdump is not installed"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if (($# == 4)); then
    binaries=("installer|0|$1" "VST3|0|$2" "LV2|0|$3" "CLAP|0|$4")
    what="development build"
elif (($# == 0)); then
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
    archives="$(release_archives "$src" "$work")" || fail "could not carve the archives out of $RELEASE_EXE"
    for z in "$archives"/*.zip; do
        unzip -q -o "$z" -d "$work/unpacked" || fail "cannot unpack $z"
    done
    # label | canary calls from code linked in from elsewhere | file
    binaries=("installer|9|$RELEASE_EXE"
        "VST3|9|$work/unpacked/$name.vst3/Contents/x86_64-linux/$name.so"
        "LV2|9|$work/unpacked/$name.lv2/lib$name.so"
        "CLAP|0|$work/unpacked/$name.clap")
    what="release"
else
    fail "give no binaries (the release) or four (installer, VST3, LV2, CLAP)"
fi

failures=0
checked=0
problem() { echo "FAIL: $*"; failures=$((failures + 1)); }

for entry in "${binaries[@]}"; do
    IFS='|' read -r label foreign file <<<"$entry"
    [[ -f "$file" ]] || { problem "$label: $file is missing"; continue; }
    dynamic="$(readelf -dW "$file" 2>&1)" || { problem "$label: readelf cannot read $file"; continue; }
    segments="$(readelf -lW "$file" 2>&1)"
    imports="$(nm -D --undefined-only "$file" | awk '{ print $NF }' | sed 's/@.*//' | sort -u)"

    # -z now sets DT_FLAGS BIND_NOW (and DT_FLAGS_1 NOW); either one makes
    # the loader resolve everything before the program runs.
    grep -qE '\(FLAGS\).*\bBIND_NOW\b|\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" \
        || problem "$label: no BIND_NOW in the dynamic section (lazy binding)"
    grep -qE '^\s*GNU_RELRO\s' <<<"$segments" || problem "$label: no GNU_RELRO segment"
    stack="$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$segments")"
    if [[ -z "$stack" ]]; then
        problem "$label: no GNU_STACK segment (the loader would make the stack executable)"
    elif [[ "$stack" == *E* ]]; then
        problem "$label: the stack is executable (GNU_STACK $stack)"
    fi
    canaries="$(objdump -d --no-show-raw-insn "$file" | grep -cE 'call +[0-9a-f]+ <__stack_chk_fail@plt>')"
    if ! grep -qx '__stack_chk_fail' <<<"$imports" || ((canaries <= foreign)); then
        problem "$label: __stack_chk_fail called from $canaries places, no more than the $foreign that code from elsewhere brings: no stack protector here"
    fi
    checks="$(grep -E '^__[A-Za-z0-9_]+_chk$' <<<"$imports" | tr '\n' ' ')"
    [[ -n "$checks" ]] || problem "$label: no checked glibc function (*_chk) referenced (no _FORTIFY_SOURCE)"

    # Shown, not required: Debian's start files and static C++ runtime carry
    # no CET marking, so the linker leaves it off.
    cet="$(readelf -nW "$file" 2>/dev/null | sed -n 's/.*x86 feature: *//p' | head -n1)"
    echo "$label: GNU_STACK ${stack:-none}; __stack_chk_fail called from $canaries places ($foreign from elsewhere); checked calls: ${checks:-none}; CET marking: ${cet:-none}"
    checked=$((checked + 1))
done

((checked == ${#binaries[@]})) || problem "checked $checked of ${#binaries[@]} binaries"
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "PASS: the $what's installer and its three plug-ins are hardened (full RELRO, canaries, checked calls, no executable stack)"
