/*
 * Names and recognises the engine's leftovers beside a bundle, locks a format folder and moves
 * bundles into it by rename. A LockedFolder has its descriptor and mount only once lock or tryLock
 * has succeeded, so one of them comes before any work through fd. putInPlace first tries the
 * rename that refuses to replace, then falls back on renameOrFail.
 */
#include "FormatFolder.h"

#include <fcntl.h>

namespace ot::install::detail
{
    juce::String stagingPrefix (const juce::String& bundleName)
    {
        return "." + bundleName + ".staging-";
    }

    juce::String trashPrefix (const juce::String& bundleName)
    {
        return "." + bundleName + ".trash-";
    }

    bool hasOurName (const std::string& name, const juce::String& prefix)
    {
        // The length must match exactly: for "Pellum.vst3" the staging prefix has 21 bytes, so
        // only names of 27 bytes pass. The last six may be any bytes.
        const auto p = prefix.toStdString();
        return name.size() == p.size() + 6 && name.compare (0, p.size(), p) == 0;
    }

    bool isBundleName (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsChar ('/') && name != "." && name != "..";
    }

    bool isFolder (const juce::File& folder)
    {
        return fs::lookUp (AT_FDCWD, folder.getFullPathName().toRawUTF8(), true) == fs::Kind::folder;
    }

    //==============================================================================
    LockedFolder::LockedFolder (const juce::File& dir, const juce::String& name)
        : folder (dir)
        , path (dir.getFullPathName())
        , bundleName (name)
        , bundle (name.toStdString())
        , previous ((name + ".previous").toStdString())
    {
    }

    void LockedFolder::lock (std::chrono::steady_clock::time_point deadline, const fs::ShouldStop& cancelled)
    {
        // The lock comes first, as attach reads the mount through the descriptor the lock holds.
        folderLock.acquire (folder, deadline, cancelled);
        attach();
    }

    bool LockedFolder::tryLock()
    {
        if (! folderLock.tryAcquire (folder))
            return false;

        attach();
        return true;
    }

    //==============================================================================
    void renameOrFail (int fromDir, const char* from, int toDir, const char* to, const juce::String& shownPath)
    {
        // Every outcome but done, crossDevice among them, becomes a failure here, so a normal
        // return means that the bundle has moved.
        if (fs::renamePlain (fromDir, from, toDir, to, shownPath) != fs::Renamed::done)
            fs::fail ("cannot move the bundle into " + shownPath + ": the file system cannot move it there");
    }

    void putInPlace (const LockedFolder& folder, int fromDir, const char* from)
    {
        // Without RENAME_NOREPLACE in the file system: under the folder lock no
        // instance of ours can have filled the path since it was found empty.
        if (fs::rename2 (fromDir, from, folder.fd(), folder.bundle.c_str(), fs::Swap::noReplace, folder.bundlePath())
            != fs::Renamed::done)
            renameOrFail (fromDir, from, folder.fd(), folder.bundle.c_str(), folder.bundlePath());
    }
} // namespace ot::install::detail
