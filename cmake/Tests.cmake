enable_testing()
find_package(GTest REQUIRED)

# In-process suites: real JUCE components, a real X display and a fresh
# temporary HOME per test.
add_executable(ot_tests
    tests/TestMain.cpp
    tests/TempHome.h
    tests/SettingsTests.cpp
    tests/StartupTests.cpp
    tests/OnScreen.h
    tests/ViewTests.cpp
    tests/PanelTests.cpp)

find_package(X11 REQUIRED)
target_link_libraries(ot_tests PRIVATE ot_installer_lib GTest::gtest X11::X11)
gtest_discover_tests(ot_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The real executable under Xvfb, with and without a window manager.
add_test(NAME window.bare COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/window_test.sh" "$<TARGET_FILE:ot_installer>" none)
add_test(NAME window.openbox COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/window_test.sh" "$<TARGET_FILE:ot_installer>" openbox)
set_tests_properties(window.bare window.openbox PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

include(cmake/PayloadTests.cmake OPTIONAL)  # archive encoding, reproducibility, real plug-in hosts
include(cmake/EngineTests.cmake OPTIONAL)   # install engine fault matrix, install run through the view
include(cmake/Bench.cmake OPTIONAL)         # benchmarks that print figures (not run by ctest by default)

# The real window's pixels at its solid-fill points, idle, hovered and pressed.
add_test(NAME window.look COMMAND "${CMAKE_SOURCE_DIR}/tests/gui/look_test.sh" "$<TARGET_FILE:ot_installer>")
set_tests_properties(window.look PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
include(cmake/BenchStartup.cmake)      # start-up benchmark and its yardstick app
include(cmake/E2ETests.cmake OPTIONAL)
