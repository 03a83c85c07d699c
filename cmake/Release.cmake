# The release installer needs glibc alone at load time (libc, libm,
# libpthread, libdl, librt and the loader), so that it starts on any x86-64
# Linux from glibc 2.31 on: the C++ runtime and the image libraries (zlib,
# FreeType and what it needs, PNG, JPEG) are linked from their static
# archives. X11 stays opened at run time by the framework. scripts/release.sh
# builds this in a Debian 11 root, whose glibc sets the symbol versions.
#
# JPEG: the framework's graphics module always compiles its JPEG loader, and
# its image-format lookup reaches it, so it cannot be left out without
# patching the framework; the static libjpeg costs about 200 kB.

find_package(PkgConfig REQUIRED)

# Archives built with -fPIC (scripts/release_pic_libs.sh) come first: some of
# Debian 11's cannot go into a shared object or a PIE.
set(OT_STATIC_LIB_DIR "" CACHE PATH "Folder of position-independent static archives to prefer")

# Paths of the static archives for the -l names a pkg-config --static line
# gives; glibc's own libraries stay dynamic.
function(ot_static_archives out)
    set(paths)
    foreach(name IN LISTS ARGN)
        if(name MATCHES "^(c|m|dl|pthread|rt)$")
            continue()
        endif()
        if(OT_STATIC_LIB_DIR)
            find_library(ot_static_lib_${name} NAMES lib${name}.a PATHS "${OT_STATIC_LIB_DIR}" NO_DEFAULT_PATH)
        endif()
        if(NOT ot_static_lib_${name})
            find_library(ot_static_lib_${name} NAMES lib${name}.a)
        endif()
        if(NOT ot_static_lib_${name})
            message(FATAL_ERROR "The release needs the static archive lib${name}.a")
        endif()
        list(APPEND paths "${ot_static_lib_${name}}")
    endforeach()
    set(${out} "${paths}" PARENT_SCOPE)
endfunction()

pkg_check_modules(ot_image_libs REQUIRED freetype2 libpng libjpeg zlib)
ot_static_archives(ot_image_archives ${ot_image_libs_STATIC_LIBRARIES})
ot_static_archives(ot_zlib_archive z)
message(STATUS "Release: static image libraries ${ot_image_archives}")

# The framework's own link interfaces name the shared libraries: point them
# at the archives instead (FreeType for the graphics module, PNG and JPEG for
# the image loaders, zlib for the core and the engine).
set_property(TARGET pkgconfig_juce_graphics_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES ${ot_image_archives})
set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES ${ot_image_archives})
get_target_property(ot_juce_core_links juce_core INTERFACE_LINK_LIBRARIES)
list(TRANSFORM ot_juce_core_links REPLACE "^z$" "${ot_zlib_archive}")
set_property(TARGET juce_core PROPERTY INTERFACE_LINK_LIBRARIES ${ot_juce_core_links})
set_property(TARGET ZLIB::ZLIB PROPERTY IMPORTED_LOCATION "${ot_zlib_archive}")
set_property(TARGET ZLIB::ZLIB PROPERTY IMPORTED_LOCATION_RELEASE "${ot_zlib_archive}")

# --as-needed: a library named on the line but never used (the framework
# lists librt and libdl) is not recorded. --gc-sections drops what nothing
# reaches, and the symbol table goes, so that the release is no larger than
# the development build. The plug-ins export only their entry points, so the
# same drop applies to them (their static runtime is set in payload/).
target_link_options(ot_installer PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--gc-sections -s)
foreach(module IN ITEMS pellum_VST3 pellum_LV2 pellum_clap)
    if(TARGET ${module}) # not with ready-made archives
        set_property(TARGET ${module} APPEND PROPERTY LINK_OPTIONS -Wl,--as-needed -Wl,--gc-sections)
    endif()
endforeach()
