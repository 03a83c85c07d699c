#!/usr/bin/env bash
# Makes three archives shaped like a real product's bundles: several hundred
# small presets (deflated), a few dozen stored image assets, a few large
# stored samples and one library per bundle, each bundle the archive's single
# top-level folder (the CLAP one too: this payload is for installs, not for
# hosts). The same shape gives the same bytes, and an archive that already
# holds them is left untouched (so a build around them stays up to date).
# Usage: make_many_file_archives.sh <out-dir> [product|large]
#   product  about 15 MB and 435 files an archive
#   large    about 500 MB and 3,000 files an archive (for the bench)
# The product name comes from the build's product.env (OT_PRODUCT_ENV).
set -euo pipefail

out="$1"
shape="${2:-product}"
: "${OT_PRODUCT_ENV:?OT_PRODUCT_ENV must name product.env of the build}"
source "$OT_PRODUCT_ENV"
name="$OT_PRODUCT_NAME"
command -v zip >/dev/null || { echo "SKIP: zip is not installed"; exit 77; }

# presets, assets (KB each), samples (KB each), library (KB)
case "$shape" in
    product) counts="400 30 100 3 2500 4000" ;;
    large) counts="2800 150 300 45 9000 40000" ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
esac

work="$(mktemp -d /tmp/ot-many-files.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for kind in vst3 clap lv2; do
    root="$work/$kind/$name.$kind"
    python3 - "$root" "$kind" $counts <<'PY'
import os, random, sys
root, kind = sys.argv[1], sys.argv[2]
presets, assets, asset_kb, samples, sample_kb, library_kb = map(int, sys.argv[3:])
rng = random.Random(kind)
def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
res = os.path.join(root, "Contents", "Resources") if kind == "vst3" else root
words = ["drive", "tone", "mix", "air", "body", "warmth", "attack", "release", "depth", "shimmer"]
for i in range(presets):
    lines = ["%s = %.4f" % (rng.choice(words), rng.random()) for _ in range(rng.randint(60, 240))]
    put(os.path.join(res, "Presets", "Bank %02d" % (i % 12), "Preset %04d.preset" % i),
        ("# preset %d\n" % i + "\n".join(lines) + "\n").encode())
for i in range(assets):
    put(os.path.join(res, "Assets", "image%03d.png" % i), rng.randbytes(asset_kb * 1024))
for i in range(samples):
    put(os.path.join(res, "Samples", "sample%02d.wav" % i), rng.randbytes(sample_kb * 1024))
lib = os.path.join(root, "Contents", "x86_64-linux", "lib.so") if kind == "vst3" else os.path.join(root, "lib.so")
put(lib, rng.randbytes(library_kb * 1024))
PY
    find "$work/$kind" -exec touch -h -d '2024-05-17 12:30:00' {} +
    (cd "$work/$kind" && find "$name.$kind" | LC_ALL=C sort | zip -q -X -n .so:.wav:.png "../$kind.zip" -@)
    if ! cmp -s "$work/$kind.zip" "$out/$kind.zip"; then
        mv "$work/$kind.zip" "$out/$kind.zip"
    fi
    rm -rf "${work:?}/$kind"
    echo "$kind.zip: $(stat -c %s "$out/$kind.zip") bytes, $(zipinfo -1 "$out/$kind.zip" | grep -vc '/$') files"
done
