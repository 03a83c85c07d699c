# Screen readers over the accessibility bus. The ATK headers give types and
# layouts only: the libraries are opened at run time, never linked, so the
# program needs nothing new to start. Without the headers it builds without.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OT_ATK_HEADERS QUIET atk atk-bridge-2.0)

if(OT_ATK_HEADERS_FOUND)
    target_sources(ot_installer_lib PRIVATE ${OT_PLATFORM_ACCESS_ATK})
    set(OT_ACCESS_SOURCES ${OT_PLATFORM_ACCESS} ${OT_PLATFORM_ACCESS_ATK})
    list(FILTER OT_ACCESS_SOURCES INCLUDE REGEX "\\.cpp$")
    set_source_files_properties(${OT_ACCESS_SOURCES} PROPERTIES
        INCLUDE_DIRECTORIES "${OT_ATK_HEADERS_INCLUDE_DIRS}"
        COMPILE_DEFINITIONS "OT_HAVE_ATK_HEADERS=1")
else()
    message(STATUS "ATK headers not found: building without screen reader support")
endif()

target_link_libraries(ot_installer_lib PRIVATE ${CMAKE_DL_LIBS})
