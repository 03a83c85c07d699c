#!/usr/bin/env bash
# The hint line under the buttons (the view's "label" area), read off the screen
# while the pointer rests on each control: the format rows offer an install
# while their bundle is missing and an update once it is there.
# Usage: hints_test.sh /path/to/ot_installer
EXE="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

e2e_home
shot="$GUI_HOME/shot.png"
win="$(e2e_launch "$EXE")"

read -r -a hint_line <<< "$(e2e_area label)"

# expect_hint <control> <text>: the line is read off the frame drawn after
# the pointer came to rest (e2e_settle); a wrong reading is tried again from
# rest, three times in all, before it counts.
expect_hint()
{
    local control="$1" want="$2" got=""
    for _ in 1 2 3; do
        e2e_hover "$win" "$control"
        e2e_snap "$win" "$shot"
        got="$(screen_ocr "$shot" "${hint_line[@]}")"
        [[ "$(e2e_squash "$got")" == "$(e2e_squash "$want")" ]] && { echo "ok    $control: $got"; return 0; }
        e2e_rest "$win"
    done
    fail "hint for $control reads '$got', want '$want'"
}

while IFS='|' read -r control text; do
    expect_hint "$control" "$text"
done <<'EOF'
EULA|Click to read End-User License Agreement
MANUAL|Click to open product manual in your web browser
WEBSITE|Click to open product page on the Orvane Tessik website
SUPPORT|Email and Discord support
VST3|Select to install VST3
CLAP|Select to install CLAP
LV2|Select to install LV2
INSTALL|Click to install selected. Shift-click to uninstall selected
EOF

# Leaving a control empties the line.
e2e_rest "$win"
e2e_snap "$win" "$shot"
left="$(screen_ocr "$shot" "${hint_line[@]}")"
[[ -z "$(e2e_squash "$left")" ]] || fail "hint line reads '$left' with the pointer on no control"

# Install all three; the rows now offer an update to this version.
e2e_press "$win" SELECT_ALL
[[ "$(e2e_run_install "$win")" == green ]] || fail "install before the update hints did not succeed"
e2e_expect_rows "$win" blue VST3 CLAP LV2
for fmt in VST3 CLAP LV2; do
    expect_hint "$fmt" "Select to update $fmt to 3.0.14"
done

echo "e2e hints: ok"
