# The real executable under Xvfb: its window with and without a window
# manager, and its pixels idle, hovered and pressed.
set(ot_gui_tests "${CMAKE_SOURCE_DIR}/tests/gui")

foreach(wm none openbox)
    ot_add_test(window.${wm} LABEL window TIMEOUT 120 SERIAL
        COMMAND "${ot_gui_tests}/window_test.sh" "$<TARGET_FILE:ot_installer>" ${wm})
endforeach()

ot_add_test(window.look LABEL window TIMEOUT 120 SERIAL
    COMMAND "${ot_gui_tests}/look_test.sh" "$<TARGET_FILE:ot_installer>")
