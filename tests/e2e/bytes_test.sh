#!/usr/bin/env bash
# Installs all three formats through the window (SELECT ALL, INSTALL) in a
# fresh HOME and compares each installed bundle with what unzip makes of the
# same archive, byte for byte; the installer's resident memory may grow by
# at most 64 MB during the run, whatever the archives' size.
# Usage: bytes_test.sh /path/to/ot_installer <folder holding vst3.zip clap.zip lv2.zip>
EXE="$1"
archives="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/gui.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"
command -v unzip >/dev/null || skip "unzip is not installed"

e2e_home
win="$(e2e_launch "$EXE")"
pid="$(gui_last_pid)"

e2e_press "$win" SELECT_ALL
e2e_rest "$win"
# Peak memory from here on: the install's alone.
echo 5 > "/proc/$pid/clear_refs" || fail "cannot reset the peak memory of $pid"
idle_kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
card="$(e2e_run_install "$win")"
peak_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")"
[[ "$card" == green ]] || fail "install of all three: $card card, want green"
growth_kb=$((peak_kb - idle_kb))
echo "memory: idle $idle_kb KB, peak during the install $peak_kb KB (+$growth_kb KB)"
((growth_kb <= 64 * 1024)) || fail "the install grew the installer by $growth_kb KB, more than 64 MB"

compared=0
for fmt in VST3 CLAP LV2; do
    files="$(e2e_bundle_matches_archive "$fmt" "$archives")" || exit 1
    installed="$GUI_HOME/${folder_of[$fmt]}/${bundle_of[$fmt]}"
    compared=$((compared + files))
    echo "$fmt: $(du -sb "$installed" | cut -f1) bytes in $files files, equal to the archive's"
done
((compared >= 7)) || fail "compared $compared files, want at least 7"
echo "e2e bytes: ok"
