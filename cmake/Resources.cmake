# The catalogue compiled into the executable, in catalogue order. Each entry
# becomes BinaryData::<name> and <name>Size, the name being the file name with
# "." turned into "_" and "-" dropped.

set(OT_FONT_DIR "${CMAKE_SOURCE_DIR}/.deps/fonts" CACHE PATH "Folder holding the Source Sans Pro TTFs")
set(OT_RESOURCE_DIR "${CMAKE_SOURCE_DIR}/resources")

set(ot_resources
    "${OT_PAYLOAD_ARCHIVE_DIR}/lv2.zip"
    "${OT_PAYLOAD_ARCHIVE_DIR}/clap.zip"
    "${OT_PAYLOAD_ARCHIVE_DIR}/vst3.zip"
    "${OT_FONT_DIR}/SourceSansPro-Bold.ttf"
    "${OT_FONT_DIR}/SourceSansPro-Regular.ttf"
    "${OT_RESOURCE_DIR}/ot_kelto.png"
    "${OT_RESOURCE_DIR}/icon_aax.svg"
    "${OT_RESOURCE_DIR}/icon_auv2.svg"
    "${OT_RESOURCE_DIR}/icon_auv3.svg"
    "${OT_RESOURCE_DIR}/icon_clap.svg"
    "${OT_RESOURCE_DIR}/icon_discord.svg"
    "${OT_RESOURCE_DIR}/icon_eula.svg"
    "${OT_RESOURCE_DIR}/icon_help.svg"
    "${OT_RESOURCE_DIR}/icon_install.svg"
    "${OT_RESOURCE_DIR}/icon_lv2.svg"
    "${OT_RESOURCE_DIR}/icon_mail.svg"
    "${OT_RESOURCE_DIR}/icon_manual.svg"
    "${OT_RESOURCE_DIR}/icon_success.svg"
    "${OT_RESOURCE_DIR}/icon_vst3.svg"
    "${OT_RESOURCE_DIR}/icon_warning.svg"
    "${OT_RESOURCE_DIR}/icon_web.svg")

foreach(font SourceSansPro-Bold.ttf SourceSansPro-Regular.ttf)
    if(NOT EXISTS "${OT_FONT_DIR}/${font}")
        message(FATAL_ERROR "${OT_FONT_DIR}/${font} is missing: run scripts/setup.sh first")
    endif()
endforeach()

# The archives are made at build time; until then an empty stand-in keeps
# the catalogue's inputs in place (the archive build overwrites it, and the
# catalogue is then generated again).
foreach(archive lv2.zip clap.zip vst3.zip)
    if(NOT EXISTS "${OT_PAYLOAD_ARCHIVE_DIR}/${archive}")
        file(WRITE "${OT_PAYLOAD_ARCHIVE_DIR}/${archive}" "")
    endif()
endforeach()

ot_add_catalogue(ot_resources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${ot_resources})

# The archives are built in this tree; the catalogue waits for them.
add_dependencies(ot_resources_generate pellum_archives)
