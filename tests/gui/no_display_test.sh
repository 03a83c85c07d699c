#!/usr/bin/env bash
# Started where no X display can be opened, the program says so in one line
# on stderr, naming the display it tried, exits with status 1, does not
# crash and writes nothing (the settings folder exists, so a view that got
# built would write the settings file there). A Wayland session without
# DISPLAY is told that an X server is needed (with a DISPLAY that names no
# server, only that display is blamed); a missing X11 client library
# is named as such, not mistaken for a missing display.
# Usage: no_display_test.sh /path/to/ot_installer
set -euo pipefail

exe="$1"
work="$(mktemp -d /tmp/ot-nodisplay.XXXXXX)"
refusing=""
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" --functions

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
for _ in $(seq 200); do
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

# The X11 client library hidden from the loader: an empty file mounted over
# it, in a private mount namespace.
hide_libx11=()
libx11="$(ldconfig -p | awk '$1 == "libX11.so.6" && /x86-64/ && !found { print $NF; found = 1 }')"
if [[ -n "$libx11" ]] && unshare --mount true 2>/dev/null; then
    hide_libx11=(unshare --mount sh -c 'mount --bind /dev/null "$0" && exec "$@"' "$(readlink -f "$libx11")")
fi

# case name | how DISPLAY is set | what the message must name | servers
# hidden | what the message must say besides | WAYLAND_DISPLAY
cases=(
    "unset|unset|\":0.0\"|hidden|not set|"
    "empty|empty|\":0.0\"|hidden|not set|"
    "no server|${free_displays[0]}|\"${free_displays[0]}\"|hidden||"
    "no host|nosuchhost.invalid:0|\"nosuchhost.invalid:0\"|hidden||"
    "access refused|${free_displays[1]}|\"${free_displays[1]}\"|visible|Authorization required|"
    "Wayland only|unset|\":0.0\"|hidden|X server such as Xwayland|wayland-0"
    "Wayland, DISPLAY empty|empty|\":0.0\"|hidden|X server such as Xwayland|wayland-1"
    "Wayland, DISPLAY names no server|${free_displays[0]}|\"${free_displays[0]}\"|hidden||wayland-0"
    "no libX11|${free_displays[1]}|libX11.so.6|libx11|cannot load libX11.so.6|"
)
checked=0

for entry in "${cases[@]}"; do
    IFS='|' read -r name display named hidden says wayland <<< "$entry"
    home="$work/home"
    rm -rf "$home"
    mkdir -p "$home/Music/Orvane Tessik"
    before="$(find "$home" -printf '%p %y %s\n' | sort)"

    env_args=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XAUTHORITY=/dev/null)
    [[ -n "$wayland" ]] && env_args+=(WAYLAND_DISPLAY="$wayland")
    case "$display" in
        unset) ;;
        empty) env_args+=(DISPLAY=) ;;
        *) env_args+=(DISPLAY="$display") ;;
    esac

    wrapper=()
    [[ "$hidden" == hidden ]] && wrapper=("${hide_servers[@]}")
    if [[ "$hidden" == libx11 ]]; then
        ((${#hide_libx11[@]})) || { echo "skip  $name: the library cannot be hidden here"; continue; }
        wrapper=("${hide_libx11[@]}")
    fi

    status=0
    "${wrapper[@]}" "${env_args[@]}" timeout 20 "$exe" > "$work/out" 2> "$work/err" || status=$?

    [[ "$status" == 1 ]] || fail "$name: exit status $status, want 1; stderr: $(cat "$work/err")"
    [[ ! -s "$work/out" ]] || fail "$name: wrote to stdout: $(cat "$work/out")"
    lines="$(wc -l < "$work/err")"
    [[ "$lines" == 1 ]] || fail "$name: $lines lines on stderr, want 1: $(cat "$work/err")"
    grep -qF "$named" "$work/err" || fail "$name: stderr does not name $named: $(cat "$work/err")"
    [[ -z "$says" ]] || grep -qF "$says" "$work/err" || fail "$name: stderr does not say '$says': $(cat "$work/err")"
    # The display is named only when it is the display that failed, and
    # Wayland only in a Wayland session.
    if [[ "$hidden" == libx11 ]]; then
        ! grep -qi "display" "$work/err" || fail "$name: stderr blames the display: $(cat "$work/err")"
    else
        grep -qi "display" "$work/err" || fail "$name: stderr does not say what is missing: $(cat "$work/err")"
    fi
    # A DISPLAY that names a server which is not there is that display's
    # failure, Wayland session or not.
    if [[ -z "$wayland" || ( "$display" != unset && "$display" != empty ) ]]; then
        ! grep -qi "wayland" "$work/err" || fail "$name: stderr speaks of Wayland: $(cat "$work/err")"
    fi
    after="$(find "$home" -printf '%p %y %s\n' | sort)"
    [[ "$before" == "$after" ]] || fail "$name: files changed below HOME: $(diff <(echo "$before") <(echo "$after") || true)"
    echo "ok    $name: $(cat "$work/err")"
    checked=$((checked + 1))
done

((checked == ${#cases[@]})) || skip "$checked of ${#cases[@]} cases could be checked here"

echo "no display test: ok"
