# The payload archives: their encoding, their reproducibility and the truth
# of the VST3 module description.
set(ot_payload_tests "${CMAKE_SOURCE_DIR}/tests/payload")
set(ot_payload_bundles "${CMAKE_BINARY_DIR}/payload/bundles")

foreach(kind vst3 clap lv2)
    ot_add_test(payload.archive.${kind} LABEL payload
        COMMAND "${ot_payload_tests}/archive_layout_test.sh" "${OT_PAYLOAD_ARCHIVE_DIR}/${kind}.zip" ${kind})
endforeach()

ot_add_test(payload.reproducible LABEL payload
    ENVIRONMENT "SOURCE_DATE_EPOCH=${OT_PAYLOAD_EPOCH}"
    COMMAND "${ot_payload_tests}/reproducible_test.sh"
            "${CMAKE_SOURCE_DIR}/payload/pack_archives.sh"
            "${OT_PAYLOAD_ARCHIVE_DIR}"
            "${ot_payload_bundles}/VST3/Pellum.vst3"
            "$<TARGET_FILE:pellum_clap>"
            "${ot_payload_bundles}/LV2/Pellum.lv2")

# The development build's installer and plug-ins carry the same hardening as
# the release (cmake/Hardening.cmake).
ot_add_test(payload.hardening LABEL payload
    COMMAND "${CMAKE_SOURCE_DIR}/tests/release/hardening_test.sh" "${CMAKE_SOURCE_DIR}"
            "$<TARGET_FILE:ot_installer>" "$<TARGET_FILE:pellum_VST3>" "$<TARGET_FILE:pellum_LV2>" "$<TARGET_FILE:pellum_clap>")

ot_add_test(payload.moduleinfo LABEL payload
    COMMAND "${ot_payload_tests}/moduleinfo_test.sh" "$<TARGET_FILE:pellum_vst3_moduleinfo>" "${OT_PAYLOAD_ARCHIVE_DIR}/vst3.zip")

# The installer built around archives of a full product's shape and size
# (e2e.scale_build, in E2E.cmake) installs them through its window, byte for
# byte.
ot_add_test(payload.scale LABEL payload TIMEOUT 300 ENVIRONMENT "OT_INSTALL_TOOL=$<TARGET_FILE:ot_install_tool>"
    COMMAND "${ot_payload_tests}/scale_test.sh" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/scale")
set_tests_properties(payload.scale PROPERTIES FIXTURES_REQUIRED ot_scale_installer)
