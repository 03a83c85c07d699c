# End-to-end: the real executable under X, driven with the pointer and the
# keyboard in a fresh HOME, read back from screenshots (OCR for texts), from
# the disk and through real plug-in hosts. One window at a time: serial.

set(ot_e2e "${CMAKE_SOURCE_DIR}/tests/e2e")

add_test(NAME e2e.flow
    COMMAND "${ot_e2e}/flow_test.sh" "$<TARGET_FILE:ot_installer>" "${CMAKE_SOURCE_DIR}/tests/hosts/check_hosts.sh")
if(TARGET ot_vst3_host AND TARGET ot_lv2_host)
    set_tests_properties(e2e.flow PROPERTIES
        ENVIRONMENT "OT_VST3_HOST=$<TARGET_FILE:ot_vst3_host>;OT_LV2_HOST=$<TARGET_FILE:ot_lv2_host>")
endif()

add_test(NAME e2e.panels COMMAND "${ot_e2e}/panels_test.sh" "$<TARGET_FILE:ot_installer>")
add_test(NAME e2e.resize COMMAND "${ot_e2e}/resize_test.sh" "$<TARGET_FILE:ot_installer>")
add_test(NAME e2e.hints COMMAND "${ot_e2e}/hints_test.sh" "$<TARGET_FILE:ot_installer>")

# Installs that fail, one case per test; the payload archives only size the
# full disk. Cases that need root (immutable flag, tmpfs mount) skip without it.
set(ot_e2e_faults immutable folder_is_file disk_full first_fails last_fails uninstall_absent)
set(ot_e2e_tests e2e.flow e2e.panels e2e.resize e2e.hints)
foreach(fault ${ot_e2e_faults})
    add_test(NAME e2e.fault.${fault}
        COMMAND "${ot_e2e}/fault_test.sh" "$<TARGET_FILE:ot_installer>" ${fault} "${OT_PAYLOAD_ARCHIVE_DIR}")
    list(APPEND ot_e2e_tests e2e.fault.${fault})
endforeach()

set_tests_properties(${ot_e2e_tests} PROPERTIES
    RUN_SERIAL TRUE
    TIMEOUT 120
    SKIP_RETURN_CODE 77
    LABELS e2e)
set_tests_properties(e2e.flow PROPERTIES TIMEOUT 240)
