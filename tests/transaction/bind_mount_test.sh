#!/usr/bin/env bash
# A file system mounted at a bundle path, or inside a bundle: uninstall and
# install must fail before anything is removed, and the mounted data must
# survive; also where statx does not mark mount roots (kernels before 5.8,
# simulated by a preloaded statx). Through the engine, and once through the view (select all, click
# INSTALL, with and without Shift), whose card must be the failure one.
# Needs root (skips with 77); the view part runs on an X server of its own,
# and is left out when none starts.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"

[[ "$(id -u)" == 0 ]] || skip "bind mounts need root"
engine_make_refs
home="$scratch/home"
data="$scratch/data"

# name | format | mount point below the format folder | what is mounted
cases=(
    "bundle folder|vst3|Pellum.vst3|dir"
    "folder inside the bundle|lv2|Pellum.lv2/inner|dir"
    "bundle file|clap|Pellum.clap|file"
)

run_case()
{
    local name="$1" f="$2" point="$3" kind="$4" how="$5" mode="$6" folder target before_data before_bundle
    folder="$home/${ext[$f]}"
    point="${point/Pellum/$OT_PRODUCT_NAME}"
    target="$folder/$point"

    rm -rf "$home" "$data"
    mkdir -p "$home"
    "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" >/dev/null || fail "set-up install failed"
    if [[ "$kind" == dir ]]; then
        mkdir -p "$data/sub" "$target"
        echo "precious" > "$data/sub/keep.txt"
    else
        echo "precious" > "$data"
    fi
    mount --bind "$data" "$target" || skip "bind mount not permitted: $name"
    undo+=("umount -l $(printf %q "$target")")
    before_data="$(disk_tree_sig "$data")"
    before_bundle="$(disk_tree_sig "$folder/$(disk_bundle_name "$f")")"

    if [[ "$how" == engine ]]; then
        # shellcheck disable=SC2046
        "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 &&
            fail "$name, $mode: succeeded over a mount point"
    elif [[ "$how" == no-mount-root ]]; then
        # shellcheck disable=SC2046
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" LD_PRELOAD="$OT_NO_MOUNT_ROOT" "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 &&
            fail "$name, $mode, statx without the mount-root attribute: succeeded over a mount point"
    else
        HOME="$home" "${OT_INSTALL_TOOL:?}" view "$mode" >"$scratch/run.log" 2>&1 && fail "$name, view $mode: succeeded"
        grep -q "run FAILED" "$scratch/run.log" || fail "$name, view $mode: no failure card: $(cat "$scratch/run.log")"
    fi

    [[ "$(disk_tree_sig "$data")" == "$before_data" ]] || fail "$name, $how $mode: the mounted data changed"
    mountpoint -q "$target" || [[ "$kind" == file ]] || fail "$name, $how $mode: the mount is gone"
    [[ "$(disk_tree_sig "$folder/$(disk_bundle_name "$f")")" == "$before_bundle" ]] || fail "$name, $how $mode: the bundle changed"
    [[ -z "$(disk_leftovers "$folder")" ]] || fail "$name, $how $mode: staging left"
    umount "$target" || fail "cannot unmount $target"
    echo "$name, $how $mode: failed, nothing lost"
}

hows=(engine)
# A bind mount of the same file system, on a kernel whose statx does not
# mark mount roots: only the mount id tells it apart.
if [[ -n "${OT_NO_MOUNT_ROOT:-}" ]]; then hows+=(no-mount-root); else echo "OT_NO_MOUNT_ROOT unset: the runs without the mount-root attribute are left out"; fi
# The view on an X server of its own.
if screen_own_display; then
    [[ -n "$SCREEN_XVFB_PID" ]] && undo+=("kill $SCREEN_XVFB_PID")
    hows+=(view)
else
    echo "no X server: the view runs are left out"
fi

for c in "${cases[@]}"; do
    IFS='|' read -r name f point kind <<<"$c"
    for how in "${hows[@]}"; do
        for mode in uninstall install; do
            run_case "$name" "$f" "$point" "$kind" "$how" "$mode"
        done
    done
done
