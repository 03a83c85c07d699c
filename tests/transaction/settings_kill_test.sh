#!/usr/bin/env bash
# Kills the start-up's write of the settings file at every occurrence of
# each system call that takes part in it (strace's SIGKILL injection). Right
# after each kill the file is absent or byte for byte the complete one, and
# the folder holds nothing new of ours but it; after the next start the file
# is complete and the folder holds exactly it besides what others put there.
#
# A second pass refuses unnamed files (O_TMPFILE fails with EOPNOTSUPP, as
# on file systems without them), so that the temporary name is used: there a
# kill may leave that name, and the next start must remove it.
#
# The folder also holds what earlier versions left when killed
# ("PluginManagerSettings_temp<hex>.txt"), which a start removes, and files
# of other programs, some named much like ours, which stay.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/strace.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

strace_require

home="$scratch/home"
folder="$home/Music/Orvane Tessik"
file="$folder/PluginManagerSettings.txt"
debris="PluginManagerSettings_temp1a2b3c4d.txt"
# Other programs' files in the shared folder; none may go.
foreign=("Other installer settings.txt" "PluginManagerSettings_tempXYZ.txt" "PluginManagerSettings_temp1a2b.txt.bak"
    ".PluginManagerSettings.txt.new-12345" "PluginManagerSettings_tempdeadbeef.txt" "PluginManagerSettings_temp00.txt")
# Our naming, but another user's file, and a link: neither is ours to remove.
foreign_owned="PluginManagerSettings_tempdeadbeef.txt" foreign_link="PluginManagerSettings_temp00.txt"

settings() { HOME="$home" "$tool" settings >/dev/null 2>&1; }

# The home every run starts from, made once and copied (owner, link and all).
template="$scratch/template"
mkdir -p "$template/Music/Orvane Tessik"
for name in "${foreign[@]}"; do
    [[ "$name" == "$foreign_link" ]] || echo "not ours" > "$template/Music/Orvane Tessik/$name"
done
chown 65534 "$template/Music/Orvane Tessik/$foreign_owned" 2>/dev/null || rm -f "$template/Music/Orvane Tessik/$foreign_owned"
ln -s "Other installer settings.txt" "$template/Music/Orvane Tessik/$foreign_link"
echo "left by a kill" > "$template/Music/Orvane Tessik/$debris"
reset_home()
{
    rm -rf "$home"
    cp -a "$template" "$home"
}

# The folder's names, sorted as by `LC_ALL=C sort`, without the settings
# file, one a line, into `scanned`; the arguments are more names to leave
# out, and --temp leaves out the write's temporary names. Read by the shell
# itself: the sweeps look at the folder after every run. `others` prints it.
scan()
{
    local LC_ALL=C IFS=$'\n' name temp=0 listed=()
    [[ "${1:-}" == --temp ]] && { temp=1; shift; }
    shopt -s nullglob dotglob
    for name in "$folder"/*; do
        name="${name##*/}"
        [[ "$name" == PluginManagerSettings.txt ]] && continue
        ((temp)) && [[ "$name" =~ ^\.PluginManagerSettings\.txt\.new-[A-Za-z0-9]{6}$ ]] && continue
        for skip in "$@"; do [[ "$name" == "$skip" ]] && continue 2; done
        listed+=("$name")
    done
    shopt -u nullglob dotglob
    scanned="${listed[*]}"
}
others() { scan; echo "$scanned"; }
expected="$(
    for name in "${foreign[@]}"; do
        [[ "$name" != "$foreign_owned" || "$(id -u)" == 0 ]] && echo "$name"
    done | LC_ALL=C sort
)"
expected_others() { echo "$expected"; }

# The complete file, as a run without faults writes it.
reset_home
settings || fail "the clean run failed"
[[ -s "$file" ]] || fail "the clean run wrote no settings file"
cp "$file" "$scratch/reference.txt"
[[ "$(others)" == "$(expected_others)" ]] ||
    fail "the clean run left the folder as: $(others | tr '\n' '|'), want the others' files alone"
grep -q "<Plugin_Manager_Settings" "$scratch/reference.txt" || fail "the reference is no settings document"

# Which openat creates the unnamed file: the second pass fails that one.
reset_home
HOME="$home" strace -qq -o "$scratch/open.log" -e trace=openat "$tool" settings >/dev/null 2>&1
tmpfile_at="$(grep -n '^openat(' "$scratch/open.log" | grep O_TMPFILE | head -1 | cut -d: -f1)"
[[ -n "$tmpfile_at" ]] || fail "the write opens no unnamed file (O_TMPFILE)"
tmpfile_at="$(head -n "$tmpfile_at" "$scratch/open.log" | grep -c '^openat(')"

calls=(openat write fsync linkat renameat2 renameat unlinkat close)
runs=0
declare -A seen=()

