# Real plug-in hosts load what the archives hold and what an install put on
# disk: lilv for LV2, qtractor's scanner for CLAP, JUCE's hosting for VST3.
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

# Bare hosts: dlopen and each format's C ABI, no framework and no lilv, so
# that they also build with an old system's compiler (see tests/release/).
set(ot_vst3_sdk "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
add_executable(ot_vst3_bare_host tests/hosts/bare/vst3_bare_host.cpp "${ot_vst3_sdk}/pluginterfaces/base/funknown.cpp")
target_include_directories(ot_vst3_bare_host SYSTEM PRIVATE "${ot_vst3_sdk}")
target_link_libraries(ot_vst3_bare_host PRIVATE ${CMAKE_DL_LIBS})
add_executable(ot_clap_bare_host tests/hosts/bare/clap_bare_host.c)
target_link_libraries(ot_clap_bare_host PRIVATE ${CMAKE_DL_LIBS} m)
add_executable(ot_lv2_bare_host tests/hosts/bare/lv2_bare_host.c)
target_link_libraries(ot_lv2_bare_host PRIVATE ${CMAKE_DL_LIBS} m)
foreach(format vst3 clap lv2)
    set_target_properties(ot_${format}_bare_host PROPERTIES
        C_STANDARD 11
        CXX_STANDARD 17
        OUTPUT_NAME ${format}_bare_host
        RUNTIME_OUTPUT_DIRECTORY "${ot_hosts_dir}")
endforeach()

set(ot_hosts "${CMAKE_SOURCE_DIR}/tests/hosts")
set(ot_host_env "OT_VST3_HOST=$<TARGET_FILE:ot_vst3_host>" "OT_LV2_HOST=$<TARGET_FILE:ot_lv2_host>"
    "OT_BARE_HOST_DIR=${ot_hosts_dir}")

# The archives unpacked by Info-ZIP, as a user would.
# The hosts and the view, each on an X server of its own.
set(ot_own_display "${CMAKE_SOURCE_DIR}/tests/lib/own_display.sh")
ot_add_test(payload.hosts LABEL hosts ENVIRONMENT ${ot_host_env}
    COMMAND "${ot_own_display}" "${CMAKE_SOURCE_DIR}/tests/payload/hosts_test.sh" "${OT_PAYLOAD_ARCHIVE_DIR}" "${ot_hosts}/check_hosts.sh")

# Installed into a fresh HOME, once through the engine and once through the
# view's buttons.
foreach(way engine view)
    ot_add_test(install.hosts.${way} LABEL hosts ENVIRONMENT ${ot_host_env}
        COMMAND "${ot_own_display}" "${ot_hosts}/install_then_check_hosts.sh"
                "$<TARGET_FILE:ot_install_tool>" "${ot_hosts}/check_hosts.sh" ${way})
endforeach()

