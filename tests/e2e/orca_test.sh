#!/usr/bin/env bash
# The installer with a real screen reader, driven by keys at one a second:
# a private session bus, the accessibility bus and registry, openbox, orca,
# and a speech-dispatcher module that writes each utterance, with its time,
# to a log instead of a sound device. What orca says is asserted: the
# window and its first row on opening, each Tab stop's name within a second
# of the key (and the key's echo), the checked state after Space, the card
# after Return on INSTALL, "Close" when a page opens, a line of the licence
# after Down in its text, and the opener's name after Escape.
# Usage: orca_test.sh /path/to/ot_installer <source tree>
EXE="$1"
source_tree="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../lib/common.sh"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
command -v orca >/dev/null || skip "orca is not installed (Debian package orca)"
command -v speech-dispatcher >/dev/null || skip "speech-dispatcher is not installed"
[[ -x /usr/lib/speech-dispatcher-modules/sd_generic ]] || skip "speech-dispatcher has no generic module"

if [[ -z "${OT_ORCA_BUS:-}" ]]; then
    exec dbus-run-session -- env OT_ORCA_BUS=1 "$0" "$@"
fi

source "$here/../lib/gui.sh"
source "$here/../lib/e2e.sh"
command -v openbox >/dev/null || skip "openbox is not installed"

e2e_home
runtime="$(mktemp -d /tmp/ot-orca-run.XXXXXX)"
chmod 700 "$runtime"
undo+=("rm -rf '$runtime'")
export XDG_RUNTIME_DIR="$runtime"
speech="$runtime/speech.log"
: > "$speech"
[[ -z "${OT_ORCA_DEBUG:-}" ]] || undo+=("cp '$speech' '$runtime/orca.log' $OT_ORCA_DEBUG/")

# The logging voice: each utterance as "<seconds since the epoch> <text>".
conf="$GUI_HOME/.config/speech-dispatcher"
mkdir -p "$conf/modules"
cat > "$conf/speechd.conf" <<CONF
AudioOutputMethod "libao"
AddModule "logsay" "sd_generic" "logsay.conf"
DefaultModule logsay
LanguageDefaultModule "en" "logsay"
CONF
cat > "$conf/modules/logsay.conf" <<CONF
GenericExecuteSynth "printf '%s %s\\\\n' \$(date +%s.%N) \\'\$DATA\\' >> $speech"
GenericCmdDependency "printf"
AddVoice "en" "male1" "en"
DefaultVoice "en"
GenericLanguage "en" "en" "utf-8"
CONF

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
gui_pids+=($!)
gui_start_openbox

HOME="$GUI_HOME" orca --replace >"$runtime/orca.log" 2>&1 &
gui_pids+=($!)
orca_pid=$!
# speech-dispatcher is started by orca and outlives it: stopped by the pid
# it leaves in the runtime folder.
undo+=("kill \$(cat '$runtime/speech-dispatcher/pid/speech-dispatcher.pid' 2>/dev/null) 2>/dev/null")

said_since() { awk -v t="$1" '$1 >= t { $1 = ""; print substr($0, 2) }' "$speech"; }
now() { date +%s.%N; }

# Waits up to $2 seconds for an utterance after time $1 that matches the
# extended regex $3 (case-insensitive); prints its delay in seconds.
heard()
{
    local since="$1" within="$2" pattern="$3" end line
    end=$(awk -v a="$(now)" -v b="$within" 'BEGIN { printf "%.3f", a + b }')
    while awk -v a="$(now)" -v b="$end" 'BEGIN { exit !(a < b) }'; do
        # The pattern is matched against the text alone, not the time.
        n="$(said_since "$since" | grep -inE -m1 -- "$pattern" | cut -d: -f1 || true)"
        if [[ -n "$n" ]]; then
            line="$(awk -v t="$since" '$1 >= t { print $1 }' "$speech" | sed -n "${n}p")"
            awk -v a="$line" -v b="$since" 'BEGIN { printf "%.3f\n", a - b }'
            return 0
        fi
        sleep 0.05
    done
    return 1
}

expect_said()
{
    local delay
    delay="$(heard "$1" "$2" "$3")" || fail "$4: not said within $2 s (want /$3/); said since: $(said_since "$1" | tr '\n' '|')"
    echo "said: $4 after ${delay} s"
    delays+=("$delay")
}

heard 0 40 "screen reader on" >/dev/null || fail "orca never said it was on; its log: $(tail -5 "$runtime/orca.log" | tr '\n' ' ')"
echo "orca is on"
sleep 1

delays=()
t="$(now)"
win="$(e2e_launch "$EXE")"
pid="$(gui_last_pid)"
# Opening: the window, then the focused first row, as a GTK window.
expect_said "$t" 10 "ot_installer" "the window's name on opening"
expect_said "$t" 10 "VST3.*check box|check box.*VST3" "the first row on opening"
sleep 1

key()
{
    t="$(now)"
    xdotool key --window "$win" "$1"
}

# Space: the row is checked.
key space
expect_said "$t" 1 "(^| )checked" "the checked state after Space"
sleep 1

# Tab through the view's stops, one a second: the key's echo and the name.
for stop in CLAP LV2 "SELECT ALL" INSTALL; do
    key Tab
    expect_said "$t" 1 "^tab *$" "the echo of Tab"
    expect_said "$t" 1 "$stop" "Tab to $stop"
    sleep 1
done

# Return on INSTALL: the card.
key Return
expect_said "$t" 5 "Operation Successful!" "the card after Return on INSTALL"
sleep 1

key Tab
expect_said "$t" 1 "EULA" "Tab to EULA"
sleep 1
key Return
expect_said "$t" 2 "^Close|Close push button" "the licence page's close control when it opens"
sleep 1
key Tab
expect_said "$t" 2 "LICENSE AGREEMENT" "Tab into the licence"
sleep 1

# Down in the licence: the next displayed line of the licence is read.
licence="$(python3 - "$source_tree/src/view/EulaText.cpp" <<'PY'
import re, sys
source = open(sys.argv[1], encoding="utf-8").read()
body = source[source.index("ot_eula ="):]
body = body[:body.index(";\n")]
print(" ".join("".join(bytes(s, "ascii").decode("unicode_escape")
                        for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body)).split()))
PY
)"
((${#licence} > 1000)) || fail "read only ${#licence} characters of licence"
key Down
line=""
end=$(($(date +%s) + 3))
while (($(date +%s) <= end)) && [[ -z "$line" ]]; do
    while IFS= read -r said; do
        squeezed="$(tr -s ' \t' '  ' <<< "$said" | sed 's/^ //; s/ $//')"
        if ((${#squeezed} >= 20)) && [[ "$licence" == *"$squeezed"* ]]; then
            line="$squeezed"
            break
        fi
    done < <(said_since "$t")
    sleep 0.1
done
[[ -n "$line" ]] || fail "Down in the licence read no line of it; said: $(said_since "$t" | tr '\n' '|')"
echo "said: a line of the licence after Down: '$line'"
sleep 1

key Escape
expect_said "$t" 2 "EULA" "the opener's name after Escape"

kill -0 "$pid" || fail "the installer is gone"
sorted="$(printf '%s\n' "${delays[@]}" | sort -n)"
echo "focus and state to speech: median $(sed -n "$(((${#delays[@]} + 1) / 2))p" <<< "$sorted") s of ${#delays[@]}"
echo "e2e orca: ok"
