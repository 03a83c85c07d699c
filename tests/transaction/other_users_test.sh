#!/usr/bin/env bash
# The installer run as an ordinary user (setpriv) on a machine where other
# users left things behind, over a VST3 folder bundle:
#   - a sticky (1777) folder of another user in the old bundle, holding a
#     file of theirs:
#     install and uninstall fail before anything changes (the old bundle as
#     it was, nothing of ours left), as that file could not be removed;
#   - sticky folders whose contents the user may remove all the same (the
#     user's own folder with their file in it; their folder with only the
#     user's file): install and uninstall succeed;
#   - a staging folder of our naming that root owns (0700): it blocks
#     nothing; install, uninstall and the start-up recovery succeed, and it
#     stays where it is.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/disk.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/engine.sh"

(($(id -u) == 0)) || skip "making files of other users needs root"
command -v setpriv >/dev/null || skip "setpriv is not installed"

user=40123 other=65534
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups "$@"; }

engine_make_refs
chmod 755 "$scratch"
f=vst3
home="$scratch/user"
folder="$home/${ext[$f]}"
bundle="$folder/$(disk_bundle_name "$f")"
checked=0

fresh()
{
    rm -rf "$home"
    mkdir -p "$home"
    engine_reset_folder "$f" "$folder"
    chown -R "$user:$user" "$home"
}

ours() { find "$folder" -mindepth 1 -maxdepth 1 -name ".$OT_PRODUCT_NAME*" ! -name "$1" -printf '%f\n'; }

# The sticky folder.
for mode in install uninstall; do
    fresh
    shared="$bundle/Contents/shared"
    mkdir "$shared"
    chown "$other:$other" "$shared"
    chmod 1777 "$shared"
    as_other sh -c "echo theirs > '$shared/notes'" || fail "cannot write as user $other"
    before="$(disk_tree_sig "$bundle")"
    # shellcheck disable=SC2046
    as_user "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 &&
        fail "sticky folder, $mode: reported success: $(cat "$scratch/run.log")"
    [[ "$(disk_tree_sig "$bundle")" == "$before" ]] || fail "sticky folder, $mode: the old bundle changed"
    [[ -z "$(ours none)" ]] || fail "sticky folder, $mode: left $(ours none)"
    echo "sticky folder, $mode: failed, old bundle intact: $(tail -1 "$scratch/run.log")"
    checked=$((checked + 1))
done

# Sticky folders the user can empty: the user's own, holding a file of the
# other user (a folder's owner may remove anything in it), and one of the
# other user's holding only the user's file (as may a file's owner). Both
# install and uninstall succeed and leave nothing behind.
for owners in "$user:$other" "$other:$user"; do
    IFS=: read -r folder_owner file_owner <<< "$owners"
    for mode in install uninstall; do
        fresh
        shared="$bundle/Contents/shared"
        mkdir "$shared"
        chown "$folder_owner:$folder_owner" "$shared"
        chmod 1777 "$shared"
        setpriv --reuid="$file_owner" --regid="$file_owner" --clear-groups sh -c "echo theirs > '$shared/notes'" ||
            fail "cannot write as user $file_owner"
        # shellcheck disable=SC2046
        as_user "$tool" engine "$mode" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 ||
            fail "sticky folder of $folder_owner with a file of $file_owner, $mode: failed: $(cat "$scratch/run.log")"
        want=new
        [[ "$mode" == uninstall ]] && want=absent
        state="$(engine_bundle_state "$f" "$bundle")"
        [[ "$state" == "$want" ]] || fail "sticky folder of $folder_owner, $mode: the bundle is $state, want $want"
        [[ -z "$(ours none)" ]] || fail "sticky folder of $folder_owner, $mode: left $(ours none)"
        echo "sticky folder of $folder_owner with a file of $file_owner, $mode: succeeded, bundle $state"
        checked=$((checked + 1))
    done
done

# Root's staging folder.
fresh
foreign=".$(disk_bundle_name "$f").staging-R00tXy"
mkdir -m 0700 "$folder/$foreign"
mkdir -p "$folder/$foreign/new"
foreign_sig="$(disk_tree_sig "$folder/$foreign")"
for run in install uninstall install recover; do
    # shellcheck disable=SC2046
    as_user "$tool" engine "$run" $(engine_only "$f" "$folder") >"$scratch/run.log" 2>&1 ||
        fail "root's staging folder: $run failed: $(cat "$scratch/run.log")"
    want=new
    [[ "$run" == uninstall ]] && want=absent
    [[ "$run" == recover ]] && want=new
    state="$(engine_bundle_state "$f" "$bundle")"
    [[ "$state" == "$want" ]] || fail "root's staging folder: after $run the bundle is $state, want $want"
    [[ -z "$(ours "$foreign")" ]] || fail "root's staging folder: $run left $(ours "$foreign")"
    [[ "$(disk_tree_sig "$folder/$foreign")" == "$foreign_sig" ]] || fail "root's staging folder changed"
    echo "root's staging folder: $run succeeded, bundle $state"
    checked=$((checked + 1))
done

((checked == 10)) || fail "checked $checked cases, want 10"
echo "other users: $checked cases"
