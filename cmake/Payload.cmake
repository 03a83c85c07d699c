# The three archives the installer carries. Normally the plug-in is built
# here from payload/; a build that only needs the archives (the sanitizer
# build) can take them ready-made from another tree with
# -DOT_PREBUILT_ARCHIVE_DIR=<dir holding vst3.zip, clap.zip, lv2.zip>.
set(OT_PREBUILT_ARCHIVE_DIR "" CACHE PATH "Take the payload archives from here instead of building them")

if(OT_PREBUILT_ARCHIVE_DIR)
    foreach(archive vst3.zip clap.zip lv2.zip)
        if(NOT EXISTS "${OT_PREBUILT_ARCHIVE_DIR}/${archive}")
            message(FATAL_ERROR "${OT_PREBUILT_ARCHIVE_DIR}/${archive} is missing")
        endif()
    endforeach()
    set(OT_PAYLOAD_ARCHIVE_DIR "${OT_PREBUILT_ARCHIVE_DIR}")
    add_custom_target(pellum_archives)
else()
    add_subdirectory(payload)
endif()
