# Hardening for everything built here, the release included: the installer,
# its libraries and the plug-ins, which run inside the user's host and so
# share its address space. Set for the whole tree, before any target exists,
# so that no target can miss them:
#   - a canary in every function with a local array or address-taken local;
#   - glibc's checked string and memory functions where the size is known
#     at compile time (needs optimisation, so not in Debug);
#   - indirect-branch and return tracking on CPUs that have it;
#   - probes on each page of a large stack frame, so that a frame cannot
#     jump over the guard page;
#   - relocations resolved at load time and then made read-only;
#   - a stack that is never executable.
#
# The sanitizer and fuzz builds leave out the checked functions: ASan intercepts
# memcpy, strcpy and the like to check their ranges, and calls turned into
# __memcpy_chk and friends would pass by its interceptors unchecked.

set(ot_hardening_compile_options
    -fstack-protector-strong
    -fstack-clash-protection
    -fcf-protection)

if(NOT OT_SANITIZE AND NOT OT_FUZZ)
    # Some compilers predefine another level; this one is the one we test.
    list(APPEND ot_hardening_compile_options
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

foreach(option IN LISTS ot_hardening_compile_options)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${option}>)
endforeach()

add_link_options(-Wl,-z,relro,-z,now -Wl,-z,noexecstack)
