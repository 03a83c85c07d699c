# The release (scripts/release.sh, built in a Debian 11 root), each test
# skipping when the Debian archive cannot be reached.
#
# What the installer and its plug-ins need at load time, and what the
# plug-ins export. The test builds dist/ itself unless OT_RELEASE_DIR names a
# ready one (CI makes it once before the suite); it runs first.
ot_add_test(release.symbols LABEL release TIMEOUT 3600 LOCKS build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/symbols_test.sh" "${CMAKE_SOURCE_DIR}")
# The hardening of cmake/Hardening.cmake, read from the same binaries.
ot_add_test(release.hardening LABEL release TIMEOUT 3600 LOCKS build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/hardening_test.sh" "${CMAKE_SOURCE_DIR}")
# The release built a second time, from a second clone at another path, must
# give the same SHA256SUMS.
ot_add_test(release.reproducible LABEL release TIMEOUT 3600 LOCKS build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/reproducible_test.sh" "${CMAKE_SOURCE_DIR}")

# In minimal Debian roots made by scripts/debian_root.sh (cached outside the
# tree): the release installer on Debian 11, 12 and 13, and its plug-ins
# loaded on Debian 11. Both take the release from OT_RELEASE_DIR (installer)
# and OT_RELEASE_ARCHIVES (its three archives) and skip when it is missing.
ot_add_test(release.load_debian11 LABEL release TIMEOUT 1800 LOCKS build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/load_debian11_test.sh" "${CMAKE_SOURCE_DIR}")
ot_add_test(release.matrix LABEL release TIMEOUT 2400 LOCKS build
    ENVIRONMENT "OT_INSTALL_TOOL=$<TARGET_FILE:ot_install_tool>"
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/matrix_test.sh" "${CMAKE_SOURCE_DIR}")
