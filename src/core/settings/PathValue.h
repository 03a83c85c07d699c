#pragma once

#include <juce_core/juce_core.h>

// Folder paths that come from outside the program (the home folder, values in
// the settings file), turned into juce::File with bounded work. The File
// constructor's own clean-up of "." and ".." is quadratic in the number of
// steps, and File::createDirectory recurses once per component.
namespace ot::paths
{
    // A longer value, or one with more steps, names no usable folder.
    inline constexpr int maxPathBytes = 4096;
    inline constexpr int maxComponents = 1024;

    // The home folder every path of the program is built from. HOME when it
    // is an absolute path; otherwise (unset, empty or relative) the user
    // database's entry. File() when that path cannot be named exactly by a
    // juce::File: not valid UTF-8, or over the limits above. A File would
    // decode such bytes into another path, so nothing is built from it.
    juce::File homeFolder();

    // An absolute "/"-separated path with empty and "." steps dropped and each
    // ".." removing the step before it (at the root it stays at the root),
    // in one pass.
    juce::String normalise (const juce::String& absolutePath);

    // The folder a settings value names, or File() when it names no usable
    // folder (empty, over the limits, or below a home that cannot be named).
    // "~" and "~/..." are below homeFolder(), "~name/..." below that user's
    // home, and a relative value below the working directory.
    juce::File folderFromValue (const juce::String& value);
} // namespace ot::paths
