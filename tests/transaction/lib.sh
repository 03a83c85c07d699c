# Shared by the transaction tests: a scratch HOME, reference trees of the old
# and the new bundles, whole-tree comparison and the leftovers check.
# Expects OT_ENGINE_TOOL (the engine's command-line driver) and
# OT_PRODUCT_ENV (product facts) in the environment.
set -uo pipefail

: "${OT_ENGINE_TOOL:?OT_ENGINE_TOOL names ot_engine_tool}"
# shellcheck source=/dev/null
source "${OT_PRODUCT_ENV:?}"
tool="$OT_ENGINE_TOOL"

# LeakSanitizer cannot work under strace's ptrace; a sanitizer build of the
# tool still checks everything else.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The format table, as the program has it: lower-case name -> extension.
formats=()
declare -A ext=()
while read -r name extension _; do
    formats+=("${name,,}")
    ext[${name,,}]="$extension"
done < <("$tool" formats)
((${#formats[@]})) || { echo "FAIL: no format table from $tool" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

scratch="$(mktemp -d /tmp/ot-tx.XXXXXX)"
tx_undo=()
tx_cleanup()
{
    local i
    for ((i = ${#tx_undo[@]} - 1; i >= 0; i--)); do eval "${tx_undo[i]}" >/dev/null 2>&1 || true; done
    rm -rf "$scratch"
}
trap tx_cleanup EXIT

bundle_name() { echo "$OT_PRODUCT_NAME${ext[$1]}"; }

# The engine's three folder arguments with only one format's folder given.
only()
{
    local f="$1" folder="$2" out=() g
    for g in "${formats[@]}"; do
        if [[ "$g" == "$f" ]]; then out+=("$folder"); else out+=(-); fi
    done
    echo "${out[@]}"
}

# Every entry below a path (itself included) with its kind, mode, size,
# content hash and link target: equal listings mean byte-identical trees.
# A missing path lists as "absent".
tree_sig()
{
    local path="$1"
    [[ -e "$path" || -L "$path" ]] || { echo absent; return; }
    (
        cd "$(dirname "$path")" || exit 1
        local name
        name="$(basename "$path")"
        # A folder's size depends on the file system, so only files show one.
        find "$name" \( -type d -printf '%p d %m\n' \) -o -printf '%p %y %m %s %l\n' | LC_ALL=C sort
        find "$name" -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum
    )
}

# Modification times of the files, kept apart so that a run whose failed
# utimensat was forgiven can still be compared by content.
tree_times() { [[ -e "$1" ]] && find "$1" -type f -printf '%P %T@\n' | LC_ALL=C sort; }

# Staging and trash folders the engine left in a format folder.
leftovers()
{
    find "$1" -mindepth 1 -maxdepth 1 \( -name ".$OT_PRODUCT_NAME*.staging-*" -o -name ".$OT_PRODUCT_NAME*.trash-*" \) \
        -printf '%f\n' 2>/dev/null
}

# An installed bundle unlike anything in the archives.
make_old_bundle()
{
    local f="$1" folder="$2" bundle
    bundle="$folder/$(bundle_name "$f")"
    mkdir -p "$folder"
    if [[ "$f" == clap ]]; then
        head -c 300000 /dev/urandom > "$bundle"
    else
        mkdir -p "$bundle/Contents/x86_64-linux" "$bundle/Contents/Resources"
        head -c 200000 /dev/urandom > "$bundle/Contents/x86_64-linux/old.so"
        echo '{"old": true}' > "$bundle/Contents/Resources/old.json"
    fi
}

# Reference trees, made once: refs/<f>.old and refs/<f>.new hold the
# listing of each format's old and newly installed bundle; the old bundles
# themselves are kept to copy from.
refs="$scratch/refs"
make_refs()
{
    local f
    mkdir -p "$refs"
    for f in "${formats[@]}"; do
        make_old_bundle "$f" "$refs/old/$f"
        tree_sig "$refs/old/$f/$(bundle_name "$f")" > "$refs/$f.old"
        # shellcheck disable=SC2046
        "$tool" engine install $(only "$f" "$refs/new/$f") >/dev/null || fail "reference install of $f failed"
        tree_sig "$refs/new/$f/$(bundle_name "$f")" > "$refs/$f.new"
        tree_times "$refs/new/$f/$(bundle_name "$f")" > "$refs/$f.times"
    done
}

# A format folder holding only the old bundle.
reset_folder()
{
    local f="$1" folder="$2"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp -a "$refs/old/$f/$(bundle_name "$f")" "$folder/"
}

# Which complete bundle the path holds: old, new, absent or "broken".
bundle_state()
{
    local f="$1" path="$2" sig
    sig="$(tree_sig "$path")"
    if [[ "$sig" == absent ]]; then echo absent
    elif [[ "$sig" == "$(cat "$refs/$f.old")" ]]; then echo old
    elif [[ "$sig" == "$(cat "$refs/$f.new")" ]]; then echo new
    else echo broken; fi
}

# The engine once more, without faults; the state it must leave.
rerun_expect()
{
    local f="$1" folder="$2" mode="$3" want="$4" what="$5" state
    # shellcheck disable=SC2046
    "$tool" engine "$mode" $(only "$f" "$folder") >"$scratch/rerun.log" 2>&1 ||
        fail "$what: the next $mode failed: $(cat "$scratch/rerun.log")"
    state="$(bundle_state "$f" "$folder/$(bundle_name "$f")")"
    [[ "$state" == "$want" ]] || fail "$what: after the next $mode the bundle is $state, want $want"
    [[ -z "$(leftovers "$folder")" ]] || fail "$what: staging left after the next $mode: $(leftovers "$folder")"
}

# strace must be there, and must trace and inject here: a missing or broken
# one makes the test a skip, never a pass.
require_strace()
{
    command -v strace >/dev/null || skip "strace is not installed"
    strace -qq -o "$scratch/probe.log" -e trace=openat -e inject=openat:error=ENOENT:when=1 /bin/true >/dev/null 2>&1
    grep -q '(INJECTED)' "$scratch/probe.log" 2>/dev/null ||
        skip "strace cannot trace and inject here: $(head -c 300 "$scratch/probe.log" 2>/dev/null)"
}

# Occurrences of a system call in one run of a command (main thread only,
# as the injection counts them).
#   count_calls <call> [strace options...] -- <command...>
count_calls()
{
    local call="$1" opts=()
    shift
    while [[ "$1" != -- ]]; do opts+=("$1"); shift; done
    shift
    rm -f "$scratch/count.log"
    strace -qq -o "$scratch/count.log" -e trace="$call" "${opts[@]}" "$@" >/dev/null 2>&1
    [[ -f "$scratch/count.log" ]] || fail "strace wrote no trace of $*"
    grep -c "^$call(" "$scratch/count.log" || true
}
