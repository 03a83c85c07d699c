# The installer view and its panels in-process: real JUCE components in real
# windows on the test display, a fresh temporary HOME per test.
find_package(X11 REQUIRED)

add_executable(ot_view_tests
    tests/common/TempHome.h
    tests/common/ViewDriver.h
    tests/core/EngineTestSupport.h
    tests/view/HintLineTests.cpp
    tests/view/InstallActionTests.cpp
    tests/view/LateLibraryTests.cpp
    tests/view/OnScreen.h
    tests/view/PanelTests.cpp
    tests/view/ReasonWidthTests.cpp
    tests/view/SizeHintsTests.cpp
    tests/view/SquareViewTests.cpp
    tests/view/StartupTests.cpp
    tests/view/TestMain.cpp
    tests/view/ViewTests.cpp
    tests/view/X11ConnectionTests.cpp)
# It speaks X11 through the program's connection.
set_source_files_properties(tests/view/X11ConnectionTests.cpp PROPERTIES COMPILE_DEFINITIONS JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)

target_include_directories(ot_view_tests PRIVATE tests/common tests/core)
target_link_libraries(ot_view_tests PRIVATE ot_installer_lib GTest::gtest X11::X11)

# Each test on an X server of its own, so that they can run side by side.
set_target_properties(ot_view_tests PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/lib/own_display.sh")
gtest_discover_tests(ot_view_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS view ENVIRONMENT "OT_PRODUCT_ENV=${OT_PRODUCT_ENV}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
