#!/usr/bin/env bash
# A user's first session: the first start writes the shared settings file and
# shows nothing installed; SELECT ALL and INSTALL put the three bundles in
# place, where real hosts load them; Shift turns INSTALL into UNINSTALL, and
# a Shift-click takes the bundles away again.
# Usage: flow_test.sh /path/to/ot_installer /path/to/check_hosts.sh
# The host variables of check_hosts.sh (OT_VST3_HOST, OT_LV2_HOST) must be set.
EXE="$1"
check_hosts="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

e2e_home
shot="$GUI_HOME/shot.png"
win="$(e2e_launch "$EXE")"

# First start: the settings file names the default folders of this HOME, and
# no row is installed.
[[ -f "$SETTINGS" ]] || fail "no settings file at $SETTINGS"
for fmt in VST3 CLAP LV2; do
    want="${fmt}_Path=\"$GUI_HOME/${folder_of[$fmt]}\""
    grep -qF "$want" "$SETTINGS" || fail "settings file lacks $want:"$'\n'"$(cat "$SETTINGS")"
done
for dir in .vst3 .clap .lv2; do
    [[ ! -e "$GUI_HOME/$dir" ]] || fail "$dir exists before any install"
done
e2e_expect_rows "$win" grey VST3 CLAP LV2
echo "first start: settings written, all rows grey"

# SELECT ALL, then INSTALL.
e2e_press "$win" SELECT_ALL
e2e_rest "$win"; e2e_snap "$win" "$shot"
for fmt in VST3 CLAP LV2; do e2e_row_selected "$shot" "$fmt" || fail "$fmt not selected after SELECT ALL"; done
card="$(e2e_run_install "$win")"
[[ "$card" == green ]] || fail "install of all three: $card card, want green"
e2e_expect_rows "$win" blue VST3 CLAP LV2
for fmt in VST3 CLAP LV2; do
    bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
    [[ -e "$bundle" ]] || fail "no $bundle after the install"
    common_until 10 disk_none_left "$GUI_HOME/${folder_of[$fmt]}" || fail "staging left in ${folder_of[$fmt]}"
done
echo "install: green card, rows blue, bundles on disk"

if [[ -n "${OT_VST3_HOST:-}" && -n "${OT_LV2_HOST:-}" ]]; then
    "$check_hosts" "$GUI_HOME/.vst3" "$GUI_HOME/.clap" "$GUI_HOME/.lv2" || fail "hosts do not load what was installed"
else
    echo "hosts: not checked, the test hosts are not built in this tree"
fi

# Shift held: the caption under the install button reads UNINSTALL.
caption=(486 502 120 20)
e2e_wait_card_gone "$win"
e2e_rest "$win"; e2e_snap "$win" "$GUI_HOME/no-shift.png"
undo+=("xdotool keyup shift")
xdotool keydown shift
e2e_settle "$win"
e2e_snap "$win" "$GUI_HOME/shift.png"
convert "$GUI_HOME/no-shift.png" -crop "${caption[2]}x${caption[3]}+${caption[0]}+${caption[1]}" +repage "$GUI_HOME/caption-a.png"
convert "$GUI_HOME/shift.png" -crop "${caption[2]}x${caption[3]}+${caption[0]}+${caption[1]}" +repage "$GUI_HOME/caption-b.png"
changed="$(compare -metric AE "$GUI_HOME/caption-a.png" "$GUI_HOME/caption-b.png" null: 2>&1 || true)"
((${changed%% *} > 0)) || fail "the caption did not change while Shift is held"
text="$(screen_ocr "$GUI_HOME/shift.png" "${caption[@]}")"
[[ "$(e2e_squash "$text")" == uninstall ]] || fail "caption with Shift reads '$text', want UNINSTALL"
text="$(screen_ocr "$GUI_HOME/no-shift.png" "${caption[@]}")"
[[ "$(e2e_squash "$text")" == install ]] || fail "caption without Shift reads '$text', want INSTALL"
echo "shift: caption reads UNINSTALL ($changed pixels changed)"

# Shift-click: select all, UNINSTALL.
e2e_press "$win" SELECT_ALL
card="$(e2e_run_install "$win")"
xdotool keyup shift
[[ "$card" == green ]] || fail "uninstall of all three: $card card, want green"
for fmt in VST3 CLAP LV2; do
    bundle="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
    [[ ! -e "$bundle" && ! -L "$bundle" ]] || fail "$bundle still there after the uninstall"
done
e2e_expect_rows "$win" grey VST3 CLAP LV2
e2e_rest "$win"; e2e_snap "$win" "$shot"
text="$(screen_ocr "$shot" "${caption[@]}")"
[[ "$(e2e_squash "$text")" == install ]] || fail "caption after Shift is released reads '$text', want INSTALL"
echo "uninstall: green card, bundles gone, rows grey, caption back to INSTALL"

echo "e2e flow: ok"
