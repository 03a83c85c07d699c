# Install engine: fault matrix and the view's install actions, in the shared
# test executable.
target_sources(ot_tests PRIVATE
    tests/EngineTestSupport.h
    tests/InstallEngineTests.cpp
    tests/InstallActionTests.cpp)

# Drives the engine or the view from the command line: runs as another user
# in the tests, and installs for the host checks below.
add_executable(ot_install_tool tests/engine/InstallTool.cpp)
target_link_libraries(ot_install_tool PRIVATE ot_installer_lib)

add_dependencies(ot_tests ot_install_tool)
target_compile_definitions(ot_tests PRIVATE OT_INSTALL_TOOL="$<TARGET_FILE:ot_install_tool>")

# Real hosts load what an install put into a fresh HOME, once through the
# engine and once through the view's buttons.
if(TARGET ot_vst3_host AND TARGET ot_lv2_host)
    foreach(way engine view)
        add_test(NAME install.hosts.${way}
                 COMMAND "${CMAKE_SOURCE_DIR}/tests/engine/install_then_check_hosts.sh"
                         "$<TARGET_FILE:ot_install_tool>" "${CMAKE_SOURCE_DIR}/tests/hosts/check_hosts.sh" ${way})
        set_tests_properties(install.hosts.${way} PROPERTIES
            TIMEOUT 300
            ENVIRONMENT "OT_VST3_HOST=$<TARGET_FILE:ot_vst3_host>;OT_LV2_HOST=$<TARGET_FILE:ot_lv2_host>")
    endforeach()
endif()
