#!/usr/bin/env bash
# Installs Pellum into a fresh temporary HOME, through the install engine or
# through the installer view's buttons, checks that each format folder holds
# the bundle and nothing else, then asks real hosts to load what was installed.
#
# Usage: install_then_check_hosts.sh <ot_install_tool> <check_hosts.sh> engine|view
# The host variables of check_hosts.sh must be set; the view needs a display.
set -euo pipefail

tool="$1" check_hosts="$2" way="$3"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

case "$way" in
    engine) "$tool" engine install "$home/.vst3" "$home/.clap" "$home/.lv2" ;;
    view) "$tool" view install ;;
    *) echo "unknown way: $way" >&2; exit 2 ;;
esac

formats="$("$tool" formats)"
[[ -n "$formats" ]] || { echo "FAIL  '$tool formats' lists nothing"; exit 1; }
while read -r _ _ folder bundle; do
    found="$(ls -A "$home/$folder")"
    if [[ "$found" != "$bundle" ]]; then
        echo "FAIL  $home/$folder holds: $found"
        exit 1
    fi
done <<< "$formats"

"$check_hosts" "$home/.vst3" "$home/.clap" "$home/.lv2"
