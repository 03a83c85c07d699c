# shellcheck shell=bash
# The disk as the tests read it back: the format table, the product's
# bundles, listings that compare whole trees, our leftovers, old bundles.
#
# Sourcing it defines the disk_ functions and the empty format table;
# nothing runs.
[[ -n "${OT_LIB_DISK:-}" ]] && return 0
OT_LIB_DISK=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The format table, as the program has it (`<tool> formats`): `formats` lists
# the lower-case names; ext[<lower>] is the extension with its dot;
# folder_of, ext_of (no dot) and bundle_of are keyed by the display name.
formats=()
declare -gA ext=() folder_of=() ext_of=() bundle_of=()
# shellcheck disable=SC2034 # the table is for the scripts
disk_read_formats()
{
    local tool="$1" name extension folder bundle
    while read -r name extension folder bundle; do
        formats+=("${name,,}")
        ext[${name,,}]="$extension"
        folder_of[$name]="$folder"
        ext_of[$name]="${extension#.}"
        bundle_of[$name]="$bundle"
    done < <("$tool" formats)
    ((${#formats[@]} == 3)) || fail "'$tool formats' lists ${#formats[@]} formats, want 3"
}

# The product's bundle of a format, named in either case.
disk_bundle_name() { echo "$OT_PRODUCT_NAME${ext[${1,,}]}"; }

# Every entry below a path (itself included) with its kind, mode, size,
# content hash and link target: equal listings mean byte-identical trees.
# A missing path lists as "absent". Few processes: the sweeps take one after
# every run.
disk_tree_sig()
{
    local path="$1" dir name
    [[ -e "$path" || -L "$path" ]] || { echo absent; return; }
    while [[ "$path" == ?*/ ]]; do path="${path%/}"; done
    name="${path##*/}" dir=.
    [[ "$path" == */* ]] && dir="${path%/*}"
    [[ -n "$dir" ]] || dir=/
    # A folder's size depends on the file system, so only files show one.
    # find flushes its own lines before each hash run, so no line is split.
    {
        cd "$dir" || exit 1
        exec find "$name" \( -type d -printf '%p d %m\n' \) -o \( -type f -printf '%p %y %m %s %l\n' -exec sha256sum {} + \) \
            -o -printf '%p %y %m %s %l\n'
    } | LC_ALL=C sort
}

# Hidden entries of ours that a step left in a folder: staging, trash, or
# anything else named after the product.
disk_leftovers() { find "$1" -mindepth 1 -maxdepth 1 -name ".$OT_PRODUCT_NAME*" -printf '%f\n' 2>/dev/null; }

# True when none of the folders holds a leftover of ours (the same names as
# disk_leftovers, matched by the shell itself). A step moves what it leaves
# into the trash, which the window empties after the card: wait with
# `common_until 10 disk_none_left <folder>...`.
disk_none_left()
{
    local f left=() had=0
    shopt -q nullglob && had=1
    shopt -s nullglob
    for f in "$@"; do
        left=("$f"/."$OT_PRODUCT_NAME"*)
        ((${#left[@]} == 0)) || break
    done
    ((had)) || shopt -u nullglob
    ((${#left[@]} == 0))
}

# An old bundle of a format in a folder: a few files of random bytes in the
# bundle's usual shape, so that any change to it shows in disk_tree_sig.
#   disk_make_old_bundle <folder> <format> [KiB]
disk_make_old_bundle()
{
    local folder="$1" fmt="${2^^}" kib="${3:-256}" bundle
    bundle="$folder/$(disk_bundle_name "$fmt")"
    mkdir -p "$folder"
    case "$fmt" in
        VST3)
            mkdir -p "$bundle/Contents/x86_64-linux" "$bundle/Contents/Resources"
            head -c $((kib * 1024)) /dev/urandom > "$bundle/Contents/x86_64-linux/$OT_PRODUCT_NAME.so"
            echo "{\"Name\": \"$OT_PRODUCT_NAME\", \"Version\": \"3.0.13\"}" > "$bundle/Contents/Resources/moduleinfo.json"
            ;;
        CLAP)
            head -c $((kib * 1024)) /dev/urandom > "$bundle"
            ;;
        LV2)
            mkdir -p "$bundle"
            head -c $((kib * 1024)) /dev/urandom > "$bundle/lib$OT_PRODUCT_NAME.so"
            echo '# 3.0.13' > "$bundle/manifest.ttl"
            ;;
        *) fail "disk_make_old_bundle: no format $fmt" ;;
    esac
}
