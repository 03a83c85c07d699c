# libFuzzer targets, one per parser of bytes from outside the program; each
# links the core library built with the same instrumentation. scripts/fuzz.sh
# builds them (target ot_fuzz) and runs each on its corpus in tests/fuzz.
set(ot_fuzz_targets settings zip stream text desktop xsettings)

add_custom_target(ot_fuzz)

foreach(name IN LISTS ot_fuzz_targets)
    add_executable(ot_fuzz_${name} tests/fuzz/${name}_fuzz.cpp)
    target_include_directories(ot_fuzz_${name} PRIVATE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(ot_fuzz_${name} PRIVATE ot_core)
    target_link_options(ot_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_dependencies(ot_fuzz ot_fuzz_${name})
endforeach()
