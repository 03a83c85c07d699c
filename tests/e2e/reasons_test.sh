#!/usr/bin/env bash
# A failed run says why, through the window: the stderr line per failed
# format, the first reason on the hint line (read off the screen) while the
# pointer stays off other controls, and the card's notification on the
# accessibility bus. The expected words are written here.
# Usage: reasons_test.sh /path/to/ot_installer <case> [payload-archive-folder]
# Cases:
#   disk_full     ~/.vst3 is a small tmpfs holding an old bundle
#   file_in_way   ~/.clap and ~/.lv2 are files; CLAP and LV2 selected
#   read_only     ~/.lv2 is a read-only bind mount of itself
#   lock_wait     another process holds the lock on ~/.vst3 past the wait
#   nothing       INSTALL with nothing selected
EXE="$1"
kase="$2"
archives="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../lib/access.sh"

# On a session bus of its own, which ends with the test.
access_session "$0" "$@"

source "$here/../lib/gui.sh"
source "$here/../lib/disk.sh"
source "$here/../lib/e2e.sh"
command -v openbox >/dev/null || skip "openbox is not installed"

access_start_registry

e2e_home
vst3="$GUI_HOME/.vst3" clap="$GUI_HOME/.clap" lv2="$GUI_HOME/.lv2"
selected=(VST3 CLAP LV2)

# Each case: what it prepares, the stderr lines (full paths), and the
# reasons as the user reads them, first one first.
case "$kase" in
disk_full)
    ((EUID == 0)) || skip "mounting a tmpfs needs root"
    new_bytes=$((1024 * 1024))
    [[ -f "$archives/vst3.zip" ]] && new_bytes="$(unzip -l "$archives/vst3.zip" | tail -1 | awk '{print $1}')"
    mkdir -p "$vst3"
    mount -t tmpfs -o "size=$((256 + 64 + new_bytes / 2048))k,mode=0755" ot-e2e-full "$vst3" 2>/dev/null ||
        skip "cannot mount a tmpfs here"
    undo+=("umount $(printf %q "$vst3") || umount -l $(printf %q "$vst3")")
    disk_make_old_bundle "$vst3" VST3 256
    selected=(VST3)
    lines=("ot_installer: VST3 not installed: the disk is full at $vst3; free some space (ENOSPC at ")
    reasons=("VST3 not installed: the disk is full at ~/.vst3; free some space")
    ;;
file_in_way)
    echo "a file" > "$clap"
    echo "a file" > "$lv2"
    # Not the first format, so that the step's index is not the format's.
    selected=(CLAP LV2)
    lines=("ot_installer: CLAP not installed: $clap is a file, not a folder (ENOTDIR at mkdir)"
        "ot_installer: LV2 not installed: $lv2 is a file, not a folder (ENOTDIR at mkdir)")
    reasons=("CLAP not installed: ~/.clap is a file, not a folder"
        "LV2 not installed: ~/.lv2 is a file, not a folder")
    ;;
read_only)
    ((EUID == 0)) || skip "a read-only bind mount needs root"
    mkdir -p "$lv2"
    mount --bind "$lv2" "$lv2" 2>/dev/null && mount -o remount,bind,ro "$lv2" 2>/dev/null ||
        skip "cannot make a read-only bind mount here"
    undo+=("umount $(printf %q "$lv2") || umount -l $(printf %q "$lv2")")
    selected=(LV2)
    lines=("ot_installer: LV2 not installed: $lv2 is on a read-only file system (EROFS at ")
    reasons=("LV2 not installed: ~/.lv2 is on a read-only file system")
    ;;
lock_wait)
    command -v flock >/dev/null || skip "flock is not installed"
    mkdir -p "$vst3"
    # One process holds the lock, its output closed, so that it keeps no
    # pipe of the test open; it ends with the test.
    /usr/bin/python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
time.sleep(600)' "$vst3" >/dev/null 2>&1 &
    gui_pids+=($!)
    common_until 5 eval "! flock -n '$vst3' true" || fail "the test could not take the lock on $vst3"
    selected=(VST3)
    lines=("ot_installer: VST3 not installed: another installer is working in $vst3; try again (EAGAIN at flock)")
    reasons=("VST3 not installed: another installer is working in ~/.vst3; try again")
    ;;
nothing)
    selected=()
    lines=("ot_installer: No format selected: select VST3, CLAP or LV2 first.")
    reasons=("No format selected: select VST3, CLAP or LV2 first.")
    ;;
