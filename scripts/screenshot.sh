#!/usr/bin/env bash
# Makes docs/screenshot.png from a real run of build/ot_installer at its
# default size, VST3 installed, on the current display (or a private Xvfb).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$here/tests/gui/lib.sh"
gui_fresh_home
mkdir -p "$GUI_HOME/.vst3/Pellum.vst3"
xdotool mousemove 1270 1010
wid="$(gui_start "$here/build/ot_installer")"
sleep 0.5
gui_shot "$wid" "$here/docs/screenshot.png"
echo "wrote docs/screenshot.png"
