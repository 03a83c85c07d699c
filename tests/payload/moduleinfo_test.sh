#!/usr/bin/env bash
# The moduleinfo.json shipped in vst3.zip tells the truth about the module
# shipped next to it: reading the unpacked, stripped module again gives the
# same file, and it lists the three classes and the compatibility entry.
# Usage: moduleinfo_test.sh <vst3_moduleinfo tool> <vst3.zip>
# OT_PRODUCT_ENV names product.env of the build (name and version).
set -euo pipefail
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
source "$OT_PRODUCT_ENV"

tool="$1"
archive="$2"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
unzip -q "$archive" -d "$tmp"
shipped="$tmp/$OT_PRODUCT_NAME.vst3/Contents/Resources/moduleinfo.json"

"$tool" "$tmp/$OT_PRODUCT_NAME.vst3" "$tmp/fresh.json"
if ! cmp -s "$shipped" "$tmp/fresh.json"; then
    echo "FAIL: the shipped moduleinfo.json differs from what the shipped module reports:"
    diff "$shipped" "$tmp/fresh.json" || true
    exit 1
fi

# Hosts store these class IDs in their sessions: they must never change.
# JUCE derives them from two fixed words and the codes "Orvt" and "Pelm".
component=ABCDEF019182FAEB4F72767450656C6D
classes=(
    "$component|Audio Module Class"
    "ABCDEF011234ABCD4F72767450656C6D|Component Controller Class"
    "ABCDEF01C0A71B1E4F72767450656C6D|Plugin Compatibility Class")

errors=0
problem() { echo "FAIL: $*"; errors=$((errors + 1)); }

actual_classes="$(sed -n 's/^ *"CID": "\([0-9A-F]*\)",$/\1/p; s/^ *"Category": "\([^"]*\)",$/|\1/p' "$shipped" | paste -d '' - -)"
[[ "$actual_classes" == "$(printf '%s\n' "${classes[@]}")" ]] || problem "classes are:"$'\n'"$actual_classes"

for expected in \
    "\"Name\": \"$OT_PRODUCT_NAME\"," \
    '"Version": "3.0.14",' \
    '"Vendor": "Orvane Tessik",' \
    "\"Compatibility\": [{\"New\": \"$component\", \"Old\": []}],"; do
    grep -qF -- "$expected" "$shipped" || problem "no line with $expected"
done

((errors == 0)) && echo "ok: moduleinfo.json matches the module: ${#classes[@]} classes, compatibility for $component"
exit $((errors > 0))
