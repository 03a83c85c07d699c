# The release (scripts/release.sh, built in a Debian 11 root): what the
# installer and its plug-ins need at load time, and what the plug-ins export.
# The test builds dist/ itself unless OT_RELEASE_DIR names a ready one (CI
# makes it once before the suite); without the Debian archive it skips.
ot_add_test(release.symbols LABEL release TIMEOUT 3600 SERIAL
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/symbols_test.sh" "${CMAKE_SOURCE_DIR}")
