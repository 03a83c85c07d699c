set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# OT_SANITIZE=ON builds the installer, its JUCE library and everything that
# links them with AddressSanitizer and UBSan (see cmake/Juce.cmake). The
# plug-ins and their hosts stay plain: hosts load them without the runtime.
option(OT_SANITIZE "Build the installer and its tests with ASan and UBSan" OFF)

# OT_FUZZ=ON (with clang) builds only the core library and the fuzz targets
# of tests/fuzz, everything instrumented for libFuzzer with ASan and UBSan
# (see cmake/Fuzz.cmake).
option(OT_FUZZ "Build the libFuzzer targets (clang) instead of the program" OFF)
if(OT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "OT_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
endif()

# OT_RELEASE=ON is the build scripts/release.sh makes in a Debian 11 root:
# the installer and its payload only (no tests, no benchmarks), linked so
# that they need nothing but glibc at load time (see cmake/Release.cmake).
option(OT_RELEASE "Build the release installer: glibc is its only load-time dependency" OFF)
if(OT_RELEASE)
    # Each function and object in a section of its own, so that the links
    # (cmake/Release.cmake) drop what nothing reaches: the static libraries
    # would otherwise make the release larger than the development build.
    add_compile_options(-ffunction-sections -fdata-sections)
endif()

# The executable lands at build/ot_installer.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
