# The views and panels in one library over ot_core, so the tests drive the
# same code the executable runs.
add_library(ot_installer_lib STATIC
    src/AccessibilityBridge.cpp
    src/AccessibilityBridge.h
    src/DisplayProbe.cpp
    src/DisplayProbe.h
    src/DrawnControls.h
    src/EmbeddedResources.h
    src/EulaText.cpp
    src/EulaText.h
    src/KeyboardNavigation.cpp
    src/KeyboardNavigation.h
    src/LookAndFeel.cpp
    src/LookAndFeel.h
    src/MainComponent.cpp
    src/MainComponent.h
    src/MainWindow.cpp
    src/MainWindow.h
    src/Palette.h
    src/panel_eula.cpp
    src/panel_eula.h
    src/panel_success.cpp
    src/panel_success.h
    src/panel_support.cpp
    src/panel_support.h
    src/X11ConnectionPump.cpp
    src/X11Keys.cpp
    src/X11Keys.h
    src/X11ConnectionPump.h
    src/X11Monitors.cpp
    src/X11Monitors.h
    src/X11SizeHints.cpp
    src/X11SizeHints.h
    src/X11WindowProperties.cpp
    src/X11WindowProperties.h)

target_link_libraries(ot_installer_lib PUBLIC ot_core ot_juce ot_resources)

add_executable(ot_installer src/Main.cpp)
target_link_libraries(ot_installer PRIVATE ot_installer_lib)

# Only these speak X11 directly (the window's size hints, properties and
# placement, the connection pump and the display probe); keep Xlib's macros out of every other file.
set_source_files_properties(src/DisplayProbe.cpp src/X11ConnectionPump.cpp src/X11Keys.cpp src/X11Monitors.cpp src/X11SizeHints.cpp src/X11WindowProperties.cpp
    PROPERTIES COMPILE_DEFINITIONS JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)
