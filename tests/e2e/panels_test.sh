#!/usr/bin/env bash
# The two pages over the view: the licence opens from EULA, scrolls under the
# mouse wheel and closes with its X; the support page opens from SUPPORT and
# closes the same way. After each, the view is back as it was.
# Usage: panels_test.sh /path/to/ot_installer
EXE="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"

e2e_home
shot="$GUI_HOME/shot.png"
win="$(e2e_launch "$EXE")"

# The view's own marks, hidden while a page covers it: the FORMATS rule, the
# EULA tile and a grey row.
view_shown()
{
    e2e_rest "$win"; e2e_snap "$win" "$shot"
    screen_looks "$shot" 300 165 aaa6a6 && screen_looks "$shot" 28 471 5e5c5c && [[ "$(e2e_row_colour "$shot" CLAP)" == grey ]]
}
view_shown || fail "view not as expected at start"

# Licence page: its title, and its text box (24, 72, 552, 480).
e2e_press "$win" EULA
e2e_rest "$win"; e2e_snap "$win" "$shot"
view_shown && fail "the view still shows after a click on EULA"
title="$(screen_ocr "$shot" 20 10 320 34)"
[[ "$(e2e_squash "$title")" == licenseagreement ]] || fail "licence page title reads '$title'"
convert "$shot" -crop 552x480+24+72 +repage "$GUI_HOME/text-top.png"
text="$(tesseract "$GUI_HOME/text-top.png" - 2>/dev/null | tr -s ' \n' ' ')"
grep -qi "orvane tessik" <<< "$text" || fail "licence text does not name the licensor: $text"

e2e_point "$win" 300 300
for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; done
e2e_settle "$win"
e2e_rest "$win"; e2e_snap "$win" "$shot"
convert "$shot" -crop 552x480+24+72 +repage "$GUI_HOME/text-scrolled.png"
moved="$(compare -metric AE "$GUI_HOME/text-top.png" "$GUI_HOME/text-scrolled.png" null: 2>&1 || true)"
((${moved%% *} > 1000)) || fail "the licence text did not scroll under the wheel ($moved pixels changed)"
title="$(screen_ocr "$shot" 20 10 320 34)"
[[ "$(e2e_squash "$title")" == licenseagreement ]] || fail "after scrolling the page title reads '$title'"
echo "licence: opened, text scrolled ($moved pixels changed)"

e2e_click "$win" 552 33
view_shown || fail "the view is not back after closing the licence page"
echo "licence: closed with the X"

# Support page: its two sections, and where the settings file is.
e2e_press "$win" SUPPORT
e2e_rest "$win"; e2e_snap "$win" "$shot"
view_shown && fail "the view still shows after a click on SUPPORT"
heading="$(screen_ocr "$shot" 56 56 200 32)"
[[ "$(e2e_squash "$heading")" == discord ]] || fail "support page first heading reads '$heading'"
heading="$(screen_ocr "$shot" 56 176 200 32)"
[[ "$(e2e_squash "$heading")" == email ]] || fail "support page second heading reads '$heading'"
convert "$shot" -crop 480x180+60+390 +repage "$GUI_HOME/about.png"
about="$(tesseract "$GUI_HOME/about.png" - 2>/dev/null | tr -d '\n')"
# The temporary HOME's random name is left out: OCR mistakes its "l" for "|".
shown="$(e2e_squash "$about")"
home_part="$(e2e_squash "$(dirname "$GUI_HOME")/ot-gui-home.")"
rest_part="$(e2e_squash "/Music/Orvane Tessik/PluginManagerSettings.txt")"
[[ "$shown" =~ $home_part[a-z0-9]{4,6}$rest_part ]] || fail "the about text does not show $SETTINGS: $about"
e2e_click "$win" 552 33
view_shown || fail "the view is not back after closing the support page"
echo "support: opened and closed with the X"

echo "e2e panels: ok"
