# Writes the catalogue of cmake/Catalogue.cmake: the header, the C++ tables
# and lookups, and the assembler file that pulls in the bytes. Run at build
# time with -DLIST_FILE -DNAMESPACE -DHEADER -DCODE -DDATA -DSECTION
# -DSYMBOL_PREFIX. Reads only the files' sizes and times: the assembler reads
# their bytes.
cmake_minimum_required(VERSION 3.18...3.22)

file(STRINGS "${LIST_FILE}" inputs)
get_filename_component(header_name "${HEADER}" NAME)

# Writes a file only when its text differs, so that nothing depending on an
# unchanged file is rebuilt.
function(write_if_changed path text)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${text}")
endfunction()

# A C string literal, and a string for the assembler.
function(quoted out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(declarations "")
set(pointers "")
set(externs "")
set(cases "")
set(name_list "")
set(file_list "")
set(data "")
set(seen "")
set(index 0)

foreach(path IN LISTS inputs)
    if(path STREQUAL "")
        continue()
    endif()
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "catalogue: ${path} is not a file")
    endif()
    if(path MATCHES "[\n\r]")
        message(FATAL_ERROR "catalogue: a line break in the path ${path}")
    endif()

    get_filename_component(file_name "${path}" NAME)
    string(REPLACE "." "_" name "${file_name}")
    string(REPLACE "-" "" name "${name}")
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "catalogue: ${file_name} gives no identifier")
    endif()
    if(name IN_LIST seen)
        message(FATAL_ERROR "catalogue: two files are named ${name}")
    endif()
    list(APPEND seen "${name}")

    file(SIZE "${path}" size)
    if(size GREATER 2147483646)
        message(FATAL_ERROR "catalogue: ${path} has ${size} bytes; the most an int size holds is 2147483646")
    endif()
    file(TIMESTAMP "${path}" stamp "%Y-%m-%dT%H:%M:%S" UTC)

    set(symbol "${SYMBOL_PREFIX}${index}")
    quoted(path_text "${path}")
    quoted(file_text "${file_name}")

    string(APPEND declarations "    extern const char* ${name};\n    const int ${name}Size = ${size};\n\n")
    string(APPEND externs "extern \"C\" const char ${symbol}[];\n")
    string(APPEND pointers "    const char* ${name} = ${symbol};\n")
    string(APPEND cases "            case hashOf (\"${name}\"): numBytes = ${name}Size; return ${name};\n")
    string(APPEND name_list "        \"${name}\",\n")
    string(APPEND file_list "        ${file_text},\n")
    # The size and time make the text change with the file, for any cache
    # that keys on the text alone.
    string(APPEND data
        "# ${size} bytes, ${stamp}\n"
        "    .balign 64\n"
        "    .globl ${symbol}\n"
        "    .hidden ${symbol}\n"
        "    .type ${symbol}, %object\n"
        "${symbol}:\n"
        "    .incbin ${path_text}\n"
        "    .byte 0\n"
        "    .size ${symbol}, . - ${symbol}\n\n")
    math(EXPR index "${index} + 1")
endforeach()

write_if_changed("${HEADER}" "// Generated at build time; do not edit.
#pragma once

namespace ${NAMESPACE}
{
${declarations}    // Number of elements in the namedResourceList and originalFilenames arrays.
    const int namedResourceListSize = ${index};

    // The resource names, in catalogue order.
    extern const char* namedResourceList[];

    // The original file names, parallel to namedResourceList.
    extern const char* originalFilenames[];

    // The data and size of the resource of that name, or a null pointer and 0.
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

    // The original file name of the resource of that name, or a null pointer.
    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace ${NAMESPACE}
")

write_if_changed("${CODE}" "// Generated at build time; do not edit.
#include \"${header_name}\"

#include <cstring>

${externs}
namespace ${NAMESPACE}
{
${pointers}
    namespace
    {
        // Names are found by this hash alone; two names with one hash would
        // make two equal case labels below, which does not compile.
        constexpr unsigned int hashOf (const char* name)
        {
            unsigned int hash = 0;

            if (name != nullptr)
                while (*name != 0)
                    hash = 31 * hash + (unsigned int) *name++;

            return hash;
        }
    } // namespace

    const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
    {
        switch (hashOf (resourceNameUTF8))
        {
${cases}            default: break;
        }

        numBytes = 0;
        return nullptr;
    }

    const char* namedResourceList[] = {
${name_list}    };

    const char* originalFilenames[] = {
${file_list}    };

    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
    {
        for (int i = 0; i < namedResourceListSize; ++i)
            if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
                return originalFilenames[i];

        return nullptr;
    }
} // namespace ${NAMESPACE}
")

write_if_changed("${DATA}" "# Generated at build time; do not edit.
    .section ${SECTION},\"a\",%progbits

${data}    .section .note.GNU-stack,\"\",%progbits
")