# Each pass's occurrences, from one traced run that counts every call (the
# same occurrences as a run tracing that call alone): the kills and the
# failures below take theirs from it.
declare -A counted=()
refuse_tmpfile=(-e "inject=openat:error=EOPNOTSUPP:when=$tmpfile_at")
for pass in unnamed named; do
    extra=()
    [[ "$pass" == named ]] && extra=("${refuse_tmpfile[@]}")
    reset_home
    HOME="$home" engine_count_each "$(IFS=,; echo "${calls[*]}")" "${extra[@]}" -- "$tool" settings
    for call in "${calls[@]}"; do counted[$pass.$call]="${engine_counted[$call]}"; done
    if [[ "$pass" == named ]]; then
        grep -q 'O_TMPFILE.*EOPNOTSUPP (Operation not supported) (INJECTED)' "$scratch/count.log" ||
            fail "$pass: the unnamed file was not refused"
        grep -q '"\.PluginManagerSettings\.txt\.new-' "$scratch/count.log" ||
            fail "$pass: the write used no temporary name"
    fi
done

sweep()
{
    local pass="$1" call total n what rc extra=()
    for call in "${calls[@]}"; do
        extra=()
        if [[ "$pass" == named ]]; then
            # One injection per call: the kills at openat stay with the first pass.
            [[ "$call" == openat ]] && continue
            extra=(-e "trace=$call,openat" "${refuse_tmpfile[@]}")
        fi
        total="${counted[$pass.$call]}"
        seen[$pass.$call]="$total"
        for ((n = 1; n <= total; n++)); do
            what="$pass: kill at $call #$n of $total"
            reset_home
            # The group's redirection takes the shell's news of the kill.
            rc=0
            {
                HOME="$home" strace -qq -o /dev/null -e trace="$call" "${extra[@]}" \
                    -e inject="$call:signal=SIGKILL:when=$n" "$tool" settings >/dev/null 2>&1
            } 2>/dev/null || rc=$?
            [[ "$rc" == 137 ]] || fail "$what: the run was not killed (status $rc)"
            runs=$((runs + 1))

            if [[ -e "$file" ]]; then
                cmp -s "$file" "$scratch/reference.txt" || fail "$what: the settings file is incomplete"
            fi
            # Unnamed files leave nothing; the temporary name is ours to clear.
            if [[ "$pass" == named ]]; then scan --temp "$debris"; else scan "$debris"; fi
            [[ "$scanned" == "$expected" ]] || fail "$what: the folder holds $(others | tr '\n' '|')"

            settings || fail "$what: the next start failed"
            cmp -s "$file" "$scratch/reference.txt" || fail "$what: after the next start the file is not complete"
            scan
            [[ "$scanned" == "$expected" ]] ||
                fail "$what: after the next start the folder holds $(others | tr '\n' '|')"
        done
        echo "$pass: $call x$total"
    done
}

sweep unnamed
sweep named

# A failing call at each occurrence (a full disk, an I/O error): the run
# goes on with the default folders, and right after it the file is absent
# or complete and the folder holds nothing new, temporary name or not.
failures=0
fail_sweep()
{
    local pass="$1" call err total n what extra=()
    for call in write fsync linkat renameat2; do
        err=EIO
        [[ "$call" == write ]] && err=ENOSPC
        extra=()
        [[ "$pass" == named ]] && extra=(-e "trace=$call,openat" "${refuse_tmpfile[@]}")
        total="${counted[$pass.$call]}"
        for ((n = 1; n <= total; n++)); do
            what="$pass: $call #$n of $total fails with $err"
            reset_home
            HOME="$home" strace -qq -o /dev/null -e trace="$call" "${extra[@]}" \
                -e inject="$call:error=$err:when=$n" "$tool" settings >/dev/null 2>&1
            failures=$((failures + 1))
            if [[ -e "$file" ]]; then
                cmp -s "$file" "$scratch/reference.txt" || fail "$what: the settings file is incomplete"
            fi
            scan
            [[ "$scanned" == "$expected" ]] || fail "$what: the folder holds $(others | tr '\n' '|')"
        done
    done
}

fail_sweep unnamed
fail_sweep named
((failures >= 6)) || fail "only $failures failing calls were injected"
echo "settings failure sweep: $failures failed calls, none left a partial file or a temporary name"

# The calls that do the write must have been swept, in each way of writing.
for need in unnamed.openat unnamed.write unnamed.fsync unnamed.linkat named.write named.fsync named.renameat2; do
    ((${seen[$need]:-0} > 0)) || fail "no kill at ${need#*.} in the ${need%%.*} pass: the sweep missed the write"
done

echo "settings kill sweep: $runs kills, each left the file absent or complete and nothing of ours behind"
