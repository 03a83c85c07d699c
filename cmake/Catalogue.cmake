# ot_add_catalogue(<target> NAMESPACE <ns> HEADER_NAME <file.h> SOURCES <file>...)
#
# Embeds files in the program with the assembler's .incbin, in the framework's
# binary-data convention: per file <ns>::<name> (const char*) and <name>Size
# (int), the name being the file name with "." turned into "_" and "-"
# dropped; namedResourceList, originalFilenames, namedResourceListSize,
# getNamedResource and getNamedResourceOriginalFilename. Each file's bytes
# are followed by one zero byte that its size leaves out.
#
# The files are read once, by the assembler, whatever their size. Consumers
# link <target>; the header is regenerated (and its includers rebuilt) only
# when a file's size or the list changes, the data when any file changes.
#
# On x86-64 the bytes go to .lrodata, which the linker places after .bss in
# a segment of its own, so that code keeps its 32-bit relative references to
# its own data however large the catalogue grows (in .rodata, links fail from
# about 2 GB in all). Each file must stay below 2 GiB: its size is an int.
enable_language(ASM)

set(OT_CATALOGUE_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/catalogue/generate.cmake")

function(ot_add_catalogue target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAMESPACE;HEADER_NAME" "SOURCES")
    if(NOT arg_NAMESPACE OR NOT arg_HEADER_NAME OR NOT arg_SOURCES)
        message(FATAL_ERROR "ot_add_catalogue: NAMESPACE, HEADER_NAME and SOURCES are needed")
    endif()

    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        set(section ".lrodata.${target}")
    else()
        set(section ".rodata.${target}")
    endif()

    set(dir "${CMAKE_CURRENT_BINARY_DIR}/catalogue_${target}")
    set(list_file "${dir}/inputs.txt")
    string(REPLACE ";" "\n" inputs "${arg_SOURCES}")
    # Written only when it changes (file(CONFIGURE) of CMake 3.18 drops the
    # line breaks).
    file(WRITE "${list_file}.in" "${inputs}\n")
    configure_file("${list_file}.in" "${list_file}" COPYONLY)

    set(header "${dir}/include/${arg_HEADER_NAME}")
    set(code "${dir}/catalogue.cpp")
    set(data "${dir}/catalogue.s")

    # The generator writes a file only when its text changes; the byproducts
    # let Ninja see that and skip what depends on an unchanged one.
    add_custom_command(
        OUTPUT "${dir}/generated.stamp"
        BYPRODUCTS "${header}" "${code}" "${data}"
        COMMAND "${CMAKE_COMMAND}"
                "-DLIST_FILE=${list_file}" "-DNAMESPACE=${arg_NAMESPACE}" "-DHEADER=${header}"
                "-DCODE=${code}" "-DDATA=${data}" "-DSECTION=${section}" "-DSYMBOL_PREFIX=${target}_data_"
                -P "${OT_CATALOGUE_GENERATOR}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${dir}/generated.stamp"
        DEPENDS ${arg_SOURCES} "${list_file}" "${OT_CATALOGUE_GENERATOR}"
        COMMENT "Generating the ${arg_NAMESPACE} catalogue"
        VERBATIM)
    add_custom_target(${target}_generate DEPENDS "${dir}/generated.stamp")

    add_library(${target}_objects OBJECT "${code}" "${data}")
    add_dependencies(${target}_objects ${target}_generate)
    target_include_directories(${target}_objects PRIVATE "${dir}/include")
    set_target_properties(${target}_objects PROPERTIES POSITION_INDEPENDENT_CODE TRUE
        # No compiler cache for the data: it sees the .S, not the files it pulls in.
        ASM_COMPILER_LAUNCHER "")
    # .incbin is invisible to the dependency scanner.
    set_source_files_properties("${data}" PROPERTIES OBJECT_DEPENDS "${arg_SOURCES}")

    # The objects go straight to each executable's link, never through a
    # static archive (which would copy the data once more).
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${dir}/include")
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${target}_objects>)
    add_dependencies(${target} ${target}_objects)
endfunction()
