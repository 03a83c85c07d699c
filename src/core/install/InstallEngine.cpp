#include "InstallEngine.h"

#include "FormatFolder.h"
#include "Recovery.h"
#include "Unpack.h"

#include <fcntl.h>
#include <unistd.h>

// The install transaction: a step's lock, its staging folder and the swap.
// A step's failures go up as fileops::Failure to the step's edge
// (atDestination in runStep), where they become the step's Result;
// everything in between simply calls and goes on.
namespace ot::install
{
    using juce::Result;
    using namespace detail;

    namespace
    {
        using fs::fail;

        //==============================================================================
        // The step's own staging folder, made and opened beside the bundle.
        class Staging final
        {
        public:
            explicit Staging (const LockedFolder& f)
                : folder (f)
                , name (f.makeFolder (stagingPrefix (f.bundleName)))
                , path (f.pathOf (name))
            {
                try
                {
                    fd = fs::openFolderAt (folder.fd(), name.c_str(), path);
                }
                catch (const fs::Failure&)
                {
                    // Undone, and the failure goes on.
                    (void) ::unlinkat (folder.fd(), name.c_str(), AT_REMOVEDIR);
                    throw;
                }
            }

            // Runs the step's work in the staging folder, then finishes the
            // folder whatever happened: the one place where a step's failure
            // waits, for the folder to go first. A failure of the finish is
            // told after the work's, or after doneBut when the work
            // succeeded.
            template <typename Work>
            void run (Work&& work, const juce::String& doneBut)
            {
                fs::Cause workCause, finishCause;
                const auto outcome = fs::attempt (work, &workCause);
                const auto finished = fs::attempt ([this] { finish(); }, &finishCause);

                if (finished.failed())
                    fail ((outcome.wasOk() ? doneBut : outcome.getErrorMessage() + "; ") + finished.getErrorMessage(),
                          outcome.wasOk() ? finishCause : workCause);

                if (outcome.failed())
                    fail (outcome.getErrorMessage(), workCause);
            }

            const LockedFolder& folder;
            const std::string name;
            const juce::String path;
            fs::Descriptor fd;

        private:
            // Whatever happened, the staging folder goes: it holds the new
            // bundle after a failure, or the old one after success. Should the
            // bundle path have been left empty, a complete bundle from it is put
            // back first. Then the folder goes into the trash in one rename,
            // however much it holds: deleting it here would keep a closing
            // program waiting for the disk. Only where no trash folder can be
            // made (a full disk) is it removed here, to give the space back;
            // what cannot be removed either stays for the next recovery (best
            // effort, so its failure is given up on). Not synced: should a
            // power cut bring it back, the recovery resolves it again. Fails
            // only when the bundle path is left without the bundle this folder
            // holds for it.
            void finish()
            {
                fd.close();
                resolve (folder, name);

                if (! Trash (folder).take (name))
                    (void) fs::attempt ([this] { folder.removeTree (folder.fd(), name.c_str(), path); });
            }

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Staging)
        };

        // Locks the format folder (waiting for another instance's step until the
        // deadline), then resolves what earlier steps left there.
        void enter (LockedFolder& folder, const Step& step)
        {
            folder.lock (step.lockDeadline, step.cancelled);
            recoverLocked (folder);
        }

        //==============================================================================
        // For file systems that cannot move the old bundle (overlayfs and a
        // folder of its lower layer): the old bundle is removed where it is,
        // then the new one moved in. The marker, synced first, lets the
        // recovery finish the job after a kill in between; the bundle path is
        // empty or partial until then.
        void swapInPlace (const LockedFolder& folder, const Staging& staging)
        {
            fs::Descriptor marker (
                ::openat (staging.fd.get(), replacesName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));

            if (! marker.isOpen() || ! marker.close())
                fs::failSystem (staging.path + "/" + replacesName);

            fs::sync (staging.fd.get(), staging.path);
            folder.removeTree (folder.fd(), folder.bundle.c_str(), folder.bundlePath());
            putInPlace (folder, staging.fd.get(), completeName);
        }

        // For file systems without RENAME_EXCHANGE: two plain renames, with an
        // empty bundle path in between. A kill there leaves both bundles
        // complete in the staging folder, and the recovery puts one back.
        void swapByRenames (const LockedFolder& folder, const Staging& staging)
        {
            if (fs::renamePlain (folder.fd(), folder.bundle.c_str(), staging.fd.get(), folder.previous.c_str(),
                                 staging.path)
                == fs::Renamed::crossDevice)
                return swapInPlace (folder, staging);

            try
            {
                renameOrFail (staging.fd.get(), completeName, folder.fd(), folder.bundle.c_str(), folder.bundlePath());
            }
            catch (const fs::Failure& moved)
            {
                // Undone: the old bundle goes back, and the failure goes on,
                // with that of the way back should it fail too.
                const auto back = fs::attempt (
                    [&] {
                        renameOrFail (staging.fd.get(), folder.previous.c_str(), folder.fd(), folder.bundle.c_str(),
                                      folder.bundlePath());
                    });

                if (back.failed())
                    fail (moved.message + "; moving the previous bundle back failed too (" + back.getErrorMessage()
                              + ")",
                          moved.cause);

                throw;
            }
        }

