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

    // One step holds an advisory lock on its format folder: a second instance
    // waits for it, then runs its own step. Under the lock it first recovers
    // what interrupted steps left (see recover), then:
    //
    // Uninstall: removes the bundle path (a link as a link); nothing there is
    // success. Install: unpacks the archive into a hidden staging folder
    // inside the format folder (created if missing), checks and syncs every
    // file and folder written, and only then exchanges the old bundle for the
    // new one in one rename and syncs the format folder. The bundle path holds
    // a complete bundle, old or new, at every moment. The archive must hold
    // nothing but the bundle. Neither mode descends into another file system:
    // a mount point in the bundle fails the step before anything is removed.
    // A failed install leaves the old bundle as it was. The archive is read
    // in place, never copied, and the pages read are given back as it goes:
    // memory does not grow with the archive.
    juce::Result runStep (const Step& step, Mode mode);

    // Resolves the staging folders that killed or cut-off steps left in the
    // folder: a bundle missing from its path but complete in a leftover is put
    // back, everything else there is removed. Never creates the folder, and
    // leaves a folder alone while another instance holds its lock.
    juce::Result recover (const juce::File& folder, const juce::String& bundleName);

    // Runs the steps in order.
    std::vector<juce::Result> run (const std::vector<Step>& steps, Mode mode);

    // True only when there was at least one step and every one succeeded.
    bool allSucceeded (const std::vector<juce::Result>& results);
} // namespace ot::install
