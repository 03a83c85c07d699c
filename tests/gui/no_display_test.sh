#!/usr/bin/env bash
# Started where no X display can be opened, the program says so in one line
# on stderr, naming the display it tried, exits with status 1, does not
# crash and writes nothing (the settings folder exists, so a view that got
# built would write the settings file there). With DISPLAY unset or empty
# it tries no display at all, though a server answers on ":0". A Wayland
# session without DISPLAY is told that an X server is needed; a missing X11
# client library is named as such, not mistaken for a missing display.
# With a DISPLAY that names no server, only that display is blamed, and
# Wayland is not mentioned.
# Usage: no_display_test.sh /path/to/ot_installer
set -euo pipefail

exe="$1"
work="$(mktemp -d /tmp/ot-nodisplay.XXXXXX)"
refusing=""
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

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

# Unset or empty, DISPLAY names no display, though the framework would fall
# back to ":0.0". So the program must open nothing even when a server answers
# there: each case runs in a private network and mount namespace (its own
# abstract sockets and socket folder, so that no real server is reachable
# and a host name fails at once instead of waiting on a name server) where an
# Xvfb of its own serves ":0". That server logs every client that connects:
# the one check that it answers, and nobody else.
decoy_log="$work/decoy.log"
decoy_script='
log="$1"
shift
mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 none /tmp/.X11-unix || exit 90
Xvfb :0 -nolock -nolisten tcp -noreset -audit 4 >"$log" 2>&1 &
server=$!
ready=0
for _ in $(seq 400); do
    if DISPLAY=:0 XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then
        ready=1
        break
    fi
    kill -0 "$server" 2>/dev/null || exit 91
    sleep 0.05
done
[ "$ready" = 1 ] || { kill "$server"; exit 91; }
status=0
"$@" || status=$?
kill "$server"
wait "$server"
exit "$status"
'
with_decoy=(unshare --net --mount bash -c "$decoy_script" decoy "$decoy_log")
command -v xdpyinfo >/dev/null 2>&1 || skip "xdpyinfo is not installed"
"${with_decoy[@]}" true || skip "no private network and mount namespace with a server on :0 here (needs root and unshare)"
decoy_clients() { grep -c 'client [0-9]* connected' "$decoy_log"; }
[[ "$(decoy_clients)" == 1 ]] || fail "the server on :0 did not log its one check: $(cat "$decoy_log")"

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
    "unset|unset|DISPLAY is not set|private||"
    "empty|empty|DISPLAY is empty|private||"
    "no server|${free_displays[0]}|\"${free_displays[0]}\"|private||"
    "no host|nosuchhost.invalid:0|\"nosuchhost.invalid:0\"|private||"
    "access refused|${free_displays[1]}|\"${free_displays[1]}\"|visible|Authorization required|"
    "Wayland only|unset|DISPLAY is not set|private|X server such as Xwayland|wayland-0"
    "Wayland, DISPLAY empty|empty|DISPLAY is empty|private|X server such as Xwayland|wayland-1"
    "Wayland, DISPLAY names no server|${free_displays[0]}|\"${free_displays[0]}\"|private||wayland-0"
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
    [[ "$hidden" == private ]] && wrapper=("${with_decoy[@]}")
    if [[ "$hidden" == libx11 ]]; then
        ((${#hide_libx11[@]})) || { echo "skip  $name: the library cannot be hidden here"; continue; }
        wrapper=("${hide_libx11[@]}")
    fi

    status=0
    "${wrapper[@]}" "${env_args[@]}" timeout 20 "$exe" > "$work/out" 2> "$work/err" || status=$?

    if [[ "$hidden" == private ]]; then
        [[ "$(decoy_clients)" == 1 ]] || fail "$name: the program connected to the server on :0: $(cat "$decoy_log")"
    fi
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
