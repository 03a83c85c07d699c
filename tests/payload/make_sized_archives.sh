#!/usr/bin/env bash
# Makes three archives of exact sizes, shaped like the shipped bundles (one
# bundle as the single top-level entry, the layout of each format), for
# builds of the installer at another product's scale. The libraries are
# pseudo-random bytes from a fixed seed, stored; the description files are
# deflated. The same sizes give the same bytes, and an archive that already
# holds them is left untouched (so a build around them stays up to date).
# Usage: make_sized_archives.sh <out-dir> <vst3-bytes> <clap-bytes> <lv2-bytes>
# The product name comes from the build's product.env (OT_PRODUCT_ENV).
set -euo pipefail

out="$1"
declare -A want=([vst3]="$2" [clap]="$3" [lv2]="$4")
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build}"
source "$OT_PRODUCT_ENV"
name="$OT_PRODUCT_NAME"
command -v zip >/dev/null || { echo "SKIP: zip is not installed"; exit 77; }

work="$(mktemp -d /tmp/ot-sized-archives.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# n pseudo-random bytes, the same for the same seed (the cipher ends on a
# broken pipe: only head's status counts).
noise()
(
    set +o pipefail
    openssl enc -aes-128-ctr -nosalt -K "$(printf '%032x' "$1")" -iv "$(printf '%032x' 0)" < /dev/zero 2>/dev/null \
        | head -c "$2"
)

# The bundle of a format in $work/<kind>/, its library holding n bytes.
bundle()
{
    local kind="$1" n="$2" root="$work/$1"
    rm -rf "$root"
    mkdir -p "$root"
    case "$kind" in
        vst3)
            mkdir -p "$root/$name.vst3/Contents/Resources" "$root/$name.vst3/Contents/x86_64-linux"
            printf '{\n  "Name": "%s",\n  "Version": "%s"\n}\n' "$name" "$OT_PRODUCT_VERSION" \
                > "$root/$name.vst3/Contents/Resources/moduleinfo.json"
            noise 1 "$n" > "$root/$name.vst3/Contents/x86_64-linux/$name.so"
            ;;
        clap)
            noise 2 "$n" > "$root/$name.clap"
            ;;
        lv2)
            mkdir -p "$root/$name.lv2"
            for ttl in dsp manifest ui; do
                printf '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<%s> a lv2:Plugin .\n' "$OT_LV2_URI" \
                    > "$root/$name.lv2/$ttl.ttl"
            done
            noise 3 "$n" > "$root/$name.lv2/lib$name.so"
            ;;
    esac
    # One fixed time for every entry, so that the bytes repeat.
    find "$root" -exec touch -h -d '2024-05-17 12:30:00' {} +
}

# Stored libraries add their size exactly: zip once with empty ones for the
# rest of the archive, then again with libraries that fill it up.
pack()
{
    local kind="$1"
    (cd "$work/$kind" && rm -f "../$kind.zip" \
        && find "$name.$kind" | LC_ALL=C sort | zip -q -X -n .so:.clap "../$kind.zip" -@)
}

for kind in vst3 clap lv2; do
    bundle "$kind" 0
    pack "$kind"
    rest=$(stat -c %s "$work/$kind.zip")
    library=$((want[$kind] - rest))
    ((library > 0)) || { echo "$kind: $((want[$kind])) bytes is too small for the bundle" >&2; exit 2; }
    bundle "$kind" "$library"
    pack "$kind"
    got=$(stat -c %s "$work/$kind.zip")
    ((got == want[$kind])) || { echo "$kind.zip came out at $got bytes, want ${want[$kind]}" >&2; exit 1; }
    if ! cmp -s "$work/$kind.zip" "$out/$kind.zip"; then
        mv "$work/$kind.zip" "$out/$kind.zip"
    fi
    rm -rf "${work:?}/$kind"
done
echo "archives in $out: vst3 ${want[vst3]}, clap ${want[clap]}, lv2 ${want[lv2]} bytes"
