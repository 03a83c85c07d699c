# ---- Debian roots: the release on older and newer systems ----------------
# Minimal Debian roots made by scripts/debian_root.sh (cached outside the
# tree). Both tests take the release from OT_RELEASE_DIR (installer) and
# OT_RELEASE_ARCHIVES (its three archives) and skip when it or the Debian
# archive is missing.
ot_add_test(release.load_debian11 LABEL release TIMEOUT 1800 SERIAL
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/load_debian11_test.sh" "${CMAKE_SOURCE_DIR}")
ot_add_test(release.matrix LABEL release TIMEOUT 2400 SERIAL
    ENVIRONMENT "OT_INSTALL_TOOL=$<TARGET_FILE:ot_install_tool>"
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/matrix_test.sh" "${CMAKE_SOURCE_DIR}")
# ---- end of the Debian roots block ----------------------------------------
