#!/usr/bin/env bash
# The engine on fresh ext4 and XFS loop images (direct I/O, so that a flush
# reaches the disk under the image), in one run:
#   - ot_bench_install against "unzip -o" + "sync" for each archive folder
#     given (the build's own by default);
#   - an install of the build's archives (ot_engine_tool) on a quiet file
#     system, and beside 2 GB that another program wrote there and left
#     unsynced, alternately; with a second tool (an older build's) the same
#     for it, in the same run.
#
#   sudo bench/fs_bench.sh [repetitions] [archive-folder ...]
#   OT_OTHER_TOOL=/path/to/older/ot_engine_tool sudo bench/fs_bench.sh ...
#
# Needs root, mkfs.ext4 and mkfs.xfs (xfsprogs), and room under /work for an
# image of 8 GB (sparse). Not a test: it prints figures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
reps="${1:-3}"
shift || true
folders=("$@")
((${#folders[@]})) || folders=("$build/payload/archives")
tool="$build/ot_engine_tool"
other="${OT_OTHER_TOOL:-}"

work="$(mktemp -d /work/ot-fs-bench.XXXXXX)"
loop=""
cleanup()
{
    umount "$work/mnt" 2>/dev/null || true
    [[ -n "$loop" ]] && losetup -d "$loop" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

median() { LC_ALL=C sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Seconds that one install of the three formats into a fresh folder takes.
install_s()
{
    local t="$1" home="$2" start
    rm -rf "$home"
    mkdir -p "$home"
    start=$(date +%s%N)
    (cd "$home" && "$t" engine install .vst3 .clap .lv2 >/dev/null) || echo "install failed" >&2
    awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

for fs in ext4 xfs; do
    truncate -s 8G "$work/disk.img"
    if [[ "$fs" == xfs ]]; then mkfs.xfs -q -f "$work/disk.img"; else mkfs.ext4 -q -F "$work/disk.img"; fi
    loop="$(losetup --direct-io=on --show -f "$work/disk.img")"
    mkdir -p "$work/mnt"
    mount "$loop" "$work/mnt"

    for folder in "${folders[@]}"; do
        echo "== $fs, $folder"
        "$build/ot_bench_install" "$reps" "$folder" "$work/mnt" | sed 's/^/  /'
    done

    for t in "$tool" ${other:+"$other"}; do
        quiet=() beside=()
        for ((rep = 0; rep < reps; rep++)); do
            sync
            quiet+=("$(install_s "$t" "$work/mnt/home")")
            # Another program's 2 GB, written and not synced.
            dd if=/dev/zero of="$work/mnt/other.bin" bs=1M count=2048 status=none
            beside+=("$(install_s "$t" "$work/mnt/home")")
            rm -f "$work/mnt/other.bin"
            sync
        done
        q="$(printf '%s\n' "${quiet[@]}" | median)"
        b="$(printf '%s\n' "${beside[@]}" | median)"
        echo "== $fs, $t: the build's archives on a quiet file system vs beside 2 GB unsynced, median of $reps"
        awk -v q="$q" -v b="$b" -v all="${quiet[*]} / ${beside[*]}" \
            'BEGIN { printf "  %.3f s vs %.3f s (%.2fx; goal <= 1.5x)   runs: %s\n", q, b, b / q, all }'
    done

    umount "$work/mnt"
    losetup -d "$loop"
    loop=""
    rm -f "$work/disk.img"
done
