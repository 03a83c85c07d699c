#!/usr/bin/env bash
# Makes docs/screenshot.png from a real run of build/ot_installer at its
# default size, VST3 installed, on the current display (or a private Xvfb).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tests/lib/screen.sh"
source "$here/tests/lib/gui.sh"
source "${OT_PRODUCT_ENV:-$here/build/product.env}"

gui_fresh_home
mkdir -p "$GUI_HOME/.vst3/$OT_PRODUCT_NAME.vst3"
xdotool mousemove 1270 1010
wid="$(gui_start "$here/build/ot_installer")"
common_until 10 screen_window_looks "$wid" 300 2 0094d8 450 350 111111 || fail "the window was not painted: $SCREEN_MISS"
screen_shot "$wid" "$here/docs/screenshot.png"
echo "wrote docs/screenshot.png"
