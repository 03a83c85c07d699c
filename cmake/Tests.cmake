enable_testing()
find_package(GTest REQUIRED)
find_package(X11 REQUIRED)

# In-process suites: real JUCE components, a real X display and a fresh
# temporary HOME per test. Other suites add their sources below.
add_executable(ot_tests
    tests/TestMain.cpp
    tests/TempHome.h
    tests/OnScreen.h
    tests/SettingsTests.cpp
    tests/StartupTests.cpp
    tests/ViewTests.cpp
    tests/PanelTests.cpp
    tests/SquareViewTests.cpp)

target_link_libraries(ot_tests PRIVATE ot_installer_lib GTest::gtest X11::X11)
gtest_discover_tests(ot_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The real executable under Xvfb: its window with and without a window
# manager, and its pixels idle, hovered and pressed.
foreach(wm none openbox)
    add_test(NAME window.${wm} COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/window_test.sh" "$<TARGET_FILE:ot_installer>" ${wm})
endforeach()
add_test(NAME window.look COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/look_test.sh" "$<TARGET_FILE:ot_installer>")
set_tests_properties(window.none window.openbox window.look PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# No display to open: one line on stderr, status 1, nothing written. Link
# clicks with a failing opener: no zombie children, nothing changes.
add_test(NAME window.no_display COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/no_display_test.sh" "$<TARGET_FILE:ot_installer>")
add_test(NAME window.links COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/links_test.sh" "$<TARGET_FILE:ot_installer>")
set_tests_properties(window.no_display PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
set_tests_properties(window.links PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
# Under openbox: the hints as the window manager reads them, maximise and
# restore through the frame's own buttons, and an install while maximised.
add_test(NAME window.maximise COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/maximise_test.sh" "$<TARGET_FILE:ot_installer>")
set_tests_properties(window.maximise PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
set_tests_properties(window.none window.openbox window.look window.no_display window.links window.maximise
    PROPERTIES LABELS window)

# The sanitizer build takes the archives ready-made and checks no plug-in.
if(NOT OT_PREBUILT_ARCHIVE_DIR)
    include(cmake/PayloadTests.cmake)   # archive encoding, reproducibility, real plug-in hosts
endif()
include(cmake/EngineTests.cmake)        # install engine fault matrix, install run through the view
include(cmake/E2ETests.cmake OPTIONAL)
include(cmake/Bench.cmake)              # install benchmark (prints figures; not a test)
include(cmake/BenchStartup.cmake)       # start-up benchmark and its yardstick app

include(cmake/SweepTests.cmake OPTIONAL)    # hostile settings files against the real executable
