# The real executable against a few hundred hostile settings files (and
# things that are no file at all): no crash, no hang, the file left as it
# was, no write but the folders it names, and the peak memory of each start
# within its budget. Runs instances in parallel on private X displays; about
# three minutes on this 2-core machine, busy with other work.
ot_add_test(sweep.settings LABEL sweep TIMEOUT 900 SERIAL
    COMMAND "${CMAKE_SOURCE_DIR}/tests/sweep/settings_sweep.sh" "$<TARGET_FILE:ot_installer>")
