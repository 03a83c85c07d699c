#!/usr/bin/env bash
# Loads installed Pellum bundles with the bare hosts (dlopen and each
# format's C ABI only) and checks each one's line:
#   VST3  vst3_bare_host <vst3-folder>/Pellum.vst3
#   CLAP  clap_bare_host <clap-folder>/Pellum.clap
#   LV2   lv2_bare_host  <lv2-folder>/Pellum.lv2 <uri>
# Usage: check_bare.sh <host-folder> <vst3-folder> <clap-folder> <lv2-folder> [RUNNER...]
# RUNNER, when given, is put before each host's command line (for example
# scripts/in_root.sh -b ... ROOT, to load them in another system).
# Environment: OT_PRODUCT_ENV, product.env of the build (name, version, URI).
# Prints "ok" or "FAIL" per host and exits 1 if any failed.
set -uo pipefail

if (($# < 4)); then
    echo "usage: $0 <host-folder> <vst3-folder> <clap-folder> <lv2-folder> [RUNNER...]" >&2
    exit 2
fi
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build (ctest sets it)}"
source "$OT_PRODUCT_ENV"
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/hosts.sh"
hosts="$1" vst3_dir="$2" clap_dir="$3" lv2_dir="$4"
shift 4
runner=("$@")

name="$OT_PRODUCT_NAME"
vendor="Orvane Tessik"
lv2_uri_re="${OT_LV2_URI//./\\.}"
failures=0


hosts_check "VST3 bare host" "^VST3\|$name\|$vendor\|audio 2:2\|peak [0-9.]+\$" \
    "${runner[@]}" "$hosts/vst3_bare_host" "$vst3_dir/$name.vst3"
hosts_check "CLAP bare host" "^CLAP\|$name\|[^|]+\|audio 2:2\|peak [0-9.]+\$" \
    "${runner[@]}" "$hosts/clap_bare_host" "$clap_dir/$name.clap"
hosts_check "LV2 bare host" "^LV2\|$lv2_uri_re\|ports [0-9]+\|audio 2:2\|peak [0-9.]+\$" \
    "${runner[@]}" "$hosts/lv2_bare_host" "$lv2_dir/$name.lv2" "$OT_LV2_URI"

if ((failures > 0)); then
    echo "$failures bare host check(s) failed"
    exit 1
fi
