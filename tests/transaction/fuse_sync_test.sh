#!/usr/bin/env bash
# Which sync an install gets. On a local disk (ext4 here) one sync of the
# whole file system does; a FUSE file system (bindfs) may ignore that, so
# there every file the unpack wrote is synced on its own, and the file
# system's sync is not relied on. Needs root (the FUSE mount).
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"

(($(id -u) == 0)) || skip "mounting bindfs needs root"
command -v bindfs >/dev/null || skip "bindfs is not installed"
strace_require
[[ "$(stat -f -c %T "$scratch")" == ext2/ext3 ]] || skip "$scratch is not on ext4: $(stat -f -c %T "$scratch")"

mkdir -p "$scratch/back" "$scratch/fuse" "$scratch/local"
bindfs --no-allow-other "$scratch/back" "$scratch/fuse" 2>"$scratch/mount.log" ||
    skip "cannot mount bindfs here: $(cat "$scratch/mount.log")"
undo+=("fusermount -u $(printf %q "$scratch/fuse") || umount -l $(printf %q "$scratch/fuse")")
[[ "$(stat -f -c %T "$scratch/fuse")" == fuseblk || "$(stat -f -c %T "$scratch/fuse")" == fuse* ]] ||
    skip "bindfs gave no FUSE mount: $(stat -f -c %T "$scratch/fuse")"

# where | whole file-system syncs wanted | files synced one by one wanted
cases=("local|some|none" "fuse|none|all")
checked=0
for entry in "${cases[@]}"; do
    IFS='|' read -r where want_whole want_each <<< "$entry"
    folder="$scratch/$where/.vst3"
    # shellcheck disable=SC2046
    strace -qq -y -o "$scratch/trace.$where" -e trace=fsync,fdatasync,syncfs \
        "$tool" engine install $(engine_only vst3 "$folder") >"$scratch/run.log" 2>&1 ||
        fail "$where: install failed: $(cat "$scratch/run.log")"
    bundle="$folder/$(disk_bundle_name vst3)"
    files="$(find "$bundle" -type f | wc -l)"
    ((files > 1)) || fail "$where: the bundle holds $files files"
    whole="$(grep -c '^syncfs(' "$scratch/trace.$where" || true)"
    # Entries of the staging folder synced by their own descriptor (strace
    # -y names each): every file, and the folders, when one by one.
    each="$(grep -oE '^f(data)?sync\([0-9]+<[^>]*\.staging-[^>/]*/[^>]+>' "$scratch/trace.$where" | sort -u | wc -l)"
    echo "$where: $files files, $whole file-system syncs, $each entries synced one by one"
    case "$want_whole" in
    some) ((whole > 0)) || fail "$where: the install never synced the whole file system" ;;
    none) ((whole == 0)) || fail "$where: the install relied on a sync of the whole file system ($whole)" ;;
    esac
    case "$want_each" in
    all) ((each >= files)) || fail "$where: $each entries synced one by one, fewer than its $files files" ;;
    none) ((each < files)) || fail "$where: $each entries synced one by one where one sync of the file system does" ;;
    esac
    checked=$((checked + 1))
done
((checked == ${#cases[@]})) || fail "checked $checked of ${#cases[@]} cases"
