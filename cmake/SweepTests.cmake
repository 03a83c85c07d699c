# The real executable against a few hundred hostile settings files: no crash,
# no hang, the file left as it was, and no write but the folders it names.
# Runs instances in parallel on private X displays; about five minutes.
add_test(NAME sweep.settings
    COMMAND "${CMAKE_SOURCE_DIR}/tests/sweep/settings_sweep.sh" "$<TARGET_FILE:ot_installer>"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
set_tests_properties(sweep.settings PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
