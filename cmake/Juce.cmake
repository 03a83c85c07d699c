# Debian's JUCE package rejects a version argument here.
find_package(JUCE CONFIG REQUIRED)

# Two libraries of JUCE modules, each compiled once and shared by every target
# that needs it: ot_juce_core (juce_core alone, for the logic that touches no
# pixels) and ot_juce (the GUI modules, on top of ot_juce_core).
set(ot_juce_definitions
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_APPLICATION=1)

if(OT_SANITIZE)
    set(ot_sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

# A JUCE module library: the modules' sources inside, their include paths,
# definitions and the sanitizer flags handed on to whoever links it.
function(ot_juce_module_library target)
    target_compile_definitions(${target}
        PUBLIC ${ot_juce_definitions}
        INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    if(OT_SANITIZE)
        target_compile_options(${target} PUBLIC ${ot_sanitizer_flags})
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()

add_library(ot_juce_core STATIC)
target_link_libraries(ot_juce_core
    PRIVATE
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
ot_juce_module_library(ot_juce_core)

# The GUI modules bring juce_core along as a dependency; their library is
# defined in a folder of its own, where juce_core's source is not compiled
# again (it comes from ot_juce_core).
add_subdirectory(cmake/juce_gui)
