# The payload archives: their encoding, their reproducibility, the truth of
# the VST3 module description, and real hosts loading what they unpack to.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

set(ot_hosts_dir "${CMAKE_BINARY_DIR}/tests/hosts")

# A lilv host that instantiates an LV2 plug-in and runs one block.
add_executable(ot_lv2_host tests/hosts/lv2_host.c)
target_link_libraries(ot_lv2_host PRIVATE PkgConfig::LILV m)
set_target_properties(ot_lv2_host PROPERTIES
    C_STANDARD 11
    OUTPUT_NAME lv2_host
    RUNTIME_OUTPUT_DIRECTORY "${ot_hosts_dir}")

# JUCE's VST3 hosting: scans a bundle, creates the plug-in, runs one block.
# Its own JUCE build, since the hosting code needs other modules and flags
# than the installer's.
add_executable(ot_vst3_host tests/hosts/Vst3Host.cpp)
target_link_libraries(ot_vst3_host
    PRIVATE
        juce::juce_audio_processors
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_compile_definitions(ot_vst3_host
    PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1)
set_target_properties(ot_vst3_host PROPERTIES
    OUTPUT_NAME vst3_host
    RUNTIME_OUTPUT_DIRECTORY "${ot_hosts_dir}")

set(ot_payload_tests "${CMAKE_SOURCE_DIR}/tests/payload")
set(ot_payload_bundles "${CMAKE_BINARY_DIR}/payload/bundles")

foreach(kind vst3 clap lv2)
    add_test(NAME payload.archive.${kind}
        COMMAND "${ot_payload_tests}/archive_layout_test.sh" "${OT_PAYLOAD_ARCHIVE_DIR}/${kind}.zip" ${kind})
endforeach()

add_test(NAME payload.reproducible
    COMMAND "${ot_payload_tests}/reproducible_test.sh"
            "${CMAKE_SOURCE_DIR}/payload/pack_archives.sh"
            "${OT_PAYLOAD_ARCHIVE_DIR}"
            "${ot_payload_bundles}/VST3/Pellum.vst3"
            "$<TARGET_FILE:pellum_clap>"
            "${ot_payload_bundles}/LV2/Pellum.lv2")
set_tests_properties(payload.reproducible PROPERTIES ENVIRONMENT "SOURCE_DATE_EPOCH=${OT_PAYLOAD_EPOCH}")

add_test(NAME payload.moduleinfo
    COMMAND "${ot_payload_tests}/moduleinfo_test.sh" "$<TARGET_FILE:pellum_vst3_moduleinfo>" "${OT_PAYLOAD_ARCHIVE_DIR}/vst3.zip")

add_test(NAME payload.hosts
    COMMAND "${ot_payload_tests}/hosts_test.sh" "${OT_PAYLOAD_ARCHIVE_DIR}" "${CMAKE_SOURCE_DIR}/tests/hosts/check_hosts.sh")
set_tests_properties(payload.hosts PROPERTIES
    ENVIRONMENT "OT_VST3_HOST=$<TARGET_FILE:ot_vst3_host>;OT_LV2_HOST=$<TARGET_FILE:ot_lv2_host>"
    TIMEOUT 300)

set_tests_properties(payload.archive.vst3 payload.archive.clap payload.archive.lv2
                     payload.reproducible payload.moduleinfo payload.hosts
    PROPERTIES LABELS payload)
