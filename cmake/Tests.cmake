# The test families, one file each; every test carries its family's label
# (ctest -L core runs the core suite, which needs no display). Shell tests
# read the product facts from the file named by OT_PRODUCT_ENV.
enable_testing()
find_package(GTest REQUIRED)

# The suite runs in parallel (test.sh: ctest -j, one job per core). Every
# GUI test works on an X server of its own (tests/lib/gui.sh), so a display
# is never a reason to run alone. What tests really share takes a named
# lock (LOCKS): orca (`orca --replace` kills every orca of the user), loop
# (loop-mounted images), build (the machine's build lock and a second build
# tree). SERIAL is for tests that use the whole machine themselves.
# ot_add_test(<name> LABEL <family> [TIMEOUT s] [SERIAL] [LOCKS lock...] [ENVIRONMENT v=x ...] COMMAND ...)
function(ot_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SERIAL" "LABEL;TIMEOUT;WORKING_DIRECTORY" "LOCKS;ENVIRONMENT;COMMAND")
    if(NOT arg_WORKING_DIRECTORY)
        set(arg_WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
    endif()
    add_test(NAME ${name} COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS ${arg_LABEL}
        TIMEOUT ${arg_TIMEOUT}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "OT_PRODUCT_ENV=${OT_PRODUCT_ENV};${arg_ENVIRONMENT}")
    if(arg_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(arg_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${arg_LOCKS}")
    endif()
endfunction()

# The command-line driver of the engine and the view that scripts share
# (installs, the format table, the view's layout).
add_executable(ot_install_tool tests/common/InstallTool.cpp tests/common/EngineCommands.h tests/common/ViewDriver.h)
target_link_libraries(ot_install_tool PRIVATE ot_installer_lib)

# The engine's commands alone, on the core library: what the display-free
# tests drive.
add_executable(ot_engine_tool tests/common/EngineTool.cpp tests/common/EngineCommands.h)
target_include_directories(ot_engine_tool PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(ot_engine_tool PRIVATE ot_core ot_resources)

include(cmake/tests/Tree.cmake)      # the source tree's layers, read from the sources
include(cmake/tests/Core.cmake)      # settings file, zip checks, install transaction: no display
include(cmake/tests/Transaction.cmake) # the transaction under kills, faults, power cuts, mounts, two instances
include(cmake/tests/View.cmake)      # the view and panels in-process, on a real X display
include(cmake/tests/Window.cmake)    # the real executable's window under Xvfb, with and without a WM
if(NOT OT_PREBUILT_ARCHIVE_DIR)      # the sanitizer build takes the archives ready-made
    include(cmake/tests/Payload.cmake)   # archive encoding, reproducibility, module description
    include(cmake/tests/Hosts.cmake)     # real plug-in hosts load what the archives and installs hold
endif()
include(cmake/tests/E2E.cmake)       # the whole flow through the window
include(cmake/tests/Sweep.cmake)     # hostile settings files against the real executable
if(NOT OT_PREBUILT_ARCHIVE_DIR)
    include(cmake/tests/Release.cmake)   # the release's load-time needs and the plug-ins' exports
endif()
include(cmake/tests/Costs.cmake)     # the longest tests start first
