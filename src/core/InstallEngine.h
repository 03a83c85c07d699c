#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Installs and removes plug-in bundles. No GUI here: the installer view hands
// it one step per selected format, and tests drive it directly. A failed
// result carries the reason, for the tests; the view only shows the outcome.
namespace ot::install
{
    enum class Mode
    {
        install,
        uninstall
    };

    // One selected format.
    struct Step
    {
        juce::File folder;       // the format's destination folder
        juce::String bundleName; // e.g. "Pellum.vst3", the archive's single top-level entry
        const void* archiveData = nullptr;
        size_t archiveSize = 0;
    };

    // Uninstall: removes the bundle path (a link as a link); nothing there
    // is success. Install: unpacks the archive into a hidden staging folder
    // inside the format folder (created if missing), checks every file
    // written (size and CRC-32), and only then swaps the old bundle for the
    // new one by renames. The archive must hold nothing but the bundle. A
    // failed install leaves the old bundle and the folder as they were.
    // Each call makes its own copy of the archive and frees it on return.
    juce::Result runStep (const Step& step, Mode mode);

    // Runs the steps in order, one archive copy at a time.
    std::vector<juce::Result> run (const std::vector<Step>& steps, Mode mode);

    // True only when there was at least one step and every one succeeded.
    bool allSucceeded (const std::vector<juce::Result>& results);
} // namespace ot::install
