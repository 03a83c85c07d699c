#!/usr/bin/env bash
# One payload archive against the layout and encoding the installer ships:
# entry names and order, and for every entry what zipinfo -v reports (origin
# and version made by, version needed, method, flags, attributes, extra
# fields, comments), then the raw header bytes zipinfo does not show
# (general-purpose flags, the local extra fields) and the archive's end.
# Usage: archive_layout_test.sh <archive.zip> vst3|clap|lv2
set -euo pipefail

archive="$1"
kind="$2"

case "$kind" in
    vst3) entries=(
            Pellum.vst3/
            Pellum.vst3/Contents/
            Pellum.vst3/Contents/Resources/
            Pellum.vst3/Contents/Resources/moduleinfo.json
            Pellum.vst3/Contents/x86_64-linux/
            Pellum.vst3/Contents/x86_64-linux/Pellum.so) ;;
    clap) entries=(Pellum.clap) ;;
    lv2) entries=(
            Pellum.lv2/
            Pellum.lv2/dsp.ttl
            Pellum.lv2/libPellum.so
            Pellum.lv2/manifest.ttl
            Pellum.lv2/ui.ttl) ;;
    *) echo "unknown archive kind '$kind'" >&2; exit 2 ;;
esac

errors=0
problem() { echo "FAIL: $*"; errors=$((errors + 1)); }

# ---- names and order ------------------------------------------------------

actual_names="$(zipinfo -1 "$archive")"
expected_names="$(printf '%s\n' "${entries[@]}")"
[[ "$actual_names" == "$expected_names" ]] || problem "entries differ:"$'\n'"$(diff <(echo "$expected_names") <(echo "$actual_names"))"

# ---- every entry as zipinfo -v reports it ---------------------------------

