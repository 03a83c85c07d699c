#!/usr/bin/env bash
# Which sync an install gets. Never one of the whole file system (it waits
# for every other program's data too): every entry the unpack wrote is
# synced on its own. On a local disk (ext4 here) many entries are synced by
# several threads at once, so that the journal commits them together; a
# FUSE file system (bindfs) keeps one entry after the other. The payload is
# the many-file one, well past the handful of entries that one thread does
# alone. Needs root (the FUSE mount).
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"

(($(id -u) == 0)) || skip "mounting bindfs needs root"
command -v bindfs >/dev/null || skip "bindfs is not installed"
strace_require
[[ "$(stat -f -c %T "$scratch")" == ext2/ext3 ]] || skip "$scratch is not on ext4: $(stat -f -c %T "$scratch")"

"$(dirname "${BASH_SOURCE[0]}")/../payload/make_many_file_archives.sh" "$scratch/archives" product >/dev/null ||
    fail "could not make the many-file archives"
export OT_ARCHIVE_DIR="$scratch/archives"

mkdir -p "$scratch/back" "$scratch/fuse" "$scratch/local"
bindfs --no-allow-other "$scratch/back" "$scratch/fuse" 2>"$scratch/mount.log" ||
    skip "cannot mount bindfs here: $(cat "$scratch/mount.log")"
undo+=("fusermount -u $(printf %q "$scratch/fuse") || umount -l $(printf %q "$scratch/fuse")")
[[ "$(stat -f -c %T "$scratch/fuse")" == fuseblk || "$(stat -f -c %T "$scratch/fuse")" == fuse* ]] ||
    skip "bindfs gave no FUSE mount: $(stat -f -c %T "$scratch/fuse")"

# where | threads that sync entries wanted (one, or several)
cases=("local|several" "fuse|one")
checked=0
for entry in "${cases[@]}"; do
    IFS='|' read -r where want_threads <<< "$entry"
    folder="$scratch/$where/.vst3"
    # shellcheck disable=SC2046
    strace -f -qq -y -o "$scratch/trace.$where" -e trace=fsync,fdatasync,syncfs,sync \
        "$tool" engine install $(engine_only vst3 "$folder") >"$scratch/run.log" 2>&1 ||
        fail "$where: install failed: $(cat "$scratch/run.log")"
    bundle="$folder/$(disk_bundle_name vst3)"
    files="$(find "$bundle" -type f | wc -l)"
    ((files > 100)) || fail "$where: the bundle holds $files files, not the many-file payload"
    whole="$(grep -cE '^[0-9]+ +(syncfs|sync)\(' "$scratch/trace.$where" || true)"
    # Entries of the staging folder synced by their own descriptor (strace
    # -y names each), and the threads that did it.
    synced="$(grep -E '^[0-9]+ +f(data)?sync\([0-9]+<[^>]*\.staging-[^>/]*/[^>]+>' "$scratch/trace.$where")"
    each="$(grep -oE '<[^>]+>' <<< "$synced" | sort -u | wc -l)"
    threads="$(awk '{ print $1 }' <<< "$synced" | sort -u | wc -l)"
    echo "$where: $files files, $whole whole syncs, $each entries synced on their own by $threads threads"
    ((whole == 0)) || fail "$where: the install synced the whole file system ($whole)"
    ((each >= files)) || fail "$where: $each entries synced on their own, fewer than its $files files"
    case "$want_threads" in
    several) ((threads > 1)) || fail "$where: one thread synced every entry, one commit each" ;;
    one) ((threads == 1)) || fail "$where: $threads threads synced entries on a FUSE file system" ;;
    esac
    checked=$((checked + 1))
done
((checked == ${#cases[@]})) || fail "checked $checked of ${#cases[@]} cases"
