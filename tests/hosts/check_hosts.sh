#!/usr/bin/env bash
# Checks with real hosts that installed Pellum bundles load and run:
#   VST3  $OT_VST3_HOST (tests/hosts/Vst3Host.cpp) scans <vst3-folder>/Pellum.vst3,
#         creates the plug-in, processes one block and opens its editor.
#   CLAP  qtractor's plug-in scanner creates <clap-folder>/Pellum.clap and
#         reports its ports.
#   LV2   lv2_validate (the format's own validator, from lv2-dev) finds no
#         error in the bundle's Turtle; with LV2_PATH=<lv2-folder>: lv2ls
#         lists the URI, lv2info describes it, and $OT_LV2_HOST
#         (tests/hosts/lv2_host.c) instantiates it and runs one block.
#
#   Bare  with OT_BARE_HOST_DIR set, tests/hosts/bare/check_bare.sh loads
#         all three with the bare hosts built there.
#
# Usage: check_hosts.sh <vst3-folder> <clap-folder> <lv2-folder>
# Environment:
#   OT_VST3_HOST   path to the built vst3 host (required)
#   OT_LV2_HOST    path to the built lv2 host (required)
#   OT_CLAP_SCAN   CLAP scanner, default /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
#   OT_PRODUCT_ENV product.env of the build: name, version and LV2 URI (required)
# Runs every check, prints "ok" or "FAIL" per check with the host's output,
# and exits 1 if any failed. JUCE hosts want an X display: run under Xvfb.
set -uo pipefail

if (($# != 3)); then
    echo "usage: $0 <vst3-folder> <clap-folder> <lv2-folder>" >&2
    exit 2
fi
: "${OT_VST3_HOST:?OT_VST3_HOST must name the vst3 host}"
: "${OT_LV2_HOST:?OT_LV2_HOST must name the lv2 host}"
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
source "$OT_PRODUCT_ENV"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/hosts.sh"
clap_scan="${OT_CLAP_SCAN:-/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan}"

# Hosts want absolute paths.
vst3_dir="$(realpath -m -- "$1")"
clap_dir="$(realpath -m -- "$2")"
lv2_dir="$(realpath -m -- "$3")"

name="$OT_PRODUCT_NAME"
vendor="Orvane Tessik"
version="3.0.14" # what the hosts must read, whatever the build was told
lv2_uri="$OT_LV2_URI"
lv2_uri_re="${lv2_uri//./\\.}"

failures=0


hosts_check "VST3 $vst3_dir/$name.vst3" \
    "^VST3\|$name\|$vendor\|$version\|audio 2:2\|params ([^|]*,)?Drive,Tone,Output(,[^|]*)?\|peak [0-9.]+\|editor [1-9][0-9]*x[1-9][0-9]*" \
    "$OT_VST3_HOST" "$vst3_dir/$name.vst3"

hosts_check "CLAP $clap_dir/$name.clap" \
    "^CLAP\|$name\|2:2\|0:0\|3:" \
    bash -c 'echo "CLAP:$2" | "$1"' _ "$clap_scan" "$clap_dir/$name.clap"

hosts_check "LV2 lv2_validate $lv2_dir/$name.lv2" "^Found 0 errors among [0-9]+ files" \
    lv2_validate "$lv2_dir/$name.lv2/"*.ttl
hosts_check "LV2 lv2ls in $lv2_dir" "^$lv2_uri_re\$" env LV2_PATH="$lv2_dir" lv2ls
hosts_check "LV2 lv2info" "Binary: +file://.*/$name\.lv2/lib$name\.so\$" env LV2_PATH="$lv2_dir" lv2info "$lv2_uri"
hosts_check "LV2 instantiate and run" "^LV2\|$name\|$lv2_uri_re\|audio 2:2\|peak [0-9.]+" \
    env LV2_PATH="$lv2_dir" "$OT_LV2_HOST" "$lv2_uri"

# The bare hosts (no framework, no lilv), when the tree built them.
if [[ -n "${OT_BARE_HOST_DIR:-}" ]]; then
    "$(dirname "${BASH_SOURCE[0]}")/bare/check_bare.sh" "$OT_BARE_HOST_DIR" "$vst3_dir" "$clap_dir" "$lv2_dir" \
        || failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures host check(s) failed"
    exit 1
fi
