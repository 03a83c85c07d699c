# The logic that touches no pixels, on juce_core alone, one concern a file.
# Its domains, from the bottom up: each includes only those listed before it.
set(OT_CORE_FILES          # durable writes, renames, locks: the file system's primitives
    src/core/files/Cause.h
    src/core/files/DurableWrite.cpp
    src/core/files/DurableWrite.h
    src/core/files/FileOps.cpp
    src/core/files/FileOps.h
    src/core/files/SyncEntries.cpp
    src/core/files/SyncEntries.h
    src/core/files/Utf8.cpp
    src/core/files/Utf8.h)
set(OT_CORE_FORMATS        # the product and its three formats
    src/core/formats/Formats.cpp
    src/core/formats/Formats.h
    src/core/formats/Product.h)
set(OT_CORE_SETTINGS       # the shared settings file
    src/core/settings/PathValue.cpp
    src/core/settings/PathValue.h
    src/core/settings/SharedSettings.cpp
    src/core/settings/SharedSettings.h
    src/core/settings/XmlGuard.cpp
    src/core/settings/XmlGuard.h)
set(OT_CORE_INSTALL        # archives and the install transaction: its steps, unpack and recovery
    src/core/install/FormatFolder.cpp
    src/core/install/FormatFolder.h
    src/core/install/InPlaceStream.cpp
    src/core/install/InPlaceStream.h
    src/core/install/InstallEngine.cpp
    src/core/install/InstallEngine.h
    src/core/install/Reasons.cpp
    src/core/install/Reasons.h
    src/core/install/Recovery.cpp
    src/core/install/Recovery.h
    src/core/install/TrashCollector.cpp
    src/core/install/TrashCollector.h
    src/core/install/Unpack.cpp
    src/core/install/Unpack.h
    src/core/install/ZipDirectory.cpp
    src/core/install/ZipDirectory.h)
set(OT_CORE_VIEWMODEL      # what the view shows, as data: tree, focus order, placement, text units
    src/core/viewmodel/AccessibleTree.cpp
    src/core/viewmodel/AccessibleTree.h
    src/core/viewmodel/AccessibleView.h
    src/core/viewmodel/Controls.cpp
    src/core/viewmodel/Controls.h
    src/core/viewmodel/FocusOrder.cpp
    src/core/viewmodel/FocusOrder.h
    src/core/viewmodel/KeyText.cpp
    src/core/viewmodel/KeyText.h
    src/core/viewmodel/TextBoundaries.cpp
    src/core/viewmodel/TextBoundaries.h
    src/core/viewmodel/WindowPlacement.cpp
    src/core/viewmodel/WindowPlacement.h)
set(OT_CORE_DESKTOP        # links handed to the desktop's opener, the desktop's text size and contrast
    src/core/desktop/DesktopLook.cpp
    src/core/desktop/DesktopLook.h
    src/core/desktop/LinkOpener.cpp
    src/core/desktop/LinkOpener.h
    src/core/desktop/XSettings.cpp
    src/core/desktop/XSettings.h)
set(OT_RUN                 # install work: the start-up's recovery, runs of steps on a worker thread, the trash
    src/run/InstallWork.cpp
    src/run/InstallWork.h
    src/run/RunController.cpp
    src/run/RunController.h)

add_library(ot_core STATIC
    ${OT_CORE_FILES} ${OT_CORE_FORMATS} ${OT_CORE_SETTINGS} ${OT_CORE_INSTALL}
    ${OT_CORE_VIEWMODEL} ${OT_CORE_DESKTOP} ${OT_RUN})

target_include_directories(ot_core PUBLIC "${CMAKE_SOURCE_DIR}/src")
# JUCE inflates with the system zlib; the engine takes its fast crc32 too.
find_package(ZLIB REQUIRED)
target_link_libraries(ot_core PUBLIC ot_juce_core ot_product PRIVATE ZLIB::ZLIB)
