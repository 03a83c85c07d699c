# The views and the desktop around them, in one library over ot_core, so the
# tests drive the same code the executable runs.
set(OT_VIEW                # what is drawn and clicked: the view, its panels, controls and keys
    src/view/DrawnControls.h
    src/view/EmbeddedResources.h
    src/view/EulaText.cpp
    src/view/EulaText.h
    src/view/KeyboardNavigation.cpp
    src/view/KeyboardNavigation.h
    src/view/LookAndFeel.cpp
    src/view/LookAndFeel.h
    src/view/MainComponent.cpp
    src/view/MainComponent.h
    src/view/MainComponentAccess.cpp
    src/view/MainComponentPaint.cpp
    src/view/Palette.h
    src/view/panel_eula.cpp
    src/view/panel_eula.h
    src/view/panel_success.cpp
    src/view/panel_success.h
    src/view/panel_support.cpp
    src/view/panel_support.h
    src/view/ScreenReaderView.cpp
    src/view/ScreenReaderView.h
    src/view/WordCaretKeys.cpp
    src/view/WordCaretKeys.h)
set(OT_PLATFORM            # libraries opened at run time, calls posted to the message loop
    src/platform/LateLibrary.cpp
    src/platform/LateLibrary.h
    src/platform/PostedCall.h
    src/platform/SettingsPortal.cpp
    src/platform/SettingsPortal.h)
set(OT_PLATFORM_X11        # the only files that speak Xlib, all through X11Connection
    src/platform/x11/DisplayProbe.cpp
    src/platform/x11/DisplayProbe.h
    src/platform/x11/X11DesktopSettings.cpp
    src/platform/x11/X11DesktopSettings.h
    src/platform/x11/X11Connection.cpp
    src/platform/x11/X11Connection.h
    src/platform/x11/X11ConnectionPump.cpp
    src/platform/x11/X11ConnectionPump.h
    src/platform/x11/X11Keys.cpp
    src/platform/x11/X11Keys.h
    src/platform/x11/X11Monitors.cpp
    src/platform/x11/X11Monitors.h
    src/platform/x11/X11SizeHints.cpp
    src/platform/x11/X11SizeHints.h
    src/platform/x11/X11WindowCreation.cpp
    src/platform/x11/X11WindowCreation.h
    src/platform/x11/X11WindowProperties.cpp
    src/platform/x11/X11WindowProperties.h)
set(OT_PLATFORM_ACCESS     # the view for screen readers, through AccessibleView alone
    src/platform/access/AccessibilityBridge.cpp
    src/platform/access/AccessibilityBridge.h)
set(OT_PLATFORM_ACCESS_ATK # its rooms, built with the ATK headers only (cmake/Accessibility.cmake)
    src/platform/access/AtkApi.cpp
    src/platform/access/AtkApi.h
    src/platform/access/AtkObjects.cpp
    src/platform/access/AtkRegistration.cpp
    src/platform/access/AtkText.cpp
    src/platform/access/BridgeState.h
    src/platform/access/GlibLoop.cpp
    src/platform/access/GlibLoop.h
    src/platform/access/KeySnoop.cpp)
set(OT_APP                 # the window and the application
    src/app/MainWindow.cpp
    src/app/MainWindow.h
    src/app/MainWindowDesktopLook.cpp
    src/app/MainWindowPlacement.cpp
    src/app/MainWindowStartUp.cpp)

add_library(ot_installer_lib STATIC ${OT_VIEW} ${OT_PLATFORM} ${OT_PLATFORM_X11} ${OT_PLATFORM_ACCESS} ${OT_APP})
target_link_libraries(ot_installer_lib PUBLIC ot_core ot_juce ot_resources)

add_executable(ot_installer src/app/Main.cpp)
target_link_libraries(ot_installer PRIVATE ot_installer_lib)

# Keep Xlib's macros out of every file but those that speak X11.
list(FILTER OT_PLATFORM_X11 INCLUDE REGEX "\\.cpp$")
set_source_files_properties(${OT_PLATFORM_X11} PROPERTIES COMPILE_DEFINITIONS JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)

# The sanitizer build: each program that links the views keeps the X11
# extension library loaded until exit, for the leak checker.
if(OT_SANITIZE)
    target_sources(ot_installer_lib INTERFACE "${CMAKE_SOURCE_DIR}/src/platform/x11/SanitizerKeptLibraries.cpp")
endif()
