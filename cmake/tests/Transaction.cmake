# The install transaction against what real machines do: kills at every
# step, failing system calls, power cuts, bind mounts, a second instance,
# other users' files, overlayfs and FUSE.
# Shell tests that drive ot_engine_tool; none needs a display (the
# bind-mount test adds the view's runs through ot_install_tool when there is
# one).
set(ot_tx "${CMAKE_SOURCE_DIR}/tests/transaction")
set(ot_tx_env "OT_ENGINE_TOOL=$<TARGET_FILE:ot_engine_tool>" "OT_INSTALL_TOOL=$<TARGET_FILE:ot_install_tool>")

add_executable(ot_power_cut tests/transaction/power_cut.c)
# statx without the mount-root attribute, preloaded into the engine tool.
add_library(ot_no_mount_root MODULE tests/transaction/no_mount_root.c)
target_link_libraries(ot_no_mount_root PRIVATE ${CMAKE_DL_LIBS})
# Stops the engine tool right before its first exchange, preloaded.
add_library(ot_stop_before_exchange MODULE tests/transaction/stop_before_exchange.c)
target_link_libraries(ot_stop_before_exchange PRIVATE ${CMAKE_DL_LIBS})

# The sweeps fail system calls of the whole process, the sanitizers' own
# included (their exit-time checks abort on a failed read): not under them.
if(NOT OT_SANITIZE)
    ot_add_test(transaction.kill_sweep LABEL transaction TIMEOUT 900 ENVIRONMENT ${ot_tx_env}
        COMMAND "${ot_tx}/kill_sweep_test.sh")
    # Every occurrence for the one-file CLAP bundle; every third for the VST3
    # folder bundle, which adds nested folders and many more writes.
    ot_add_test(transaction.error_sweep.clap LABEL transaction TIMEOUT 900 ENVIRONMENT ${ot_tx_env}
        COMMAND "${ot_tx}/error_sweep_test.sh" clap 1)
    ot_add_test(transaction.error_sweep.vst3 LABEL transaction TIMEOUT 900 ENVIRONMENT ${ot_tx_env}
        COMMAND "${ot_tx}/error_sweep_test.sh" vst3 3)
endif()
ot_add_test(transaction.power_cut LABEL transaction TIMEOUT 300 LOCKS loop ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/power_cut_test.sh" "$<TARGET_FILE:ot_power_cut>")
# The same on XFS, and with a many-file payload on both.
ot_add_test(transaction.power_cut.xfs LABEL transaction TIMEOUT 300 LOCKS loop ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/power_cut_test.sh" "$<TARGET_FILE:ot_power_cut>" xfs)
foreach(fs ext4 xfs)
    ot_add_test(transaction.power_cut.many.${fs} LABEL transaction TIMEOUT 600 LOCKS loop ENVIRONMENT ${ot_tx_env}
        COMMAND "${ot_tx}/power_cut_test.sh" "$<TARGET_FILE:ot_power_cut>" ${fs} many)
endforeach()
ot_add_test(transaction.bind_mount LABEL transaction TIMEOUT 300 ENVIRONMENT ${ot_tx_env}
    "OT_NO_MOUNT_ROOT=$<TARGET_FILE:ot_no_mount_root>"
    COMMAND "${ot_tx}/bind_mount_test.sh")
ot_add_test(transaction.two_instances LABEL transaction TIMEOUT 300 ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/two_instances_test.sh" 20)
# The old bundle made unremovable between the check and the exchange.
ot_add_test(transaction.late_change LABEL transaction TIMEOUT 120 ENVIRONMENT ${ot_tx_env}
    "OT_STOP_BEFORE_EXCHANGE=$<TARGET_FILE:ot_stop_before_exchange>"
    COMMAND "${ot_tx}/late_change_test.sh")

# Untidy machines: other users' files, a stuck second instance, overlayfs and
# a FUSE file system. The mounts and other users need root (skipped without).
if(NOT OT_SANITIZE)
    foreach(fs bindfs overlay)
        ot_add_test(transaction.kill_sweep.${fs} LABEL transaction TIMEOUT 600 ENVIRONMENT ${ot_tx_env}
            COMMAND "${ot_tx}/kill_sweep_test.sh" --fs ${fs} vst3)
    endforeach()
endif()
ot_add_test(transaction.overlay LABEL transaction TIMEOUT 300 ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/overlay_test.sh")
# Which sync a FUSE destination gets: every file on its own.
ot_add_test(transaction.fuse_sync LABEL transaction TIMEOUT 120 ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/fuse_sync_test.sh")
ot_add_test(transaction.other_users LABEL transaction TIMEOUT 300 ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/other_users_test.sh")
# Through the real window, on an X server of its own.
ot_add_test(transaction.stuck_instance LABEL transaction TIMEOUT 120 ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/stuck_instance_test.sh" "$<TARGET_FILE:ot_installer>")
# The settings file's write under kills and a power cut. Label transaction:
# slower than the core suite, and it mounts an image.
if(NOT OT_SANITIZE)
    ot_add_test(transaction.settings_kill LABEL transaction TIMEOUT 600 ENVIRONMENT ${ot_tx_env}
        COMMAND "${ot_tx}/settings_kill_test.sh")
endif()
ot_add_test(transaction.settings_power_cut LABEL transaction TIMEOUT 300 LOCKS loop ENVIRONMENT ${ot_tx_env}
    COMMAND "${ot_tx}/settings_power_cut_test.sh" "$<TARGET_FILE:ot_power_cut>")
