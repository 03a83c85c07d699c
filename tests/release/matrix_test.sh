#!/usr/bin/env bash
# The release installer on Debian 11, 12 and 13 (when the archive serves
# it): in a minimal root of each with only the X11 client libraries added,
# the installer runs on this machine's X server; SELECT ALL and INSTALL are
# clicked, the result card must be green and the rows blue, and each bundle
# must equal what unzip makes of the release's archive, byte for byte.
# Usage: matrix_test.sh <repo>
# Environment:
#   OT_RELEASE_DIR, OT_RELEASE_ARCHIVES  the release (see tests/lib/release.sh)
#   OT_MATRIX_SUITES      suites to run (default: bullseye bookworm trixie)
#   OT_MATRIX_PACKAGES    packages to add besides the X11 ones (a dev build
#                         needs its shared libraries; the release needs none)
#   OT_PRODUCT_ENV, OT_INSTALL_TOOL  as for the other window tests
# Skips (77) without a release or when the Debian archive cannot be reached.
repo="$1"
source "$repo/tests/lib/gui.sh"
source "$repo/tests/lib/release.sh"
source "$repo/tests/lib/e2e.sh"
release_locate "$repo"
command -v unzip >/dev/null || skip "unzip is not installed"

x11=(libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1)
read -r -a extra <<<"${OT_MATRIX_PACKAGES:-}"
read -r -a suites <<<"${OT_MATRIX_SUITES:-bullseye bookworm trixie}"
release_exe="$RELEASE_EXE"

# The release's archives, carved out of it once for every suite.
carved="$(mktemp -d /tmp/ot-matrix-ref.XXXXXX)"
undo+=("rm -rf '$carved'")
archives="$(release_archives "$repo" "$carved")" || fail "no archives of the release"

passed=()
for suite in "${suites[@]}"; do
    status=0
    root="$("$repo/scripts/debian_root.sh" "$suite" "${x11[@]}" "${extra[@]}")" || status=$?
    if ((status == 77)); then
        # The next release may not be served yet; the others must be.
        [[ "$suite" == trixie ]] || skip "no $suite root: the archive cannot be reached"
        echo "$suite: not served by the archive, left out"
        continue
    fi
    ((status == 0)) || fail "the $suite root could not be made"
    started=$SECONDS

    # What the loader of this system makes of the installer, said plainly
    # rather than as a window that never comes.
    needs="$("$repo/scripts/in_root.sh" -b "$(dirname "$release_exe")" "$root" ldd "$release_exe" 2>&1 || true)"
    ! grep -q "not found" <<<"$needs" || fail "$suite: the installer cannot load here:"$'\n'"$(grep "not found" <<<"$needs")"

    # The installer runs chrooted, with its HOME and its folder bound in; the
    # wrapper execs down to it, so its pid is the window's.
    e2e_home
    EXE="$GUI_HOME.run"
    printf '#!/bin/sh\nexec "%s" -b "$HOME" -b "%s" "%s" "%s"\n' \
        "$repo/scripts/in_root.sh" "$(dirname "$release_exe")" "$root" "$release_exe" >"$EXE"
    chmod +x "$EXE"
    undo+=("rm -f '$EXE'")

    win="$(e2e_launch "$EXE")"
    pid="$(gui_last_pid)"
    [[ "$(readlink "/proc/$pid/root")" == "$root" ]] || fail "$suite: the installer does not run in the root"
    e2e_expect_rows "$win" grey VST3 CLAP LV2
    e2e_press "$win" SELECT_ALL
    e2e_rest "$win"
    card="$(e2e_run_install "$win")"
    [[ "$card" == green ]] || fail "$suite: install of all three: $card card, want green"
    e2e_expect_rows "$win" blue VST3 CLAP LV2

    compared=0
    for fmt in VST3 CLAP LV2; do
        files="$(e2e_bundle_matches_archive "$fmt" "$archives")" || fail "$suite: see above"
        compared=$((compared + files))
    done

    kill "$pid" 2>/dev/null || true
    gui_wait_exit "$pid" >/dev/null || fail "$suite: the installer did not end"
    rm -rf "$GUI_HOME"
    echo "$suite: installed through the window, green card, $compared files equal to the archives ($((SECONDS - started)) s)"
    passed+=("$suite")
done

((${#passed[@]} >= 2)) || fail "only ${#passed[@]} suite(s) checked: ${passed[*]}"
echo "matrix: ${passed[*]}"
