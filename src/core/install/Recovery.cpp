#include "Recovery.h"

#include "InstallEngine.h"

#include <fcntl.h>
#include <unistd.h>

namespace ot::install
{
    namespace detail
    {
        bool Trash::take (const std::string& entry)
        {
            // Best effort, both: a trash that cannot be made (a full disk)
            // and an entry that cannot be moved leave the leftover where it
            // is, in nobody's way.
            if (! fd.isOpen() && ! unusable)
                unusable = fs::attempt ([this] { fd = makeFolder(); }).failed();

            const auto moveIn = [&]
            { return fs::renamePlain (folder.fd(), entry.c_str(), fd.get(), entry.c_str(), folder.path); };

            return ! unusable && fs::valueOr (fs::Renamed::crossDevice, moveIn) == fs::Renamed::done;
        }

        fs::Descriptor Trash::makeFolder() const
        {
            const auto name = folder.makeFolder (trashPrefix (folder.bundleName));
            return fs::openFolderAt (folder.fd(), name.c_str(), folder.pathOf (name));
        }

        Leftover resolve (const LockedFolder& folder, const std::string& name)
        {
            if (folder.kindOf (name) != fs::Kind::folder)
                return Leftover::spent;

            // One we cannot open (another user's) is kept, not failed on: it
            // holds nothing of ours to put back.
            const auto staging =
                fs::valueOr (fs::Descriptor(),
                             [&] { return fs::openFolderAt (folder.fd(), name.c_str(), folder.pathOf (name)); });

            if (! staging.isOpen())
                return Leftover::kept;

            const auto holds = [&staging] (const std::string& entry)
            { return fs::lookUp (staging.get(), entry.c_str()) != fs::Kind::absent; };

            if (holds (completeName) && holds (replacesName) && folder.kindOf (folder.bundle) != fs::Kind::absent)
                folder.removeTree (folder.fd(), folder.bundle.c_str(), folder.bundlePath());

            if (folder.kindOf (folder.bundle) != fs::Kind::absent)
                return Leftover::spent;

            for (const auto& candidate : { std::string (completeName), folder.previous })
            {
                if (! holds (candidate))
                    continue;

                putInPlace (folder, staging.get(), candidate.c_str());
                folder.sync();
                break;
            }

            return Leftover::spent;
        }

        void recoverLocked (const LockedFolder& folder)
        {
            const auto names = fs::listFolder (folder.fd(), folder.path);
            const auto prefix = stagingPrefix (folder.bundleName);
            Trash trash (folder);

            for (const auto& name : names)
                if (hasOurName (name, prefix) && resolve (folder, name) == Leftover::spent)
                    trash.take (name);
        }
    } // namespace detail

    using namespace detail;

    //==============================================================================
    // Start-up never creates a format folder. A folder another instance is
    // working in is left to that instance; the next step here recovers under
    // the lock.
    juce::Result recover (const juce::File& folder, const juce::String& bundleName)
    {
        return inExistingFolder (folder, bundleName,
                                 [&]
                                 {
                                     LockedFolder locked (folder, bundleName);

                                     if (locked.tryLock())
                                         recoverLocked (locked);
                                 });
    }

    juce::Result emptyTrash (const juce::File& folder, const juce::String& bundleName,
                             const std::function<bool()>& shouldStop)
    {
        return inExistingFolder (
            folder, bundleName,
            [&]
            {
                const auto path = folder.getFullPathName();
                const auto dir = fs::openFolder (folder);
                const auto mount = fs::mountOf (dir.get(), path);
                const auto names = fs::listFolder (dir.get(), path);
                const auto prefix = trashPrefix (bundleName);
                juce::StringArray failures;

                // Best effort, trash folder by trash folder and entry by
                // entry: what cannot be deleted stays for the next time, and
                // every failure is told once the rest is done.
                const auto tried = [&failures] (auto&& work)
                {
                    const auto outcome = fs::attempt (work);

                    if (outcome.failed())
                        failures.add (outcome.getErrorMessage());

                    return outcome.wasOk();
                };

                for (const auto& name : names)
                {
                    if (! hasOurName (name, prefix))
                        continue;

                    const auto trashPath = path + "/" + juce::String::fromUTF8 (name.c_str());
                    fs::Descriptor trash;
                    std::vector<std::string> entries;

                    if (! tried (
                            [&]
                            {
                                trash = fs::openFolderAt (dir.get(), name.c_str(), trashPath);
                                entries = fs::listFolder (trash.get(), trashPath);
                            }))
                        continue;

                    // File by file, so that a stop request waits for one
                    // unlink at most; a leftover half deleted stays in the
                    // trash for the next time.
                    for (const auto& entry : entries)
                    {
                        if (shouldStop && shouldStop())
                            return;

                        const auto entryPath = trashPath + "/" + juce::String::fromUTF8 (entry.c_str());
                        tried ([&] { fs::removeTree (trash.get(), entry.c_str(), mount, entryPath, shouldStop); });

                        if (shouldStop && shouldStop())
                            return;
                    }

                    trash.close();

                    if (::unlinkat (dir.get(), name.c_str(), AT_REMOVEDIR) != 0)
                        failures.add (fs::failure ("cannot remove " + trashPath).getErrorMessage());
                }

                if (! failures.isEmpty())
                    fs::fail (failures.joinIntoString ("; "));
            });
    }
} // namespace ot::install
