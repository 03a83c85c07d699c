#!/usr/bin/env bash
# debian_root.sh SUITE [PACKAGE...]
#
# Prints the absolute path of a minimal Debian root of SUITE (bullseye,
# bookworm, trixie...), made once with debootstrap from the archive this
# machine's apt uses, and kept in ${OT_ROOT_CACHE:-/var/cache/ot-roots}.
# With packages, prints a cached copy of that root with them installed
# (one copy per suite and set of packages), so the plain root stays plain.
#
# Each root is made in a temporary folder and renamed into place only when
# complete, under a lock, so concurrent callers wait and never see half a root.
#
# Exit codes: 0 and the path on stdout; 77 when the archive cannot be reached
# or does not serve SUITE (tests skip on it); 1 on any other failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
skip=77

die() { echo "debian_root: $*" >&2; exit 1; }
unreachable() { echo "debian_root: $*" >&2; exit "$skip"; }

(($# >= 1)) || die "usage: debian_root.sh SUITE [PACKAGE...]"
suite="$1"
shift
[[ "$suite" =~ ^[a-z][a-z0-9-]*$ ]] || die "bad suite name: $suite"
[[ $(id -u) -eq 0 ]] || unreachable "making a root needs root (mount, chroot)"

cache="${OT_ROOT_CACHE:-/var/cache/ot-roots}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd -P)"

# The archive apt is configured with: the first non-security URI of a
# deb822 .sources file, else of a one-line sources.list entry.
archive_uri()
{
    local f uri
    shopt -s nullglob
    for f in /etc/apt/sources.list.d/*.sources; do
        uri="$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" \
            | grep -v -- '-security' | grep -E '^(https?|file):' | head -n1 || true)"
        if [[ -n "$uri" ]]; then echo "${uri%/}"; return; fi
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        uri="$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' "$f" \
            | grep -v -- '-security' | grep -E '^(https?|file):' | head -n1 || true)"
        if [[ -n "$uri" ]]; then echo "${uri%/}"; return; fi
    done
}

# Runs a command in a root in a private mount namespace (see in_root.sh).
in_root() { "$here/scripts/in_root.sh" "$@"; }

# Removes a temporary root, unmounting anything debootstrap left mounted in it
# first, so a bound /dev or /proc is never deleted through.
remove_tree()
{
    local dir="$1" m
    [[ -d "$dir" ]] || return 0
    while read -r m; do
        umount -l "$m" 2>/dev/null || true
    done < <(findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0, d) == 1' | sort -r)
    if findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0, d) == 1' | grep -q .; then
        echo "debian_root: $dir still has mounts; left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

tmp=""
cleanup() { [[ -z "$tmp" ]] || remove_tree "$tmp" || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM

make_base()
{
    local target="$cache/$suite"
    [[ -f "$target/.ot-root-complete" ]] && return 0

    command -v debootstrap >/dev/null 2>&1 || {
        echo "debian_root: installing debootstrap" >&2
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
            --no-install-recommends debootstrap >&2 || die "cannot install debootstrap"
    }

    local uri
    uri="$(archive_uri)"
    [[ -n "$uri" ]] || unreachable "no Debian archive configured in /etc/apt"
    if ! curl -sSfL --max-time 30 -o /dev/null "$uri/dists/$suite/Release" 2>/dev/null; then
        unreachable "the configured archive cannot be reached or does not serve $suite"
    fi

    echo "debian_root: making the $suite root (once)" >&2
    tmp="$(mktemp -d "$cache/.tmp-$suite.XXXXXX")"
    local log="$tmp.log"
    if ! debootstrap --variant=minbase "$suite" "$tmp" "$uri" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        if grep -qiE 'Failed getting release file|Temporary failure|Could not resolve|Connection (refused|timed out)' "$log"; then
            rm -f "$log"
            unreachable "debootstrap could not reach the archive"
        fi
        rm -f "$log"
        die "debootstrap $suite failed"
    fi
    rm -f "$log"
    remove_tree_mounts_only "$tmp"
    chmod 755 "$tmp"
    date -u +%FT%TZ >"$tmp/.ot-root-complete"
    rm -rf --one-file-system "$target"
    mv -T "$tmp" "$target"
    tmp=""
}

# Unmounts whatever is left mounted under a finished root.
remove_tree_mounts_only()
{
    local m
    while read -r m; do
        umount -l "$m" 2>/dev/null || true
    done < <(findmnt -rn -o TARGET | awk -v d="$1/" 'index($0, d) == 1' | sort -r)
}

make_with_packages()
{
    local base="$cache/$suite" sorted key target
    sorted="$(printf '%s\n' "$@" | sort -u | tr '\n' ' ')"
    sorted="${sorted% }"
    key="$(printf '%s' "$sorted" | sha256sum | cut -c1-12)"
    target="$cache/$suite-$key"
    if [[ -f "$target/.ot-root-complete" ]]; then
        echo "$target"
        return 0
    fi

    echo "debian_root: making $suite with: $sorted (once)" >&2
    tmp="$(mktemp -d "$cache/.tmp-$suite-$key.XXXXXX")"
    cp -a "$base/." "$tmp/"
    rm -f "$tmp/.ot-root-complete"
    cp -L /etc/resolv.conf "$tmp/etc/resolv.conf" 2>/dev/null || true
    local log="$tmp.log"
    # shellcheck disable=SC2086
    if ! in_root "$tmp" env DEBIAN_FRONTEND=noninteractive sh -c \
        "apt-get update -qq && apt-get install -y -qq --no-install-recommends $sorted && apt-get clean" \
        >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        if grep -qiE 'Failed to fetch|Temporary failure|Could not resolve|Unable to connect' "$log"; then
            rm -f "$log"
            unreachable "the archive could not be reached to add packages"
        fi
        rm -f "$log"
        die "installing $sorted in $suite failed"
    fi
    rm -f "$log"
    echo "$sorted" >"$tmp/.ot-root-packages"
    chmod 755 "$tmp"
    date -u +%FT%TZ >"$tmp/.ot-root-complete"
    rm -rf --one-file-system "$target"
    mv -T "$tmp" "$target"
    tmp=""
    echo "$target"
}

for p in "$@"; do
    [[ "$p" =~ ^[a-z0-9][a-z0-9+.:-]*$ ]] || die "bad package name: $p"
done

# A finished root is renamed into place whole: no lock needed to find it.
if [[ $# -eq 0 && -f "$cache/$suite/.ot-root-complete" ]]; then
    echo "$cache/$suite"
    exit 0
fi

# One maker per suite at a time; the others wait, then find it made.
exec 9>"$cache/.lock-$suite"
flock 9
make_base
if (($#)); then
    make_with_packages "$@"
else
    echo "$cache/$suite"
fi
