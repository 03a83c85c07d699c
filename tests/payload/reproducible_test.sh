#!/usr/bin/env bash
# Packs the built bundles again, into a fresh folder, and compares the bytes
# with the archives of the build: the archives must not depend on when or by
# whom they were packed. When run as root, packs once more as an unprivileged
# user (uid 65534), which has no real chown and so relies on fakeroot.
# Usage: reproducible_test.sh <pack_archives.sh> <archive-dir> <Pellum.vst3> <Pellum.clap> <Pellum.lv2>
# SOURCE_DATE_EPOCH must be the one the build packed with.
set -euo pipefail

pack="$1"
built="$2"
shift 2
: "${SOURCE_DATE_EPOCH:?}"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

packers=(self)
(($(id -u) == 0)) && packers+=(nobody)

errors=0
for packer in "${packers[@]}"; do
    out="$tmp/$packer"
    mkdir "$out"
    if [[ "$packer" == nobody ]]; then
        # The tree may sit below a folder only root can enter: give that
        # user its own copy of the script and the bundles.
        inputs="$tmp/inputs"
        mkdir -p "$inputs"
        cp "$pack" "$inputs/"
        cp -a "$@" "$inputs/"
        chmod -R a+rX "$inputs"
        copies=()
        for bundle in "$@"; do copies+=("$inputs/$(basename "$bundle")"); done
        chown 65534:65534 "$out"
        setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$out" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
            "$inputs/$(basename "$pack")" "$out" "${copies[@]}"
    else
        "$pack" "$out" "$@"
    fi

    for archive in vst3.zip clap.zip lv2.zip; do
        if cmp -s "$built/$archive" "$out/$archive"; then
            echo "ok    $archive packed by $packer: identical ($(stat -c %s "$out/$archive") bytes)"
        else
            echo "FAIL  $archive packed by $packer differs from the build's:"
            cmp "$built/$archive" "$out/$archive" || true
            errors=$((errors + 1))
        fi
    done
done

exit $((errors > 0))
