#!/usr/bin/env bash
# Install and uninstall on an overlayfs without redirect_dir (live systems,
# containers), with the old bundles in the lower layer, where a folder can be
# neither moved nor exchanged: both must succeed, with the new bundles
# complete or the bundles gone, and nothing of ours left. Also from an upper
# layer that already holds an install. Needs root.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

(($(id -u) == 0)) || skip "mounting overlayfs needs root"
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || true
grep -qw overlay /proc/filesystems || skip "this kernel has no overlayfs"
strace_require

engine_make_refs
home="$scratch/home"
undo+=("umount $(printf %q "$home") || umount -l $(printf %q "$home")")

# A fresh overlay whose lower layer holds the old bundles.
mount_fresh()
{
    local f
    umount "$home" 2>/dev/null
    rm -rf "$scratch/lower" "$scratch/upper" "$scratch/work"
    mkdir -p "$scratch/upper" "$scratch/work" "$home"
    for f in "${formats[@]}"; do
        mkdir -p "$scratch/lower/${ext[$f]}"
        cp -a "$refs/old/$f/$(disk_bundle_name "$f")" "$scratch/lower/${ext[$f]}/"
    done
    mount -t overlay overlay -o "lowerdir=$scratch/lower,upperdir=$scratch/upper,workdir=$scratch/work,redirect_dir=off" \
        "$home" 2>"$scratch/mount.log" || skip "cannot mount overlayfs here: $(cat "$scratch/mount.log")"
}

runs=0
expect()
{
    local mode="$1" want="$2" what="$3" f state
    "$tool" engine "$mode" "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
        fail "$what: $mode failed: $(cat "$scratch/run.log")"
    for f in "${formats[@]}"; do
        state="$(engine_bundle_state "$f" "$home/${ext[$f]}/$(disk_bundle_name "$f")")"
        [[ "$state" == "$want" ]] || fail "$what: after $mode the $f bundle is $state, want $want"
        [[ -z "$(disk_leftovers "$home/${ext[$f]}")" ]] || fail "$what: $mode left $(disk_leftovers "$home/${ext[$f]}")"
    done
    echo "$what: $mode succeeded, bundles $want"
    runs=$((runs + 1))
}

mount_fresh
expect install new "old bundles in the lower layer"
expect install new "new bundles in the upper layer"
expect uninstall absent "new bundles in the upper layer"
mount_fresh
expect uninstall absent "old bundles in the lower layer"
expect install new "nothing installed"

# Removing an old bundle where it is leaves the bundle path partial: the
# marker that lets the next start finish the job must be on disk first. From
# the marker's creation in a staging folder, that folder (or its whole file
# system) is synced before anything at the bundle path is unlinked.
mount_fresh
strace -qq -y -o "$scratch/trace" -e trace=openat,fsync,fdatasync,syncfs,unlinkat \
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >"$scratch/run.log" 2>&1 ||
    fail "traced install failed: $(cat "$scratch/run.log")"
verdict="$(awk -v bundle="$OT_PRODUCT_NAME" '
    /^openat\(.*"replaces", O_[A-Z_|]*O_CREAT/ {
        match($0, /<[^>]*>/); staging = substr($0, RSTART + 1, RLENGTH - 2); synced = 0; markers++; next }
    staging != "" && /^(fsync|fdatasync|syncfs)\(/ {
        if (/^syncfs/ || index($0, "<" staging ">")) synced = 1; next }
    staging != "" && /^unlinkat\(/ && index($0, "/." bundle) == 0 {
        if (!synced) { print "unsynced: " $0; exit } staging = ""; checked++ }
    END { if (!markers) print "no marker"; else if (checked != markers) print "checked " checked " of " markers }' "$scratch/trace")"
[[ -z "$verdict" ]] || fail "the marker is not on disk before the removal in place: $verdict"
echo "each marker synced before the removal in place ($(grep -c '"replaces", O_' "$scratch/trace") markers)"
runs=$((runs + 1))

((runs == 6)) || fail "$runs runs, want 6"
