# shellcheck shell=bash
# The release as a test finds it: the installer and the archives it carries.
#
# Sourcing it defines the release_ functions; nothing runs.
[[ -n "${OT_LIB_RELEASE:-}" ]] && return 0
OT_LIB_RELEASE=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Where the release installer is, and the archives it carries:
#   OT_RELEASE_DIR       folder of the release (default <repo>/dist)
#   OT_RELEASE_ARCHIVES  folder with its vst3.zip clap.zip lv2.zip (default:
#                        carved out of the installer, where they are stored
#                        byte for byte)

# release_locate <repo>: sets RELEASE_EXE; without a release, skips (77).
release_locate()
{
    local dir="${OT_RELEASE_DIR:-$1/dist}"
    RELEASE_EXE="$dir/ot_installer"
    if [[ ! -x "$RELEASE_EXE" ]]; then
        skip "no release installer at $RELEASE_EXE (scripts/release.sh makes it)"
    fi
    if [[ -f "$dir/SHA256SUMS" ]] && ! (cd "$dir" && sha256sum --quiet -c SHA256SUMS); then
        fail "$dir does not match its SHA256SUMS"
    fi
    RELEASE_EXE="$(realpath "$RELEASE_EXE")"
}

# release_archives <repo> <work-folder>: prints the folder that holds the
# release's three archives.
release_archives()
{
    local a
    if [[ -n "${OT_RELEASE_ARCHIVES:-}" ]]; then
        for a in vst3 clap lv2; do
            [[ -s "$OT_RELEASE_ARCHIVES/$a.zip" ]] || fail "no $OT_RELEASE_ARCHIVES/$a.zip"
        done
        echo "$OT_RELEASE_ARCHIVES"
        return 0
    fi
    command -v python3 >/dev/null || skip "python3 is not installed"
    mkdir -p "$2/archives"
    python3 "$1/tests/release/carve_archives.py" "$RELEASE_EXE" "$2/archives" >&2 || return 1
    echo "$2/archives"
}
