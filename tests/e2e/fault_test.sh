#!/usr/bin/env bash
# Installs that go wrong, driven through the window: the result card must
# tell the truth (amber when any selected format failed, green only when all
# succeeded), and nothing that was on disk before may be lost.
# Usage: fault_test.sh /path/to/ot_installer <case> [payload-archive-folder]
# Cases:
#   immutable          the VST3 folder is immutable and holds an old bundle
#   folder_is_file     the settings file names a plain file as the VST3 folder
#   disk_full          the VST3 folder is a small tmpfs holding an old bundle,
#                      with room for about half of the new one
#   first_fails        VST3 (folder is a file) and CLAP selected
#   last_fails         CLAP and LV2 (folder is a file) selected
#   uninstall_absent   Shift-click with VST3 selected and no VST3 bundle
# The archive folder (vst3.zip) only sizes the tmpfs of disk_full.
EXE="$1"
kase="$2"
archives="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

e2e_home
vst3="$GUI_HOME/.vst3" clap="$GUI_HOME/.clap" lv2="$GUI_HOME/.lv2"

# Checks that a format folder is exactly as recorded before the run, with no
# staging entries added.
kept()
{
    local path="$1" before="$2"
    [[ -e "$path" ]] || fail "$path is gone"
    common_until 10 disk_none_left "$path" || fail "staging left in $path: $(disk_leftovers "$path")"
    diff <(echo "$before") <(disk_tree_sig "$path") >&2 || fail "$path changed"
}

expect_card()
{
    local got
    got="$(e2e_run_install "$win")"
    [[ "$got" == "$1" ]] || fail "$kase: $got card, want $1"
    echo "$kase: $got card"
}

# A plain file where a format folder is expected.
plain_file_folder()
{
    printf 'notes, not a folder\n' > "$1"
    disk_tree_sig "$1"
}
case "$kase" in
immutable)
    disk_make_old_bundle "$vst3" VST3
    before="$(disk_tree_sig "$vst3")"
    chattr +i "$vst3" 2>/dev/null || skip "chattr +i is not possible here (not root, or the file system has no such flag)"
    undo+=("chattr -i $(printf %q "$vst3")")
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" VST3
    expect_card amber
    e2e_expect_rows "$win" blue VST3
    chattr -i "$vst3"
    kept "$vst3" "$before"
    ;;

folder_is_file)
    before="$(plain_file_folder "$GUI_HOME/vst3-file")"
    e2e_write_settings "$GUI_HOME/vst3-file" "$clap" "$lv2"
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" VST3
    expect_card amber
    e2e_expect_rows "$win" grey VST3
    [[ "$(disk_tree_sig "$GUI_HOME/vst3-file")" == "$before" ]] || fail "the plain file named as the folder changed"
    common_until 10 disk_none_left "$GUI_HOME" || fail "staging left in HOME"
    ;;

disk_full)
    new_bytes=$((1024 * 1024))
    if [[ -f "$archives/vst3.zip" ]]; then
        new_bytes="$(unzip -l "$archives/vst3.zip" | tail -1 | awk '{print $1}')"
    fi
    old_kib=256
    size_kib=$((old_kib + 64 + new_bytes / 2048))
    mkdir -p "$vst3"
    mount -t tmpfs -o "size=${size_kib}k,mode=0755" ot-e2e-full "$vst3" 2>/dev/null ||
        skip "cannot mount a tmpfs here (not root, or not permitted in this container)"
    undo+=("umount $(printf %q "$vst3") || umount -l $(printf %q "$vst3")")
    disk_make_old_bundle "$vst3" VST3 "$old_kib"
    before="$(disk_tree_sig "$vst3")"
    used_before="$(df --output=used "$vst3" | tail -1)"
    echo "tmpfs of ${size_kib} KiB for a bundle of $((new_bytes / 1024)) KiB"
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" VST3
    expect_card amber
    e2e_expect_rows "$win" blue VST3
    kept "$vst3" "$before"
    used_after="$(df --output=used "$vst3" | tail -1)"
    ((used_after <= used_before)) || fail "the full disk holds ${used_before} KiB before and ${used_after} KiB after"
    ;;

first_fails)
    before="$(plain_file_folder "$GUI_HOME/vst3-file")"
    e2e_write_settings "$GUI_HOME/vst3-file" "$clap" "$lv2"
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" VST3 CLAP
    expect_card amber
    e2e_expect_rows "$win" blue CLAP
    e2e_expect_rows "$win" grey VST3 LV2
    [[ -f "$clap/${bundle_of[CLAP]}" ]] || fail "CLAP not installed although it could be"
    [[ "$(disk_tree_sig "$GUI_HOME/vst3-file")" == "$before" ]] || fail "the plain file named as the folder changed"
    common_until 10 disk_none_left "$clap" "$GUI_HOME" || fail "staging left behind"
    ;;

last_fails)
    before="$(plain_file_folder "$GUI_HOME/lv2-file")"
    e2e_write_settings "$vst3" "$clap" "$GUI_HOME/lv2-file"
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" CLAP LV2
    expect_card amber
    e2e_expect_rows "$win" blue CLAP
    e2e_expect_rows "$win" grey VST3 LV2
    [[ -f "$clap/${bundle_of[CLAP]}" ]] || fail "CLAP not installed although it could be"
    [[ "$(disk_tree_sig "$GUI_HOME/lv2-file")" == "$before" ]] || fail "the plain file named as the folder changed"
    common_until 10 disk_none_left "$clap" "$GUI_HOME" || fail "staging left behind"
    ;;

uninstall_absent)
    win="$(e2e_launch "$EXE")"
    e2e_select_only "$win" VST3
    undo+=("xdotool keyup shift")
    xdotool keydown shift
    e2e_settle "$win"
    card="$(e2e_run_install "$win")"
    xdotool keyup shift
    [[ "$card" == green ]] || fail "$kase: $card card, want green"
    echo "$kase: $card card"
    [[ ! -e "$vst3" ]] || fail "an uninstall created $vst3"
    e2e_expect_rows "$win" grey VST3 CLAP LV2
    ;;

*)
    echo "unknown case: $kase" >&2
    exit 2
    ;;
esac

echo "e2e fault $kase: ok"