# One line per entry with the fields that matter.
verbose="$(zipinfo -v "$archive")"
actual="$(awk '
    function value(line) { sub(/^[^:]*: */, "", line); return line }
    function flush() { if (name != "") print name " | " made " | needs " needs " | " method " | " subtype " | " security " | ext " ext " | " sizes " | " unix " | " dos " | " type " | extra " extra " | ux " ux " | comment " comment }
    /^Central directory entry #/ { flush(); name = ""; want_name = 1; subtype = "-"; sizes = ""; extra = ""; ux = ""; next }
    want_name && /^  [^ -]/ { name = substr($0, 3); want_name = 0; next }
    /file system or operating system of origin:/ { made = value($0) }
    /version of encoding software:/ { made = made " " value($0) }
    /minimum software version required to extract:/ { needs = value($0) }
    /^  compression method:/ { method = value($0) }
    /compression sub-type \(deflation\):/ { subtype = value($0) }
    /file security status:/ { security = value($0) }
    /extended local header:/ { ext = value($0) }
    /32-bit CRC value \(hex\):/ { crc = value($0) }
    /^  compressed size:/ { csize = value($0) }
    /^  uncompressed size:/ { usize = value($0); if (name ~ /\/$/) sizes = "crc " crc " size " csize "/" usize; else sizes = "data" }
    /length of file comment:/ { comment = value($0) }
    /apparent file type:/ { type = value($0) }
    /Unix file attributes \(/ { match($0, /\([0-7]+ octal\)/); unix = substr($0, RSTART + 1, RLENGTH - 8) }
    /MS-DOS file attributes \(/ { match($0, /\([0-9a-fA-F]+ hex\)/); dos = substr($0, RSTART + 1, RLENGTH - 6) }
    /A subfield with ID 0x/ { match($0, /0x[0-9a-f]+/); id = substr($0, RSTART, RLENGTH); match($0, /and [0-9]+ data bytes/); extra = extra (extra == "" ? "" : ",") id ":" substr($0, RSTART + 4, RLENGTH - 15) }
    /^    01 04 / { ux = $0; sub(/^ +/, "", ux) }
    END { flush() }
' <<<"$verbose")"

expected=""
for name in "${entries[@]}"; do
    if [[ "$name" == */ ]]; then
        line="$name | Unix 3.0 | needs 1.0 | none (stored) | - | not encrypted | ext no | crc 00000000 size 0 bytes/0 bytes | 040777 | 10 | binary"
    else
        type=binary
        [[ "$name" == *.ttl || "$name" == *.json ]] && type=text
        line="$name | Unix 3.0 | needs 2.0 | deflated | normal | not encrypted | ext no | data | 100777 | 00 | $type"
    fi
    # UT with 5 bytes (flags and mtime) in the central directory, then ux
    # version 1 with 4-byte uid 0 and gid 0.
    expected+="$line | extra 0x5455:5,0x7875:11 | ux 01 04 00 00 00 00 04 00 00 00 00. | comment 0 characters"$'\n'
done
[[ "$actual" == "${expected%$'\n'}" ]] || problem "entry fields differ (expected, then actual):"$'\n'"$(diff <(echo "${expected%$'\n'}") <(echo "$actual"))"

grep -q "^There is no zipfile comment\.$" <<<"$verbose" || problem "the archive has a comment"
grep -qi "zip64" <<<"$verbose" && problem "zipinfo mentions Zip64"

# ---- raw bytes -------------------------------------------------------------

u8() { od -An -tu1 -j "$1" -N 1 "$archive" | tr -d ' '; }
u16() { od -An -tu2 --endian=little -j "$1" -N 2 "$archive" | tr -d ' '; }
u32() { od -An -tu4 --endian=little -j "$1" -N 4 "$archive" | tr -d ' '; }

size="$(stat -c %s "$archive")"
eocd=$((size - 22))
[[ "$(u32 "$eocd")" == 101010256 ]] || problem "no end-of-central-directory record in the last 22 bytes"
[[ "$(u16 $((eocd + 20)))" == 0 ]] || problem "archive comment length is not 0"
[[ "$(u16 $((eocd + 10)))" == "${#entries[@]}" ]] || problem "end record counts $(u16 $((eocd + 10))) entries"
((eocd >= 20)) && [[ "$(u32 $((eocd - 20)))" == 117853008 ]] && problem "a Zip64 locator precedes the end record"

cd_offset="$(u32 $((eocd + 16)))"
cd_size="$(u32 $((eocd + 12)))"
((cd_offset + cd_size == eocd)) || problem "central directory ($cd_offset + $cd_size) does not end at the end record ($eocd)"

pos="$cd_offset"
for name in "${entries[@]}"; do
    [[ "$(u32 "$pos")" == 33639248 ]] || { problem "$name: no central header at $pos"; break; }
    n="$(u16 $((pos + 28)))" m="$(u16 $((pos + 30)))" k="$(u16 $((pos + 32)))"
    [[ "$(u16 $((pos + 4)))" == 798 ]] || problem "$name: central version made by is $(u16 $((pos + 4))), want 3.0 on Unix (798)"
    [[ "$(u16 $((pos + 8)))" == 0 ]] || problem "$name: central flags are $(u16 $((pos + 8)))"
    internal=0
    [[ "$name" == *.ttl || "$name" == *.json ]] && internal=1
    [[ "$(u16 $((pos + 36)))" == "$internal" ]] || problem "$name: internal attributes are $(u16 $((pos + 36))), want $internal"
    # UT in the central directory: flags 3, modification time only.
    [[ "$(u16 $((pos + 46 + n))) $(u16 $((pos + 48 + n))) $(u8 $((pos + 50 + n)))" == "21589 5 3" ]] || problem "$name: central UT field is not flags 3 with 5 bytes"

    local_pos="$(u32 $((pos + 42)))"
    ln="$(u16 $((local_pos + 26)))" lm="$(u16 $((local_pos + 28)))"
    [[ "$(u32 "$local_pos")" == 67324752 ]] || problem "$name: no local header at $local_pos"
    [[ "$(u16 $((local_pos + 6)))" == 0 ]] || problem "$name: local flags are $(u16 $((local_pos + 6)))"
    [[ "$lm" == 28 ]] || problem "$name: local extra field is $lm bytes, want 28"
    # Local UT: flags 3 with modification and access time; then ux version 1,
    # uid 0 and gid 0 in 4 bytes each.
    x=$((local_pos + 30 + ln))
    [[ "$(u16 "$x") $(u16 $((x + 2))) $(u8 $((x + 4)))" == "21589 9 3" ]] || problem "$name: local UT field is not flags 3 with 9 bytes"
    [[ "$(u16 $((x + 13))) $(u16 $((x + 15))) $(u8 $((x + 17))) $(u8 $((x + 18))) $(u32 $((x + 19))) $(u8 $((x + 23))) $(u32 $((x + 24)))" == "30837 11 1 4 0 4 0" ]] \
        || problem "$name: local ux field is not version 1 with uid 0 and gid 0"

    pos=$((pos + 46 + n + m + k))
done
((pos == eocd)) || problem "central directory has bytes beyond its ${#entries[@]} entries"

if ((errors > 0)); then
    echo "$archive: $errors problem(s)"
    exit 1
fi
echo "$archive: ${#entries[@]} entries as expected, $size bytes"
