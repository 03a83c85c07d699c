#!/usr/bin/env bash
# Started where no X display can be opened, the program says so in one line
# on stderr, naming the display it tried, exits with status 1, does not
# crash and writes nothing (the settings folder exists, so a view that got
# built would write the settings file there).
# Usage: no_display_test.sh /path/to/ot_installer
set -euo pipefail

exe="$1"
work="$(mktemp -d /tmp/ot-nodisplay.XXXXXX)"
refusing=""
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Display numbers that no server holds.
free_displays=()
for n in $(seq 160 200); do
    if [[ ! -e "/tmp/.X11-unix/X$n" && ! -e "/tmp/.X$n-lock" ]]; then
        free_displays+=(":$n")
        ((${#free_displays[@]} == 2)) && break
    fi
done
((${#free_displays[@]} == 2)) || fail "no free display numbers"

# A server that refuses us: it wants a cookie that we do not have.
xauth -q -f "$work/cookie" add "${free_displays[1]}" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null
Xvfb "${free_displays[1]}" -auth "$work/cookie" -nolisten tcp >/dev/null 2>&1 &
refusing=$!
trap 'kill "$refusing" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do
    [[ -e "/tmp/.X11-unix/X${free_displays[1]#:}" ]] && break
    sleep 0.1
done

# Unset and empty DISPLAY make the framework try ":0.0": a server there
# (say, a desktop on this machine) must not answer. A private network
# namespace and an empty socket folder hide every server, and a host name
# fails at once instead of waiting on a name server.
hide_servers=()
if unshare --net --mount true 2>/dev/null; then
    hide_servers=(unshare --net --mount sh -c 'mount -t tmpfs none /tmp/.X11-unix 2>/dev/null || true; exec "$@"' sh)
elif [[ -e /tmp/.X11-unix/X0 ]]; then
    echo "SKIP: a server holds :0 and no namespace can hide it"
    exit 77
fi

# case name | how DISPLAY is set | the display the message must name |
# servers hidden | what the message must say besides
cases=(
    "unset|unset|:0.0|hidden|not set"
    "empty|empty|:0.0|hidden|not set"
    "no server|${free_displays[0]}|${free_displays[0]}|hidden|"
    "no host|nosuchhost.invalid:0|nosuchhost.invalid:0|hidden|"
    "access refused|${free_displays[1]}|${free_displays[1]}|visible|Authorization required"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name display named hidden says <<< "$entry"
    home="$work/home"
    rm -rf "$home"
    mkdir -p "$home/Music/Orvane Tessik"
    before="$(find "$home" -printf '%p %y %s\n' | sort)"

    env_args=(env -u DISPLAY HOME="$home" XAUTHORITY=/dev/null)
    case "$display" in
        unset) ;;
        empty) env_args+=(DISPLAY=) ;;
        *) env_args+=(DISPLAY="$display") ;;
    esac

    wrapper=()
    [[ "$hidden" == hidden ]] && wrapper=("${hide_servers[@]}")

    status=0
    "${wrapper[@]}" "${env_args[@]}" timeout 20 "$exe" > "$work/out" 2> "$work/err" || status=$?

    [[ "$status" == 1 ]] || fail "$name: exit status $status, want 1; stderr: $(cat "$work/err")"
    [[ ! -s "$work/out" ]] || fail "$name: wrote to stdout: $(cat "$work/out")"
    lines="$(wc -l < "$work/err")"
    [[ "$lines" == 1 ]] || fail "$name: $lines lines on stderr, want 1: $(cat "$work/err")"
    grep -qF "\"$named\"" "$work/err" || fail "$name: stderr does not name \"$named\": $(cat "$work/err")"
    grep -qi "display" "$work/err" || fail "$name: stderr does not say what is missing: $(cat "$work/err")"
    [[ -z "$says" ]] || grep -qF "$says" "$work/err" || fail "$name: stderr does not say '$says': $(cat "$work/err")"
    after="$(find "$home" -printf '%p %y %s\n' | sort)"
    [[ "$before" == "$after" ]] || fail "$name: files changed below HOME: $(diff <(echo "$before") <(echo "$after") || true)"
    echo "ok    $name: $(cat "$work/err")"
done

echo "no display test: ok"
