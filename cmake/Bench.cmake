# Benchmarks print figures; they are built with everything else but are not
# ctest tests. See README.md for how to run them.

# The install engine against unzip, and its peak memory, on the build's
# archives (read from their files) and on real-scale synthetic ones.
add_executable(ot_bench_install bench/InstallBench.cpp)
target_link_libraries(ot_bench_install PRIVATE ot_core)
target_compile_definitions(ot_bench_install PRIVATE OT_BENCH_ARCHIVE_DIR="${OT_PAYLOAD_ARCHIVE_DIR}")
add_dependencies(ot_bench_install pellum_archives)

# Start-up to the first painted frame, against a minimal window app on the
# same JUCE build.
add_executable(ot_minimal_app bench/startup/MinimalApp.cpp)
target_link_libraries(ot_minimal_app PRIVATE ot_juce)

find_package(X11 REQUIRED)
add_executable(ot_bench_startup bench/startup/StartupBench.cpp bench/startup/XProbe.h)
target_link_libraries(ot_bench_startup PRIVATE X11::X11)

# The same, and click to card, with leftovers of interrupted installs.
add_executable(ot_bench_leftovers bench/startup/LeftoverBench.cpp bench/startup/XProbe.h)
target_link_libraries(ot_bench_leftovers PRIVATE X11::X11)

# The settings file's resolution against the worst files of each kind.
add_executable(ot_bench_settings bench/SettingsBench.cpp)
target_include_directories(ot_bench_settings PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(ot_bench_settings PRIVATE ot_core)