*)
    echo "unknown case: $kase" >&2
    exit 2
    ;;
esac

gui_start_openbox
win="$(e2e_launch "$EXE")"
stderr_file="$GUI_STATE/stderr"
# The program's own lines; the desktop tools it starts may add theirs.
own_lines() { grep '^ot_installer: ' "$stderr_file" 2>/dev/null || true; }
[[ -z "$(own_lines)" ]] || fail "stderr before the run: $(own_lines)"

ready="$GUI_STATE/probe.ready" notice="$GUI_STATE/probe.notice"
/usr/bin/python3 "$here/notice_probe.py" "$ready" "$notice" 120 > "$GUI_STATE/probe.log" 2>&1 &
probe=$!
gui_pids+=("$probe")
common_until 40 test -s "$ready" || fail "the bus probe did not start: $(cat "$GUI_STATE/probe.log")"

e2e_select_only "$win" "${selected[@]}"
card="$(e2e_run_install "$win")"
[[ "$card" == amber ]] || fail "$kase: $card card, want amber"

# stderr: one line per failed format, in order.
common_until 10 eval "(( \$(own_lines | wc -l) >= ${#lines[@]} ))" ||
    fail "stderr has $(own_lines | wc -l) lines, want ${#lines[@]}: $(cat "$stderr_file")"
mapfile -t said < <(own_lines)
((${#said[@]} == ${#lines[@]})) || fail "stderr has ${#said[@]} lines, want ${#lines[@]}: ${said[*]}"
for i in "${!lines[@]}"; do
    want="${lines[$i]}"
    # A line given without its end ("… (ENOSPC at ") leaves the call open.
    if [[ "$want" == *"at " ]]; then
        [[ "${said[$i]}" == "$want"* && "${said[$i]}" == *")" ]] || fail "stderr line $i: '${said[$i]}', want '$want…)'"
    else
        [[ "${said[$i]}" == "$want" ]] || fail "stderr line $i: '${said[$i]}', want '$want'"
    fi
    echo "stderr: ${said[$i]}"
done

# The hint line: the first reason, and how many more.
hint="${reasons[0]}"
((${#reasons[@]} > 1)) && hint+=" (and $((${#reasons[@]} - 1)) more)"
read -r -a hint_line <<< "$(e2e_area label)"
shot="$GUI_STATE/hint.png"
expect_hint()
{
    local what="$1" want="$2" got=""
    for _ in 1 2 3 4 5; do
        e2e_snap "$win" "$shot"
        got="$(screen_ocr "$shot" "${hint_line[@]}")"
        [[ "$(e2e_squash "$got")" == "$(e2e_squash "$want")" ]] && { echo "hint $what: $got"; return 0; }
        sleep 0.3
    done
    fail "hint $what reads '$got', want '$want'"
}
expect_hint "with the pointer on INSTALL" "$hint"
# Off every control, and once the card has run out, it stays.
e2e_rest "$win"
expect_hint "with the pointer on no control" "$hint"
e2e_wait_card_gone "$win"
expect_hint "after the card" "$hint"

# The notification: the outcome and every reason.
want_notice="Operation failed!"
for r in "${reasons[@]}"; do want_notice+=" ${r%.}."; done
common_until 20 test -s "$notice" || fail "no notification on the bus: $(cat "$GUI_STATE/probe.log")"
got_notice="$(cat "$notice")"
[[ "$got_notice" == "$want_notice" ]] || fail "notification '$got_notice', want '$want_notice'"
echo "notification: $got_notice"

# The keyboard moving the focus, or the pointer on another control, brings
# back the line's own hint.
if [[ "$kase" == lock_wait ]]; then
    xdotool key Tab
    e2e_settle "$win"
    moved=""
    for _ in 1 2 3 4 5; do
        e2e_snap "$win" "$shot"
        moved="$(screen_ocr "$shot" "${hint_line[@]}")"
        [[ -n "$(e2e_squash "$moved")" && "$(e2e_squash "$moved")" != "$(e2e_squash "$hint")" ]] && break
        sleep 0.3
    done
    [[ -n "$(e2e_squash "$moved")" && "$(e2e_squash "$moved")" != "$(e2e_squash "$hint")" ]] ||
        fail "after Tab the hint reads '$moved'"
    echo "hint after Tab: $moved"
else
    e2e_hover "$win" EULA
    expect_hint "on EULA" "Click to read End-User License Agreement"
fi

echo "e2e reasons $kase: ok"
