# The logic that touches no pixels: no display, no GUI library.
add_executable(ot_core_tests
    tests/common/TempHome.h
    tests/core/AccessibleTreeTests.cpp
    tests/core/CatalogueTests.cpp
    tests/core/DesktopLookTests.cpp
    tests/core/EngineTestSupport.h
    tests/core/InPlaceStreamTests.cpp
    tests/core/InstallEngineTests.cpp
    tests/core/InstallWorkTests.cpp
    tests/core/KeyTextTests.cpp
    tests/core/PlacementTests.cpp
    tests/core/ReasonTests.cpp
    tests/core/RunControllerTests.cpp
    tests/core/SettingsDebrisTests.cpp
    tests/core/SettingsTests.cpp
    tests/core/TextBoundariesTests.cpp
    tests/core/TransactionTests.cpp)

target_include_directories(ot_core_tests PRIVATE tests/common "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(ot_core_tests PRIVATE ot_core ot_resources GTest::gtest GTest::gtest_main)
add_dependencies(ot_core_tests ot_engine_tool)
# The files the catalogue is made from, for the catalogue test to compare.
string(JOIN "|" ot_catalogue_sources ${ot_resources})
target_compile_definitions(ot_core_tests PRIVATE OT_ENGINE_TOOL="$<TARGET_FILE:ot_engine_tool>"
    OT_CATALOGUE_SOURCES="${ot_catalogue_sources}")

gtest_discover_tests(ot_core_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS core ENVIRONMENT "OT_PRODUCT_ENV=${OT_PRODUCT_ENV}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
