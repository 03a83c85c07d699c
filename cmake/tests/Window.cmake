# The real executable under Xvfb: its window with and without a window
# manager, and its pixels idle, hovered and pressed.
set(ot_gui_tests "${CMAKE_SOURCE_DIR}/tests/gui")

foreach(wm none openbox)
    ot_add_test(window.${wm} LABEL window TIMEOUT 240
        COMMAND "${ot_gui_tests}/window_test.sh" "$<TARGET_FILE:ot_installer>" ${wm})
endforeach()

ot_add_test(window.look LABEL window TIMEOUT 240
    COMMAND "${ot_gui_tests}/look_test.sh" "$<TARGET_FILE:ot_installer>")

# No display to open: one line on stderr, status 1, nothing written, and no
# guess at ":0" (each case starts an X server of its own in a namespace:
# 85 s at a load of 18 on 2 cores). Link clicks with a failing opener: no
# zombie children, nothing changes.
ot_add_test(window.no_display LABEL window TIMEOUT 300
    COMMAND "${ot_gui_tests}/no_display_test.sh" "$<TARGET_FILE:ot_installer>")
ot_add_test(window.links LABEL window TIMEOUT 240
    COMMAND "${ot_gui_tests}/links_test.sh" "$<TARGET_FILE:ot_installer>")

# Under openbox: the hints as the window manager reads them, maximise and
# restore through the frame's own buttons, and an install while maximised.
ot_add_test(window.maximise LABEL window TIMEOUT 240
    COMMAND "${ot_gui_tests}/maximise_test.sh" "$<TARGET_FILE:ot_installer>")

# The window manager's changes redrawn with no input to wake the program.
ot_add_test(window.redraw LABEL window TIMEOUT 240
    COMMAND "${ot_gui_tests}/redraw_test.sh" "$<TARGET_FILE:ot_installer>")

# test.sh runs the suite on an X server of its own, whatever DISPLAY names.
ot_add_test(window.own_display LABEL window TIMEOUT 300
    COMMAND "${ot_gui_tests}/own_display_test.sh" "${CMAKE_SOURCE_DIR}/test.sh")

# What the desktop reads off the window (name, icon, pings, startup
# notification), where it opens on two monitors, a small screen with a
# panel, and root properties out of range: each on an X server of its own.
foreach(mode properties pings monitors small hostile)
    ot_add_test(window.desktop.${mode} LABEL window TIMEOUT 180
        COMMAND "${ot_gui_tests}/desktop_test.sh" "$<TARGET_FILE:ot_installer>" ${mode})
endforeach()

# The desktop's text size and high-contrast setting, published by xsettingsd
# on a display of each test's own under openbox: the window's size and text
# heights beside a GTK label, the contrast of every text and control, and
# the settings portal's contrast on a session bus of the test's own.
foreach(mode scale contrast portal)
    ot_add_test(window.desktop_look.${mode} LABEL window TIMEOUT 300 SERIAL
        COMMAND "${ot_gui_tests}/desktop_look_test.sh" "$<TARGET_FILE:ot_installer>" ${mode})
endforeach()
