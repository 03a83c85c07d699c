#!/usr/bin/env bash
# The installer with a real screen reader, driven by keys at one a second:
# a private session bus, the accessibility bus and registry, openbox, orca,
# and a speech-dispatcher module that writes each utterance, with its time,
# to a log instead of a sound device. What orca says is asserted: the
# window and its first row on opening, each Tab stop's name within a second
# of the key (and the key's echo), the checked state after Space, the card
# after Return on INSTALL, "Close" when a page opens, a line of the licence
# after Down in its text, and the opener's name after Escape.
#
# orca's own commands, in its desktop layout (the keypad, Insert as the orca
# key) or its laptop layout (Caps Lock as the orca key): "where am I" on a
# row and on INSTALL speaks the control and changes nothing (no row ticked,
# nothing installed, the focus stays); "read title" speaks the window's
# title; flat review by line and by word reads the view; its say-all and
# line review reach the support page's texts. The same commands run first in
# a GTK window (tests/e2e/gtk_peer.py), and what orca says in each is
# printed side by side. Word by word in the licence (Ctrl+Right, Ctrl+Left)
# orca must say the same words as in the GTK text view of the same text.
# Usage: orca_test.sh /path/to/ot_installer <source tree> [desktop|laptop]
EXE="$1"
source_tree="$2"
layout="${3:-desktop}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/../lib/common.sh"
[[ "$layout" == desktop || "$layout" == laptop ]] || fail "no orca layout '$layout'"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null \
    || skip "GTK 3 for Python is not installed (python3-gi, gir1.2-gtk-3.0)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
command -v orca >/dev/null || skip "orca is not installed (Debian package orca)"
command -v speech-dispatcher >/dev/null || skip "speech-dispatcher is not installed"
[[ -x /usr/lib/speech-dispatcher-modules/sd_generic ]] || skip "speech-dispatcher has no generic module"

if [[ -z "${OT_ORCA_BUS:-}" ]]; then
    exec dbus-run-session -- env OT_ORCA_BUS=1 "$0" "$@"
fi

# `orca --replace` kills every orca of this user, whichever suite started
# it: one orca test at a time on the machine, not only within one ctest run.
exec {orca_lock}>/tmp/ot-orca.lock
flock "$orca_lock"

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

# The laptop layout: Caps Lock is the orca key.
if [[ "$layout" == laptop ]]; then
    mkdir -p "$GUI_HOME/.local/share/orca"
    cat > "$GUI_HOME/.local/share/orca/user-settings.conf" <<'JSON'
{"general": {"keyboardLayout": 2, "orcaModifierKeys": ["Caps_Lock", "Shift_Lock"]},
 "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
 "pronunciations": {}, "keybindings": {}}
JSON
fi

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
# The number of utterances since time $1.
count_since() { awk -v t="$1" '$1 >= t { n++ } END { print n + 0 }' "$speech"; }
# The time as the log has it (seconds since the epoch), and in whole
# microseconds, from the shell itself: these are asked for many times a
# second while orca speaks, and a process started each time is load that
# disturbs orca's timing.
now() { local t="$EPOCHREALTIME"; echo "${t/,/.}"; }
micros() { local t="$EPOCHREALTIME"; echo "${t//[!0-9]/}"; }

