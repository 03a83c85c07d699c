#!/usr/bin/env bash
# Link clicks with an opener that fails: each click starts xdg-open once,
# with the link as its one argument; no opener is left behind as a zombie
# child of the program, and nothing changes on screen. Then with no xdg-open
# on PATH: the first known browser takes the link, the same way, and does
# not inherit the launcher's startup id. The opener inherits none of the
# program's sockets (its X connection among them).
# Usage: links_test.sh /path/to/ot_installer
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib/screen.sh"
source "$here/../lib/gui.sh"

exe="$1"
gui_fresh_home

# The stub notes its arguments, one call per line, and fails.
stubs="$GUI_STATE/stubs"
mkdir -p "$stubs"
cat > "$stubs/xdg-open" <<STUB
#!/bin/sh
printf '%s|%s\n' "\$#" "\$*" >> "$GUI_STATE/opened"
for fd in /proc/\$\$/fd/*; do readlink "\$fd"; done | grep '^socket:' >> "$GUI_STATE/inherited"
exit 3
STUB
chmod +x "$stubs/xdg-open"

xdotool mousemove 1270 1010
export PATH="$stubs:$PATH"
wid="$(gui_start "$exe")"
pid="$(gui_last_pid)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The program done with the input so far, and a display tick after that.
settle() { screen_sync_input "$wid" 2; }
at() { xdotool mousemove $((X + $1)) $((Y + $2)); settle; }
click() { at "$1" "$2"; xdotool click 1; settle; }
rest() { at 450 380; }

# The hint line empties once the pointer leaves a link: leave it empty first.
at 192 471
rest
screen_shot "$wid" "$GUI_HOME/before.png"

# Ten clicks on the two links of the view: MANUAL (93, 441) and WEBSITE
# (162, 441), each 60 by 60.
for _ in 1 2 3 4 5; do
    click 123 471
    click 192 471
done

rest
screen_shot "$wid" "$GUI_HOME/after.png"
# A repaint of part of a tile may round its antialiasing one level apart.
changed="$(compare -metric AE -fuzz 2% "$GUI_HOME/before.png" "$GUI_HOME/after.png" null: 2>&1 || true)"
[[ "$changed" == 0 ]] || fail "$changed pixels changed after clicks on links that cannot be opened"

# Every click ran the opener once, with the link as its only argument.
for _ in $(seq 200); do
    (($(wc -l < "$GUI_STATE/opened" 2>/dev/null || echo 0) >= 10)) && break
    sleep 0.1
done
manual="1|https://orvanetessik.com/downloads/manuals/Pellum_3_Manual.pdf"
website="1|https://orvanetessik.com/plugins/pellum"
[[ "$(grep -cxF "$manual" "$GUI_STATE/opened")" == 5 ]] || fail "MANUAL: opener calls $(cat "$GUI_STATE/opened")"
[[ "$(grep -cxF "$website" "$GUI_STATE/opened")" == 5 ]] || fail "WEBSITE: opener calls $(cat "$GUI_STATE/opened")"
[[ "$(wc -l < "$GUI_STATE/opened")" == 10 ]] || fail "opener calls: $(cat "$GUI_STATE/opened")"
[[ ! -s "$GUI_STATE/inherited" ]] || fail "the opener inherited the program's sockets: $(sort -u "$GUI_STATE/inherited" | tr '\n' ' ')"

# The support page's two links go the same way.
click 261 471
click 90 120
click 90 240
for _ in $(seq 200); do
    (($(wc -l < "$GUI_STATE/opened") >= 12)) && break
    sleep 0.1
done
grep -qxF "1|https://discord.gg/orvanetessik" "$GUI_STATE/opened" || fail "DISCORD: $(tail -2 "$GUI_STATE/opened")"
grep -qxF "1|mailto:support@orvanetessik.com" "$GUI_STATE/opened" || fail "MAIL: $(tail -2 "$GUI_STATE/opened")"

# Every opener run has ended and been reaped: no child is a zombie, and
# none is one of the stubs still running.
zombies() { ps --ppid "$pid" -o pid=,stat=,args= | awk -v stubs="$stubs" '$2 ~ /^Z/ || index($0, stubs)' || true; }
common_until 20 eval '[[ -z "$(zombies)" ]]' || fail "children not reaped after 20 s: $(zombies)"
kill -0 "$pid" || fail "the program died"
echo "children now: $(ps --ppid "$pid" -o pid=,stat=,args= | wc -l)"
kill "$pid"
gui_wait_exit "$pid" >/dev/null || fail "the program did not end"

# No xdg-open: a PATH of two stub browsers, firefox before konqueror in the
# fallback order. A browser given by path comes before both.
if [[ -e /etc/alternatives/x-www-browser ]]; then
    echo "SKIP: /etc/alternatives/x-www-browser exists and would take the links"
    exit 77
fi
browsers="$GUI_STATE/browsers"
mkdir -p "$browsers"
for name in firefox konqueror; do
    cat > "$browsers/$name" <<STUB
#!/bin/sh
printf '%s|%s|%s|%s\n' "$name" "\${DESKTOP_STARTUP_ID-unset}" "\$#" "\$*" >> "$GUI_STATE/browsed"
STUB
    chmod +x "$browsers/$name"
done

xdotool mousemove 1270 1010
# Started as from a launcher: the startup id must not reach the browser.
cat > "$GUI_STATE/launch" <<LAUNCH
#!/bin/sh
PATH="$browsers" DESKTOP_STARTUP_ID="links-test_TIME0" exec "$exe"
LAUNCH
chmod +x "$GUI_STATE/launch"
wid="$(gui_start "$GUI_STATE/launch")"
pid="$(gui_last_pid)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
at 192 471
rest
screen_shot "$wid" "$GUI_HOME/before2.png"
click 123 471
click 192 471
click 123 471
rest
screen_shot "$wid" "$GUI_HOME/after2.png"
changed="$(compare -metric AE -fuzz 2% "$GUI_HOME/before2.png" "$GUI_HOME/after2.png" null: 2>&1 || true)"
[[ "$changed" == 0 ]] || fail "$changed pixels changed after clicks taken by a browser"
for _ in $(seq 200); do
    (($(wc -l < "$GUI_STATE/browsed" 2>/dev/null || echo 0) >= 3)) && break
    sleep 0.1
done
[[ "$(grep -cxF "firefox|unset|$manual" "$GUI_STATE/browsed")" == 2 ]] \
    || fail "MANUAL without xdg-open: $(cat "$GUI_STATE/browsed" 2>/dev/null)"
[[ "$(grep -cxF "firefox|unset|$website" "$GUI_STATE/browsed")" == 1 ]] \
    || fail "WEBSITE without xdg-open: $(cat "$GUI_STATE/browsed" 2>/dev/null)"
[[ "$(wc -l < "$GUI_STATE/browsed")" == 3 ]] || fail "browser calls: $(cat "$GUI_STATE/browsed")"
common_until 20 eval '[[ -z "$(zombies)" ]]' || fail "children not reaped after the browser runs: $(zombies)"
kill -0 "$pid" || fail "the program died"

echo "links test: ok"
