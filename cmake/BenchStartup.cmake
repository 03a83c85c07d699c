# Start-up to the first painted frame, against a minimal window app on the
# same JUCE build. Run: build/ot_bench_startup build/ot_installer build/ot_minimal_app
add_executable(ot_minimal_app bench/startup/MinimalApp.cpp)
target_link_libraries(ot_minimal_app PRIVATE ot_juce)

find_package(X11 REQUIRED)
add_executable(ot_bench_startup bench/startup/StartupBench.cpp)
target_link_libraries(ot_bench_startup PRIVATE X11::X11)
