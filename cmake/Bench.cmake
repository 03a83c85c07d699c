# Benchmarks print figures; they are built with everything else but are not
# ctest tests. Run: build/ot_bench_install [repetitions]
add_executable(ot_bench_install bench/InstallBench.cpp)
target_link_libraries(ot_bench_install PRIVATE ot_installer_lib)
