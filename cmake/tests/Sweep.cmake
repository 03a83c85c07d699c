# The real executable against a few hundred hostile settings files: no crash,
# no hang, the file left as it was, and no write but the folders it names.
# Runs instances in parallel on private X displays; about five minutes.
ot_add_test(sweep.settings LABEL sweep TIMEOUT 900 SERIAL
    COMMAND "${CMAKE_SOURCE_DIR}/tests/sweep/settings_sweep.sh" "$<TARGET_FILE:ot_installer>")
