#!/usr/bin/env bash
# Unpacks the three archives into a fresh temporary HOME, as a user's
# ~/.vst3, ~/.clap and ~/.lv2, and lets real hosts load what they find there.
# Usage: hosts_test.sh <archive-dir> <check_hosts.sh>
# OT_VST3_HOST and OT_LV2_HOST go through to check_hosts.sh.
set -euo pipefail

archives="$1"
check="$2"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

unzip -q "$archives/vst3.zip" -d "$HOME/.vst3"
unzip -q "$archives/clap.zip" -d "$HOME/.clap"
unzip -q "$archives/lv2.zip" -d "$HOME/.lv2"

"$check" "$HOME/.vst3" "$HOME/.clap" "$HOME/.lv2"