# Waits up to $2 (whole) seconds for an utterance after time $1 that
# matches the extended regex $3 (case-insensitive); prints its delay in
# seconds.
heard()
{
    local since="$1" within="$2" pattern="$3" end delay
    [[ "$within" =~ ^[0-9]+$ ]] || fail "heard: '$within' is not a whole number of seconds"
    end=$(($(micros) + within * 1000000))
    while (($(micros) < end)); do
        # The pattern is matched against the text alone, not the time.
        delay="$(awk -v t="$since" -v p="$pattern" \
            '$1 >= t { at = $1; $1 = ""; if (tolower(substr($0, 2)) ~ tolower(p)) { printf "%.3f\n", at - t; exit } }' "$speech")"
        if [[ -n "$delay" ]]; then
            echo "$delay"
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
echo "orca is on ($layout layout)"
sleep 1

# The licence as the program holds it, from its source.
licence="$(python3 - "$source_tree/src/view/EulaText.cpp" <<'PY'
import re, sys
source = open(sys.argv[1], encoding="utf-8").read()
body = source[source.index("ot_eula ="):]
body = body[:body.index(";\n")]
print("".join(bytes(s, "ascii").decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body)), end="")
PY
)"
((${#licence} > 1000)) || fail "read only ${#licence} characters of licence"
printf '%s' "$licence" > "$runtime/licence.txt"
licence="$(tr -s ' \n' '  ' <<< "$licence")"

# orca's commands, typed as a user types them (through the X server's
# keyboard, to the focused window).
command_keys()
{
    local orca_key=Insert
    [[ "$layout" == laptop ]] && orca_key=Caps_Lock
    local -A desktop=([whereami]=KP_Enter [title]="+KP_Enter" [line]=KP_Up [next_line]=KP_Page_Up
        [previous_line]=KP_Home [word]=KP_Begin [next_word]=KP_Right [previous_word]=KP_Left [review_all]="KP_Add KP_Add" [review_top]="+KP_Home")
    local -A laptop=([whereami]="+Return" [title]="+slash" [line]="+i" [next_line]="+o" [previous_line]="+u"
        [word]="+k" [next_word]="+l" [previous_word]="+j" [review_all]="+semicolon semicolon"
        [review_top]="+ctrl+u")
    local keys
    if [[ "$layout" == laptop ]]; then keys="${laptop[$1]}"; else keys="${desktop[$1]}"; fi
    [[ -n "$keys" ]] || fail "no keys for $1"
    if [[ "$keys" == +* ]]; then
        xdotool keydown "$orca_key"
        xdotool key --delay 150 ${keys#+}
        xdotool keyup "$orca_key"
    else
        xdotool key --delay 150 $keys
    fi
}

# Types a command and prints all orca says for it, once it falls silent,
# as one line with " | " between utterances (empty: nothing said).
# Waits for an utterance since time $1 (at most 5 s), then until orca has
# been quiet for a second (looked at every tenth of one, for 10 s at most);
# prints what it said since $1, a line each. A late word then never falls
# into the next command's share.
settled_since()
{
    local since="$1" count last="" quiet=0 i
    heard "$since" 5 "." >/dev/null || return 0
    for ((i = 0; i < 20 && quiet < 2; i++)); do
        sleep 0.5
        count="$(count_since "$since")"
        if [[ "$count" == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; fi
        last="$count"
    done
    said_since "$since" | sed 's/ *$//'
}

said_for()
{
    local since
    since="$(now)"
    command_keys "$1"
    settled_since "$since" | paste -sd'|' | sed 's/|/ | /g'
}

declare -A ours=() gtk=()
review_order=(whereami title line next_line previous_line word next_word previous_word)

# The same commands in a GTK window first: its check box, then its button.
peer_log="$runtime/peer.log"
: > "$peer_log"
/usr/bin/python3 "$here/gtk_peer.py" "$runtime/licence.txt" "$peer_log" 2>"$runtime/peer.err" &
peer_pid=$!
gui_pids+=($peer_pid)
heard "$(now)" 15 "VST3" >/dev/null || fail "orca never spoke the GTK window's check box"
sleep 1
for command in "${review_order[@]}"; do
    gtk[$command]="$(said_for "$command")"
    sleep 1
done
xdotool key Tab
heard "$(now)" 3 "INSTALL" >/dev/null
sleep 1
gtk[whereami_install]="$(said_for whereami)"
sleep 1
grep -qE "toggled|clicked" "$peer_log" && fail "orca's commands changed the GTK window: $(paste -sd' ' "$peer_log")"

# Word by word in its text view, from the text's start.
xdotool key Tab
sleep 1.5
word_keys=(ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Left ctrl+Left ctrl+Left)
words_of()
{
    local k since
    xdotool key ctrl+Home
    sleep 1.5
    for k in "${word_keys[@]}"; do
        since="$(now)"
        xdotool key "$k"
        # The word alone: the echo of Control comes or not, in GTK too.
        printf '%s; ' "$(settled_since "$since" | grep -vxE '(left |right )?control' | paste -sd'|')"
    done
}
# On a loaded machine orca may speak a word move otherwise now and then (it
# matches the key to the caret's move by timing), in GTK too: the words
# that two readings in a row agree on, out of three at most.
steady_words()
{
    local first second
    first="$(words_of)"
    for _ in 1 2; do
        second="$(words_of)"
        [[ "$second" == "$first" ]] && break
        echo "words read otherwise: '$first', then '$second'" >&2
        first="$second"
    done
    echo "$first"
}
gtk_words="$(steady_words)"
kill "$peer_pid"
wait "$peer_pid" 2>/dev/null || true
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

# orca's commands on the first row: spoken, and nothing changed.
peek() { /usr/bin/python3 "$here/orca_peek.py" "$@"; }
for command in "${review_order[@]}"; do
    ours[$command]="$(said_for "$command")"
    sleep 1
done
installed() { find "$GUI_HOME" -name "$OT_PRODUCT_NAME*" -print -quit; }
[[ "${ours[whereami]}" =~ VST3 ]] || fail "\"where am I\" on the row said '${ours[whereami]}', want the row"
[[ "${ours[title]}" == *"$(xdotool getwindowname "$win")"* ]] \
    || fail "\"read title\" said '${ours[title]}', want the title '$(xdotool getwindowname "$win")'"
[[ "${ours[line]}" =~ VST3 ]] || fail "the current line of flat review is '${ours[line]}', want the row's"
[[ -n "${ours[next_line]}" && "${ours[next_line]}" != "${ours[line]}" ]] \
    || fail "flat review's next line is '${ours[next_line]}', after '${ours[line]}'"
[[ "${ours[previous_line]}" == "${ours[line]}" ]] \
    || fail "flat review's previous line is '${ours[previous_line]}', want '${ours[line]}' back"
[[ -n "${ours[word]}" && "${ours[line]}" == *"${ours[word]}"* ]] \
    || fail "flat review's current word is '${ours[word]}', not a word of '${ours[line]}'"
[[ -n "${ours[next_word]}" && "${ours[previous_word]}" == "${ours[word]}" ]] \
    || fail "flat review by word: '${ours[word]}', next '${ours[next_word]}', back '${ours[previous_word]}'"
[[ "$(peek checked VST3)" == "not checked" ]] || fail "orca's commands ticked the row"
[[ "$(peek focused)" == VST3 ]] || fail "orca's commands moved the focus to '$(peek focused)'"
[[ -z "$(installed)" ]] || fail "orca's commands installed: $(installed)"
echo "orca's commands on the row: spoken, the row unticked, the focus on it"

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

# "where am I" on INSTALL: spoken, nothing installed.
ours[whereami_install]="$(said_for whereami)"
[[ "${ours[whereami_install]}" =~ INSTALL ]] \
    || fail "\"where am I\" on INSTALL said '${ours[whereami_install]}', want INSTALL"
sleep 2
[[ -z "$(installed)" ]] || fail "\"where am I\" on INSTALL installed: $(installed)"
[[ "$(peek focused)" == INSTALL ]] || fail "\"where am I\" moved the focus to '$(peek focused)'"
echo "\"where am I\" on INSTALL: spoken, nothing installed"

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

# Word by word from the licence's start: the words orca says in the GTK
# text view of the same text.
our_words="$(words_of)"
# A fault of ours reads the same every time: a second reading settles a
# difference that the load made.
[[ "$our_words" == "$gtk_words" ]] || our_words="$(steady_words)"
echo "words, ours: $our_words"
echo "words, GTK:  $gtk_words"
[[ "$our_words" == "$gtk_words" ]] || fail "word by word orca says '$our_words', in GTK '$gtk_words'"
[[ "$(tr -d '; ' <<< "$our_words")" != "" ]] || fail "orca said no word at all"

key Escape
expect_said "$t" 2 "EULA" "the opener's name after Escape"
sleep 1

# The support page: flat review's say-all, and its lines one by one, reach
# its texts (the settings file's path and the about text).
for stop in MANUAL WEBSITE SUPPORT; do
    key Tab
    expect_said "$t" 2 "$stop" "Tab to $stop"
    sleep 1
done
key Return
expect_said "$t" 2 "^Close|Close push button" "the support page's close control when it opens"
sleep 1
review_all="$(said_for review_all)"
echo "flat review's say-all on the support page: $review_all"
[[ "$review_all" == *"PluginManagerSettings.txt"* ]] || fail "flat review's say-all never reached the settings path"
[[ "$review_all" == *"drop us a line"* ]] || fail "flat review's say-all never reached the about text"
# Line by line from the top (the review's first line), all that is said kept: a line may be spoken
# in pieces that come on after the next key.
line_review="$(now)"
reviewed="$(said_for review_top)"
for ((i = 0; i < 12; i++)); do
    [[ "$reviewed" == *"PluginManagerSettings.txt"* ]] && break
    review="$(said_for next_line)"
    [[ -n "$review" ]] || break
    reviewed+=" | $review"
    sleep 0.5
done
sleep 2
reviewed+=" | $(said_since "$line_review" | paste -sd' ')"
[[ "$reviewed" == *"PluginManagerSettings.txt"* ]] || fail "flat review line by line never reached the settings path: '$reviewed'"
echo "flat review by line reached the settings path after $i next lines"
key Escape
sleep 1

echo "orca's commands, what orca said (ours || GTK's):"
for command in "${review_order[@]}" whereami_install; do
    printf '  %-16s %s || %s\n' "$command" "${ours[$command]}" "${gtk[$command]}"
done

kill -0 "$pid" || fail "the installer is gone"
sorted="$(printf '%s\n' "${delays[@]}" | sort -n)"
echo "focus and state to speech: median $(sed -n "$(((${#delays[@]} + 1) / 2))p" <<< "$sorted") s of ${#delays[@]}"
echo "e2e orca: ok"
