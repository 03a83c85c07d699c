# End-to-end: the real executable under X, driven with the pointer and the
# keyboard in a fresh HOME, read back from screenshots (OCR for texts), from
# the disk and through real plug-in hosts. Each on an X server of its own.
set(ot_e2e "${CMAKE_SOURCE_DIR}/tests/e2e")

set(ot_e2e_env "OT_INSTALL_TOOL=$<TARGET_FILE:ot_install_tool>")
if(TARGET ot_vst3_host AND TARGET ot_lv2_host)
    list(APPEND ot_e2e_env "OT_VST3_HOST=$<TARGET_FILE:ot_vst3_host>" "OT_LV2_HOST=$<TARGET_FILE:ot_lv2_host>")
endif()

ot_add_test(e2e.flow LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/flow_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}/tests/hosts/check_hosts.sh")

# The bundles installed through the window equal the archives byte for byte.
ot_add_test(e2e.bytes LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/bytes_test.sh" "$<TARGET_FILE:ot_installer>" "${OT_PAYLOAD_ARCHIVE_DIR}")

# The installer built around archives of a full product's shape and size
# (about 15 MB and 435 files each) in a second tree, build/scale/, through
# scripts/build.sh (it waits for the machine's build lock).
ot_add_test(e2e.scale_build LABEL e2e TIMEOUT 1800 LOCKS build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/payload/scale_build.sh" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/scale")
set_tests_properties(e2e.scale_build PROPERTIES FIXTURES_SETUP ot_scale_installer)

# A long run of that installer: the window stays alive through it, and a
# close at any moment ends the program within 2 s with every bundle path
# whole.
ot_add_test(e2e.long_run LABEL e2e TIMEOUT 900 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/long_run_test.sh" "${CMAKE_BINARY_DIR}/scale/build/ot_installer" "${CMAKE_BINARY_DIR}/scale/archives")
set_tests_properties(e2e.long_run PROPERTIES FIXTURES_REQUIRED ot_scale_installer)

# Keyboard alone: install, uninstall, panels, the focus ring.
ot_add_test(e2e.keyboard LABEL e2e TIMEOUT 480 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/keyboard_test.sh" "$<TARGET_FILE:ot_installer>" "${OT_PAYLOAD_ARCHIVE_DIR}")

# Screen readers: the window over the accessibility bus.
ot_add_test(e2e.access LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/access_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}")
ot_add_test(e2e.access.hidden LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/access_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}" hidden)
# A real screen reader (orca) by keys, in its desktop and laptop layouts;
# skipped where orca is not installed. orca replaces any orca of the same
# user: never two at once. Alone, too: what orca makes of a caret move
# depends on timing that a second job's load disturbs.
ot_add_test(e2e.access.orca LABEL e2e TIMEOUT 480 SERIAL LOCKS orca ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/orca_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}" desktop)
ot_add_test(e2e.access.orca.laptop LABEL e2e TIMEOUT 480 SERIAL LOCKS orca ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/orca_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}" laptop)
# The licence's words against a real GTK 3 text view.
ot_add_test(e2e.access.words LABEL e2e TIMEOUT 400 ENVIRONMENT ${ot_e2e_env}
    COMMAND "${ot_e2e}/words_test.sh" "$<TARGET_FILE:ot_installer>")

foreach(name panels resize hints)
    ot_add_test(e2e.${name} LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
        COMMAND "${ot_e2e}/${name}_test.sh" "$<TARGET_FILE:ot_installer>")
endforeach()

# Installs that fail, one case per test; the payload archives only size the
# full disk. Cases that need root (immutable flag, tmpfs mount) skip without it.
foreach(fault immutable folder_is_file disk_full first_fails last_fails uninstall_absent)
    ot_add_test(e2e.fault.${fault} LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
        COMMAND "${ot_e2e}/fault_test.sh" "$<TARGET_FILE:ot_installer>" ${fault} "${OT_PAYLOAD_ARCHIVE_DIR}")
endforeach()

# A failed run says why: stderr, the hint line and the screen reader's
# notification, one case per test.
foreach(kase disk_full file_in_way read_only lock_wait nothing)
    ot_add_test(e2e.reasons.${kase} LABEL e2e TIMEOUT 240 ENVIRONMENT ${ot_e2e_env}
        COMMAND "${ot_e2e}/reasons_test.sh" "$<TARGET_FILE:ot_installer>" ${kase} "${OT_PAYLOAD_ARCHIVE_DIR}")
endforeach()
