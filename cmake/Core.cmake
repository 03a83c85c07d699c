# The logic that touches no pixels, on juce_core alone, one concern a file.
add_library(ot_core STATIC
    src/core/AccessibleTree.cpp
    src/core/AccessibleTree.h
    src/core/DurableWrite.cpp
    src/core/DurableWrite.h
    src/core/FileOps.cpp
    src/core/FileOps.h
    src/core/FocusOrder.cpp
    src/core/FocusOrder.h
    src/core/Formats.cpp
    src/core/Formats.h
    src/core/InPlaceStream.cpp
    src/core/InPlaceStream.h
    src/core/InstallEngine.cpp
    src/core/InstallEngine.h
    src/core/LinkOpener.cpp
    src/core/LinkOpener.h
    src/core/PathValue.cpp
    src/core/PathValue.h
    src/core/Product.h
    src/core/SharedSettings.cpp
    src/core/SharedSettings.h
    src/core/TextBoundaries.cpp
    src/core/TextBoundaries.h
    src/core/TrashCollector.cpp
    src/core/TrashCollector.h
    src/core/WindowPlacement.cpp
    src/core/WindowPlacement.h
    src/core/XmlGuard.cpp
    src/core/XmlGuard.h
    src/core/ZipDirectory.cpp
    src/core/ZipDirectory.h
    src/run/RunController.cpp
    src/run/RunController.h)

target_include_directories(ot_core PUBLIC "${CMAKE_SOURCE_DIR}/src")
# JUCE inflates with the system zlib; the engine takes its fast crc32 too.
find_package(ZLIB REQUIRED)
target_link_libraries(ot_core PUBLIC ot_juce_core ot_product PRIVATE ZLIB::ZLIB)
