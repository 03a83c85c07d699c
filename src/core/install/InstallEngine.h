#pragma once

#include "core/files/Cause.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <vector>

// Installs and removes plug-in bundles. No GUI here: the installer view hands
// it one step per selected format, and tests drive it directly. A failed
// result carries the technical reason, and its cause says what to tell the
// user (see Reasons.h).
namespace ot::install
{
    using Cause = fileops::Cause;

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

        // Until when the step waits for another instance's lock on the
        // folder; unset, lockWait from the step's start. A run gives all its
        // steps one deadline, so that no other instance holds it longer.
        std::chrono::steady_clock::time_point lockDeadline {};

        // The run's cancel, asked at each long wait: the lock wait, the
        // unpack, the sync. True there fails the step with "cancelled", its
        // old bundle as it was.
        std::function<bool()> cancelled;
    };

    constexpr std::chrono::seconds lockWait { 5 };

    // One step holds an advisory lock on its format folder: a second instance
    // waits for it until the step's lock deadline, then fails with nothing
    // changed. Under the lock it first recovers what interrupted steps left
    // (see recover), then:
    //
    // Uninstall: moves the bundle (a link as a link) out of its path into a
    // trash folder beside it; nothing there is success. Install: unpacks the archive into a hidden staging folder
    // inside the format folder (created if missing), checks and syncs every
    // file and folder written, and only then exchanges the old bundle for the
    // new one in one rename and syncs the format folder. What a step leaves
    // (the old bundle, a cut unpack) goes into the trash in one rename, never
    // deleted in the step: emptyTrash deletes it later. The bundle path holds
    // a complete bundle, old or new, at every moment where the file system
    // can exchange two entries. The archive must hold nothing but the bundle.
    // Both modes check that the old bundle can be removed before anything
    // changes: no mount point, no immutable or append-only file, nothing of
    // another user in a sticky folder. A failed step leaves the old bundle as
    // it was. The archive is read in place, never copied, and the pages read
    // are given back as it goes: memory does not grow with the archive.
    //
    // An install tells the observer, if any, after each archive entry and
    // each megabyte written, how many of the archive's bytes are unpacked;
    // when the observer answers false, the step stops there and fails, its
    // staging folder discarded and the old bundle as it was.
    //
    // A failed step's cause goes to cause, when given.
    using EntryObserver = std::function<bool (juce::int64 bytesDone, juce::int64 bytesTotal)>;
    juce::Result runStep (const Step& step, Mode mode, const EntryObserver& observer = {}, Cause* cause = nullptr);

    // Resolves the staging folders that killed or cut-off steps left in the
    // folder: a bundle missing from its path but complete in a leftover is put
    // back, and every other leftover is moved into a trash folder there (a
    // rename, so it is quick whatever the leftovers hold); emptyTrash deletes
    // them later. A leftover that cannot be moved (another user's) stays and
    // blocks nothing. Never creates the folder, and leaves a folder alone while
    // another instance holds its lock.
    juce::Result recover (const juce::File& folder, const juce::String& bundleName);

    // Deletes the trash folders of this bundle in the folder, entry by entry,
    // until shouldStop says so. What cannot be deleted stays for the next
    // time. Needs no lock: nothing in a trash folder is ever used again.
    juce::Result emptyTrash (const juce::File& folder, const juce::String& bundleName,
                             const std::function<bool()>& shouldStop = {});

    // True only when there was at least one step and every one succeeded.
    bool allSucceeded (const std::vector<juce::Result>& results);
} // namespace ot::install