        // Puts the staged bundle at the bundle path. An old bundle there is
        // exchanged with it in one step, so the path always holds one complete
        // bundle; it then sits in the staging folder.
        void swap (const LockedFolder& folder, const Staging& staging)
        {
            if (folder.kindOf (folder.bundle) == fs::Kind::absent)
                return putInPlace (folder, staging.fd.get(), completeName);

            // Checked before anything moves: an old bundle we could not remove
            // completely is left as it is.
            folder.checkRemovable (folder.fd(), folder.bundle.c_str(), folder.bundlePath());

            const auto how = fs::rename2 (staging.fd.get(), completeName, folder.fd(), folder.bundle.c_str(),
                                          fs::Swap::exchange, folder.bundlePath());

            if (how == fs::Renamed::flagsRefused)
                return swapByRenames (folder, staging);

            if (how == fs::Renamed::crossDevice)
                return swapInPlace (folder, staging);

            // Should the old bundle have become unremovable since the check, it
            // goes back while nothing of it is removed yet, and the failure
            // goes on.
            try
            {
                folder.checkRemovable (staging.fd.get(), completeName, staging.path + "/" + completeName);
            }
            catch (const fs::Failure&)
            {
                fs::rename2 (staging.fd.get(), completeName, folder.fd(), folder.bundle.c_str(), fs::Swap::exchange,
                             folder.bundlePath());
                throw;
            }
        }

        //==============================================================================
        void uninstall (const Step& step)
        {
            // No folder, no bundle; an uninstall never creates the folder.
            if (! isFolder (step.folder))
                return;

            LockedFolder folder (step.folder, step.bundleName);
            enter (folder, step);

            if (folder.kindOf (folder.bundle) == fs::Kind::absent)
                return;

            folder.checkRemovable (folder.fd(), folder.bundle.c_str(), folder.bundlePath());

            // The bundle leaves its path in one rename; what is then removed is
            // out of sight, and a kill during the removal leaves only a leftover
            // for the recovery. Where the bundle cannot be moved, it is removed
            // where it is.
            Staging staging (folder);
            staging.run (
                [&]
                {
                    if (fs::renamePlain (folder.fd(), folder.bundle.c_str(), staging.fd.get(), removedName,
                                         staging.path)
                        == fs::Renamed::crossDevice)
                        folder.removeTree (folder.fd(), folder.bundle.c_str(), folder.bundlePath());

                    folder.sync();

                    // Gone only when lstat says so.
                    if (folder.kindOf (folder.bundle) != fs::Kind::absent)
                        fail (folder.bundlePath() + " is still there");
                },
                {});
        }

        // Staged install: the archive is checked, then unpacked into a hidden
        // folder beside the bundle, checked and synced there, and only then
        // swapped with the old bundle, which is removed afterwards. The format
        // folder is synced after the swap, so a reported success survives a
        // power cut.
        void install (const Step& step, const EntryObserver& observer)
        {
            Archive archive (step.archiveData, step.archiveSize, step.bundleName);
            fs::makeFolders (step.folder, true);

            LockedFolder folder (step.folder, step.bundleName);
            enter (folder, step);

            Staging staging (folder);
            staging.run (
                [&]
                {
                    archive.stage (staging.fd.get(), staging.path, observer, step.cancelled);
                    swap (folder, staging);
                    folder.sync();
                },
                "installed, but ");
        }
    } // namespace

    //==============================================================================
    juce::Result runStep (const Step& step, Mode mode, const EntryObserver& observer, Cause* cause)
    {
        auto timed = step;

        if (timed.lockDeadline == std::chrono::steady_clock::time_point {})
            timed.lockDeadline = std::chrono::steady_clock::now() + lockWait;

        return atDestination (
            step.folder, step.bundleName,
            [&]
            {
                if (mode == Mode::install)
                    install (timed, observer);
                else
                    uninstall (timed);
            },
            cause);
    }

    bool allSucceeded (const std::vector<juce::Result>& results)
    {
        if (results.empty())
            return false;

        for (const auto& r : results)
            if (r.failed())
                return false;

        return true;
    }
} // namespace ot::install
