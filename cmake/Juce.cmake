# Debian's JUCE package rejects a version argument here.
find_package(JUCE CONFIG REQUIRED)

# The GUI modules are compiled once, into this library, and shared by the
# installer and its tests.
add_library(ot_juce STATIC)

target_link_libraries(ot_juce
    PRIVATE
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        # Debian's JUCE decodes images with the system libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_compile_definitions(ot_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # The tests pump the message loop for a while to let real X events in.
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
    INTERFACE
        $<TARGET_PROPERTY:ot_juce,COMPILE_DEFINITIONS>)

target_include_directories(ot_juce
    INTERFACE
        $<TARGET_PROPERTY:ot_juce,INCLUDE_DIRECTORIES>)

set_target_properties(ot_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

if(OT_SANITIZE)
    set(ot_sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(ot_juce PUBLIC ${ot_sanitizer_flags})
    target_link_options(ot_juce PUBLIC -fsanitize=address,undefined)
endif()
