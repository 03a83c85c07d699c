#!/usr/bin/env bash
# The licence's words against a real GTK 3 text view (tests/e2e/words_probe.py):
# the word reported around every offset over the accessibility bus, and where
# Ctrl+Right and Ctrl+Left take the caret.
# Usage: words_test.sh /path/to/ot_installer
EXE="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../lib/access.sh"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null \
    || skip "GTK 3 for Python is not installed (python3-gi, gir1.2-gtk-3.0)"

# On a session bus of its own, which ends with the test.
access_session "$0" "$@"

source "$here/../lib/gui.sh"
source "$here/../lib/e2e.sh"
command -v openbox >/dev/null || skip "openbox is not installed"

access_start_registry
e2e_home
gui_start_openbox
win="$(e2e_launch "$EXE")"
pid="$(gui_last_pid)"

timeout 300 /usr/bin/python3 "$here/words_probe.py" "$win" || fail "the words probe failed"
kill -0 "$pid" || fail "the installer is gone"
echo "e2e words: ok"
