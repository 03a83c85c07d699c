#pragma once

#include "core/files/FileOps.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>

// The engine's own view of a format folder, shared by the transaction, the
// unpack and the recovery: the names a step leaves there, the folder under
// our lock, and the edge where the work on a folder ends. Not for use
// outside the engine.
namespace ot::install::detail
{
    namespace fs = ot::fileops;

    //==============================================================================
    // A staging folder ".<bundle>.staging-XXXXXX" sits beside the bundle and
    // holds, by name:
    //   "partial"            the archive while it is being unpacked;
    //   "new"                the whole new bundle, written, checked and synced;
    //   "<bundle>.previous"  an old bundle set aside by the plain-rename swap
    //                        (and by earlier installer versions);
    //   "replaces"           an empty marker: the bundle at the path is the
    //                        old one being removed in place, and "new" is to
    //                        take its place (file systems that cannot move
    //                        the old bundle);
    //   "removed"            a bundle being uninstalled.
    // Only "new" and "<bundle>.previous" are ever complete bundles, so only
    // they may be put back by the recovery. Spent leftovers are moved into a
    // trash folder ".<bundle>.trash-XXXXXX" beside them, and deleted later.
    inline constexpr const char* partialName = "partial";
    inline constexpr const char* completeName = "new";
    inline constexpr const char* replacesName = "replaces";
    inline constexpr const char* removedName = "removed";

    juce::String stagingPrefix (const juce::String& bundleName);
    juce::String trashPrefix (const juce::String& bundleName);

    // Whether name is prefix and six characters: one of our own leftovers.
    bool hasOurName (const std::string& name, const juce::String& prefix);

    // One entry of the folder: no path, and not the folder itself.
    bool isBundleName (const juce::String& name);

    // Whether the folder is there (links followed); any other error than
    // its absence fails the step.
    bool isFolder (const juce::File& folder);

    //==============================================================================
    // A format folder under our lock: the lock's descriptor, the mount that
    // removals stay on, and the bundle's names.
    class LockedFolder final
    {
    public:
        LockedFolder (const juce::File& dir, const juce::String& name);

        // Waits for another instance's step until the deadline, or
        // until the run is cancelled.
        void lock (std::chrono::steady_clock::time_point deadline, const fs::ShouldStop& cancelled);

        // False, with nothing done, while another instance holds it.
        bool tryLock();

        int fd() const noexcept { return folderLock.folder(); }

        juce::String pathOf (const std::string& name) const
        {
            return path + "/" + juce::String::fromUTF8 (name.c_str());
        }

        juce::String bundlePath() const { return pathOf (bundle); }

        fs::Kind kindOf (const std::string& name) const { return fs::lookUp (fd(), name.c_str()); }

        void sync() const { fs::sync (fd(), path); }

        void checkRemovable (int dir, const char* name, const juce::String& shownPath) const
        {
            fs::checkRemovable (dir, name, mount, shownPath);
        }

        void removeTree (int dir, const char* name, const juce::String& shownPath) const
        {
            fs::removeTree (dir, name, mount, shownPath);
        }

        // A new folder prefix + six characters in this one.
        std::string makeFolder (const juce::String& prefix) const { return fs::makeUniqueFolder (fd(), prefix, path); }

    private:
        void attach() { mount = fs::mountOf (fd(), path); }

        juce::File folder;
        fs::FolderLock folderLock;
        fs::Mount mount;

    public:
        const juce::String path, bundleName;
        const std::string bundle, previous;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockedFolder)
    };

    // Moves a bundle with a plain rename, or fails where the file system
    // cannot move it there.
    void renameOrFail (int fromDir, const char* from, int toDir, const char* to, const juce::String& shownPath);

    // Moves a bundle into the empty bundle path, never over anything.
    void putInPlace (const LockedFolder& folder, int fromDir, const char* from);

    //==============================================================================
    // The edge of the work on a format folder (runStep, recover,
    // emptyTrash): a folder and a bundle name that can be worked on, or
    // nothing is done; then work, whose failure becomes the Result, its
    // cause going to cause when given.
    template <typename Work>
    juce::Result atDestination (const juce::File& folder, const juce::String& bundleName, Work&& work,
                                fs::Cause* cause = nullptr)
    {
        if (folder == juce::File() || ! isBundleName (bundleName))
        {
            if (cause != nullptr)
                *cause = fs::Cause::of (fs::Cause::Kind::noDestination);

            return juce::Result::fail ("no destination");
        }

        return fs::attempt (work, cause);
    }

    // The same for work that only looks at what is there: a missing folder
    // is left missing (never created), with nothing to do.
    template <typename Work>
    juce::Result inExistingFolder (const juce::File& folder, const juce::String& bundleName, Work&& work)
    {
        return atDestination (folder, bundleName,
                              [&]
                              {
                                  if (isFolder (folder))
                                      work();
                              });
    }
} // namespace ot::install::detail
