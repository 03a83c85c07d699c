# Everything but the process entry lives in one library, so the tests drive
# the same code the executable runs.
add_library(ot_installer_lib STATIC
    src/core/InstallEngine.cpp
    src/core/InstallEngine.h
    src/core/LinkOpener.cpp
    src/core/LinkOpener.h
    src/core/SharedSettings.cpp
    src/core/SharedSettings.h
    src/DrawnControls.h
    src/EulaText.cpp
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
    src/panel_support.h)

target_include_directories(ot_installer_lib PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(ot_installer_lib PUBLIC ot_juce ot_resources)

add_executable(ot_installer src/Main.cpp)
target_link_libraries(ot_installer PRIVATE ot_installer_lib)

# Only the window speaks X11 directly (its size hints); keep Xlib's macros
# out of every other file.
set_source_files_properties(src/MainWindow.cpp PROPERTIES COMPILE_DEFINITIONS JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)
