#!/usr/bin/env bash
# Packs the built Pellum bundles into the installer's three archives:
#   vst3.zip  Pellum.vst3/ (moduleinfo.json and Contents/x86_64-linux/Pellum.so)
#   clap.zip  Pellum.clap
#   lv2.zip   Pellum.lv2/ (dsp.ttl, libPellum.so, manifest.ttl, ui.ttl)
#
# Usage: pack_archives.sh <out-dir> <Pellum.vst3 folder> <Pellum.clap file> <Pellum.lv2 folder>
# SOURCE_DATE_EPOCH (seconds since 1970, UTC) dates every entry.
#
# The same inputs give the same bytes, whoever packs them and whenever:
# every entry is staged afresh, stripped, set to mode 777, owned by 0:0 (in a
# fakeroot session, so non-root builders get it too) and dated; entries are
# named one by one, so their order never depends on a directory listing; and
# zip writes to a file, so it never needs data descriptors.
set -euo pipefail

if (($# != 4)); then
    echo "usage: $0 <out-dir> <Pellum.vst3 folder> <Pellum.clap file> <Pellum.lv2 folder>" >&2
    exit 2
fi

: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must give the time to stamp on every entry}"

# Owner 0:0 needs root or its imitation.
if [[ -z "${FAKEROOTKEY:-}" ]]; then
    exec fakeroot -- "$0" "$@"
fi

export TZ=UTC LC_ALL=C
mkdir -p "$1"
out="$(cd "$1" && pwd)"
vst3_in="$2"
clap_in="$3"
lv2_in="$4"

# The LV2 bundle must hold exactly what the archive lists; anything new from
# JUCE's helper needs a decision, not a silent drop.
lv2_files=(dsp.ttl libPellum.so manifest.ttl ui.ttl)
actual="$(cd "$lv2_in" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')"
if [[ "$actual" != "${lv2_files[*]} " ]]; then
    echo "pack_archives: $lv2_in holds '$actual', expected '${lv2_files[*]}'" >&2
    exit 1
fi

stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage/Pellum.vst3/Contents/Resources" "$stage/Pellum.vst3/Contents/x86_64-linux" "$stage/Pellum.lv2"

cp "$vst3_in/Contents/Resources/moduleinfo.json" "$stage/Pellum.vst3/Contents/Resources/"
strip --strip-unneeded -o "$stage/Pellum.vst3/Contents/x86_64-linux/Pellum.so" "$vst3_in/Contents/x86_64-linux/Pellum.so"
strip --strip-unneeded -o "$stage/Pellum.clap" "$clap_in"
for f in "${lv2_files[@]}"; do
    if [[ "$f" == *.so ]]; then
        strip --strip-unneeded -o "$stage/Pellum.lv2/$f" "$lv2_in/$f"
    else
        cp "$lv2_in/$f" "$stage/Pellum.lv2/"
    fi
done

chown -R 0:0 "$stage"
chmod -R 777 "$stage"
# Last, and contents before their folders: zip records atime and mtime.
find "$stage" -depth -exec touch -d "@$SOURCE_DATE_EPOCH" {} +

vst3_entries=(
    Pellum.vst3/
    Pellum.vst3/Contents/
    Pellum.vst3/Contents/Resources/
    Pellum.vst3/Contents/Resources/moduleinfo.json
    Pellum.vst3/Contents/x86_64-linux/
    Pellum.vst3/Contents/x86_64-linux/Pellum.so)
clap_entries=(Pellum.clap)
lv2_entries=(Pellum.lv2/ "${lv2_files[@]/#/Pellum.lv2/}")

pack() {
    local archive="$1"
    shift
    # zip would add to an existing archive. The default level: -8 and -9
    # would set the "maximum compression" bits in the entry flags.
    rm -f "$archive"
    (cd "$stage" && zip -q "$archive" "$@")
}

pack "$out/vst3.zip" "${vst3_entries[@]}"
pack "$out/clap.zip" "${clap_entries[@]}"
pack "$out/lv2.zip" "${lv2_entries[@]}"
