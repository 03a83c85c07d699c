#!/usr/bin/env bash
# reproducible_test.sh SOURCE_DIR
#
# Two builds of the release from the same sources give the same bytes. The
# first is dist/ (made here by scripts/release.sh, or the folder
# OT_RELEASE_DIR names). The second is made from a second clone at another
# path, with the work tree's uncommitted changes carried over, into a build
# tree of its own; the caches (the Debian root, the static libraries, the
# compiler cache) are shared, as on any machine that builds twice. Both are
# dated by the last commit (SOURCE_DATE_EPOCH, set by scripts/release.sh).
# The two SHA256SUMS files must be identical.
#
# Exit 77 (skip) when git is missing or the release cannot be built for want
# of the Debian archive.
set -uo pipefail

src="$(cd "${1:?usage: reproducible_test.sh SOURCE_DIR}" && pwd -P)"
source "$src/tests/lib/common.sh"

for tool in git tar sha256sum cmp; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
git -C "$src" rev-parse --verify -q HEAD >/dev/null || skip "$src is not a git checkout"

if [[ -z "${OT_RELEASE_DIR:-}" ]]; then
    "$src/scripts/release.sh"
    rc=$?
    ((rc != 77)) || skip "no Debian 11 build root here (the Debian archive cannot be reached, or not run as root)"
    ((rc == 0)) || fail "scripts/release.sh exited with $rc"
fi
first="${OT_RELEASE_DIR:-$src/dist}"
[[ -s "$first/SHA256SUMS" ]] || fail "no $first/SHA256SUMS"

work="$(mktemp -d /tmp/ot-reproducible.XXXXXX)"
trap 'rm -rf "$work"' EXIT
clone="$work/another/path/clone"

# The same sources: the commit, then what the work tree changes in it
# (tracked edits and deletions, new files that git does not ignore), then the
# fetched typefaces that release.sh takes from .deps/.
git clone -q --no-hardlinks "$src" "$clone" || fail "git clone failed"
git -C "$clone" checkout -q --detach "$(git -C "$src" rev-parse HEAD)" || fail "cannot check out HEAD in the clone"
if ! git -C "$src" diff --quiet HEAD; then
    git -C "$src" diff --binary HEAD | git -C "$clone" apply --binary || fail "cannot carry the uncommitted changes over"
fi
git -C "$src" ls-files -z --others --exclude-standard | tar -C "$src" --null -T - -cf - | tar -C "$clone" -xf - \
    || fail "cannot copy the untracked files"
mkdir -p "$clone/.deps"
cp -a "$src/.deps/fonts" "$clone/.deps/" || fail "no $src/.deps/fonts: run scripts/setup.sh"

start=$SECONDS
OT_RELEASE_BUILD="$work/build" "$clone/scripts/release.sh"
rc=$?
((rc == 0)) || fail "the second build (in $clone) exited with $rc"
echo "second build: $((SECONDS - start)) s"

second="$clone/dist"
echo "first:  $(cat "$first/SHA256SUMS")"
echo "second: $(cat "$second/SHA256SUMS")"
if ! cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
    bytes="$(cmp -l "$first/ot_installer" "$second/ot_installer" 2>/dev/null | wc -l)"
    fail "the two builds differ ($(stat -c %s "$first/ot_installer") and $(stat -c %s "$second/ot_installer") bytes, $bytes bytes differ)"
fi
echo "PASS: two builds from two clones give the same SHA256SUMS"
