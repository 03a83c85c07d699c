#include "InstallEngine.h"

#include "core/files/FileOps.h"
#include "core/files/SyncEntries.h"
#include "InPlaceStream.h"
#include "ZipDirectory.h"

#include <zlib.h> // JUCE inflates with the system zlib; its crc32 is the fast one

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ot::install
{
    using juce::Result;
    namespace fs = ot::fileops;

    namespace
    {
        using zip::DirectoryEntry;

        using fs::attempt;
        using fs::check;
        using fs::fail;

        // The archive fails its own checks: the user's copy is damaged.
        const auto damaged = fs::Cause::of (fs::Cause::Kind::damaged);

        //==============================================================================
        // A step's failures go up as fs::Failure to the step's edge (runStep,
        // recover, emptyTrash), where attempt makes them the step's Result;
        // everything in between simply calls and goes on. Where two parts of
        // a step fail, one Result tells both.
        Result combine (const Result& first, const Result& second)
        {
            if (first.wasOk())
                return second;

            return second.wasOk() ? first : Result::fail (first.getErrorMessage() + "; " + second.getErrorMessage());
        }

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
        constexpr const char* partialName = "partial";
        constexpr const char* completeName = "new";
        constexpr const char* replacesName = "replaces";
        constexpr const char* removedName = "removed";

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
            const auto p = prefix.toStdString();
            return name.size() == p.size() + 6 && name.compare (0, p.size(), p) == 0;
        }

        bool isBundleName (const juce::String& name)
        {
            return name.isNotEmpty() && ! name.containsChar ('/') && name != "." && name != "..";
        }

        //==============================================================================
        // A format folder under our lock: the lock's descriptor, the mount that
        // removals stay on, and the bundle's names.
        class LockedFolder final
        {
        public:
            LockedFolder (const juce::File& dir, const juce::String& name)
                : folder (dir)
                , path (dir.getFullPathName())
                , bundleName (name)
                , bundle (name.toStdString())
                , previous ((name + ".previous").toStdString())
            {
            }

            // Waits for another instance's step until the deadline, or
            // until the run is cancelled.
            void lock (std::chrono::steady_clock::time_point deadline, const fs::ShouldStop& cancelled)
            {
                folderLock.acquire (folder, deadline, cancelled);
                attach();
            }

            // False, with nothing done, while another instance holds it.
            bool tryLock()
            {
                if (! folderLock.tryAcquire (folder))
                    return false;

                attach();
                return true;
            }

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

            std::string makeFolder (const juce::String& prefix) const
            {
                return fs::within ("cannot write in " + path + ": ",
                                   [&] { return fs::makeUniqueFolder (fd(), prefix); });
            }

        private:
            void attach()
            {
                mount = fs::within (path + ": ", [this] { return fs::mountOf (fd()); });
            }

            juce::File folder;
            fs::FolderLock folderLock;
            fs::Mount mount;

        public:
            const juce::String path, bundleName;
            const std::string bundle, previous;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockedFolder)
        };

        void renameOrFail (int fromDir, const char* from, int toDir, const char* to, const juce::String& shownPath)
        {
            if (fs::renamePlain (fromDir, from, toDir, to, shownPath) != fs::Renamed::done)
                fail ("cannot move the bundle into " + shownPath + ": the file system cannot move it there");
        }

        // Moves a bundle into the empty bundle path, never over anything.
        void putInPlace (const LockedFolder& folder, int fromDir, const char* from)
        {
            // Without RENAME_NOREPLACE in the file system: under the folder lock no
            // instance of ours can have filled the path since it was found empty.
            if (fs::rename2 (fromDir, from, folder.fd(), folder.bundle.c_str(), fs::Swap::noReplace,
                             folder.bundlePath())
                != fs::Renamed::done)
                renameOrFail (fromDir, from, folder.fd(), folder.bundle.c_str(), folder.bundlePath());
        }

        //==============================================================================
        // The trash folder that a recovery moves spent leftovers into, made on
        // first use. Only renames: the deletion is emptyTrash's, later.
        class Trash final
        {
        public:
            explicit Trash (const LockedFolder& f)
                : folder (f)
            {
            }

            // False leaves the entry where it is (another user's folder, a file
            // system that cannot move it): it blocks nothing and is tried again
            // by the next recovery.
            bool take (const std::string& entry)
            {
                if (! fd.isOpen() && ! unusable)
                    unusable = attempt ([this] { fd = makeFolder(); }).failed();

                const auto moveIn = [&]
                { return fs::renamePlain (folder.fd(), entry.c_str(), fd.get(), entry.c_str(), folder.path); };

                return ! unusable && fs::valueOr (fs::Renamed::crossDevice, moveIn) == fs::Renamed::done;
            }

        private:
            fs::Descriptor makeFolder() const
            {
                const auto name = fs::makeUniqueFolder (folder.fd(), trashPrefix (folder.bundleName));
                return fs::openFolderAt (folder.fd(), name.c_str(), folder.pathOf (name));
            }

            const LockedFolder& folder;
            fs::Descriptor fd;
            bool unusable = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Trash)
        };

        enum class Leftover
        {
            spent, // nothing in it belongs at the bundle path any more
            kept   // it could not be looked into (another user's): left as it is
        };

        // Puts back what a leftover holds for the bundle path: a complete bundle
        // into an empty path, or, when the leftover says the bundle there was
        // being replaced in place, the new one over what remains of the old.
        // Fails only when the bundle path needs the leftover and cannot have it.
        Leftover resolve (const LockedFolder& folder, const std::string& name)
        {
            if (folder.kindOf (name) != fs::Kind::folder)
                return Leftover::spent;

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

        // What interrupted steps left in the locked folder: a bundle missing
        // from its path but complete in a leftover is put back, and every spent
        // leftover goes into the trash.
        void recoverLocked (const LockedFolder& folder)
        {
            const auto names = fs::listFolder (folder.fd(), folder.path);
            const auto prefix = stagingPrefix (folder.bundleName);
            Trash trash (folder);

            for (const auto& name : names)
                if (hasOurName (name, prefix) && resolve (folder, name) == Leftover::spent)
                    trash.take (name);
        }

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
                    (void) ::unlinkat (folder.fd(), name.c_str(), AT_REMOVEDIR);
                    throw;
                }
            }

            // Runs the step's work in the staging folder, then finishes the
            // folder whatever happened. A failure of the finish after the work
            // succeeded is told after doneBut.
            template <typename Work>
            void run (Work&& work, const juce::String& doneBut)
            {
                fs::Cause workCause, finishCause;
                const auto outcome = attempt (work, &workCause);
                const auto finished = attempt ([this] { finish(); }, &finishCause);

                if (outcome.wasOk() && finished.failed())
                    fail (doneBut + finished.getErrorMessage(), finishCause);

                check (combine (outcome, finished), outcome.failed() ? workCause : finishCause);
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
            // what cannot be removed either stays for the next recovery. Not
            // synced: should a power cut bring it back, the recovery resolves
            // it again. Fails only when the bundle path is left without the
            // bundle this folder holds for it.
            void finish()
            {
                fd.close();
                resolve (folder, name);

                if (! Trash (folder).take (name))
                    (void) attempt ([this] { folder.removeTree (folder.fd(), name.c_str(), path); });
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
        // What a step reports as it goes, and whether it may go on.
        class Progress final
        {
        public:
            Progress (const EntryObserver& o, juce::int64 total)
                : observer (o)
                , bytesTotal (total)
            {
            }

            // Stops the step (its staging folder is discarded) when the
            // observer says so.
            void advance (juce::int64 bytes)
            {
                bytesDone += bytes;

                if (observer && ! observer (bytesDone, bytesTotal))
                    fail ("cancelled", fs::Cause::of (fs::Cause::Kind::cancelled));
            }

        private:
            const EntryObserver& observer;
            const juce::int64 bytesTotal;
            juce::int64 bytesDone = 0;
        };

        constexpr juce::int64 writeBackChunk = 1 << 20;

        // Writes one file entry, at a path relative to the staging folder, and
        // checks it: every write, the byte count and the CRC-32 against the
        // directory. JUCE's own unpacker checks none of these, so a full disk
        // would pass as success there. Write-back of what is written starts as
        // it goes (as dpkg does), so that the sync after the whole unpack has
        // little left to wait for; the file is closed here.
        void writeFileEntry (juce::ZipFile& zip, int index, const DirectoryEntry& info, const Staging& staging,
                             const juce::String& relative, juce::HeapBlock<char>& buffer, int bufferSize,
                             Progress& progress)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

            if (in == nullptr)
                fail ("cannot read entry \"" + info.name + "\"", damaged);

            const auto target = staging.path + "/" + relative;
            fs::Descriptor fd (::openat (staging.fd.get(), relative.toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));

            if (! fd.isOpen())
                errno == EEXIST ? fail ("entry \"" + info.name + "\" collides with another entry", damaged)
                                : fs::failSystem (target, "open");

            juce::int64 written = 0, flushed = 0;
            auto crc = crc32 (0, nullptr, 0);

            const auto startWriteBack = [&]
            {
                if (written > flushed
                    && ::sync_file_range (fd.get(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE) != 0)
                    fs::failSystem (target, "sync_file_range");

                progress.advance (written - flushed);
                flushed = written;
            };

            for (;;)
            {
                // One byte more than stated, to notice an entry that is longer.
                const auto wanted = (int) juce::jmin ((juce::int64) bufferSize, info.uncompressedSize - written + 1);
                const auto got = in->read (buffer.get(), wanted);

                if (got <= 0)
                    break;

                written += got;

                if (written > info.uncompressedSize)
                    fail ("entry \"" + info.name + "\" is longer than its archive says", damaged);

                crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) got);

                for (const char* p = buffer.get(); p < buffer.get() + got;)
                {
                    const auto n = ::write (fd.get(), p, (size_t) (buffer.get() + got - p));

                    if (n < 0 && errno == EINTR)
                        continue;

                    if (n == 0)
                        fail (target + ": short write");

                    if (n < 0)
                        fs::failSystem (target, "write");

                    p += n;
                }

                if (written - flushed >= writeBackChunk)
                    startWriteBack();
            }

            if (written != info.uncompressedSize)
                fail ("entry \"" + info.name + "\" is shorter than its archive says", damaged);

            if ((juce::uint32) crc != info.crc)
                fail ("entry \"" + info.name + "\" fails its CRC-32 check", damaged);

            // The archive's date is best effort: a file system that cannot keep
            // it still holds the right bytes, so a failure here is not one of
            // the install's.
            const auto ms = zip.getEntry (index)->fileTime.toMilliseconds();
            const struct timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                               { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
            (void) ::futimens (fd.get(), times);

            startWriteBack();

            if (! fd.close())
                fs::failSystem (target, "close");
        }

        // Creates a folder below the staging folder, and the missing ones
        // above it; made lists every folder created, for the sync.
        void makeStagedFolder (const Staging& staging, const juce::String& relative, std::vector<juce::String>& made)
        {
            juce::String path;

            for (const auto& part : juce::StringArray::fromTokens (relative, "/", {}))
            {
                path = path.isEmpty() ? part : path + "/" + part;

                if (std::find (made.begin(), made.end(), path) != made.end())
                    continue;

                if (::mkdirat (staging.fd.get(), path.toRawUTF8(), 0777) != 0)
                    errno == EEXIST ? fail (staging.path + "/" + path + " collides with another entry", damaged)
                                    : fs::failSystem (staging.path + "/" + path, "mkdir");

                made.push_back (path);
            }
        }

        // What an unpack wrote, relative to the staging folder: the folders,
        // and each file handed to synced as soon as it is written.
        struct Written
        {
            std::vector<juce::String> folders;
            fs::StagedSync& synced;
        };

        // Unpacks the whole archive into staging/partial, entry by entry in
        // stored order: the bundle's top-level name becomes "partial".
        void unpack (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const Staging& staging,
                     Written& written, Progress& progress)
        {
            constexpr int bufferSize = 1 << 18;
            juce::HeapBlock<char> buffer ((size_t) bufferSize);

            for (int i = 0; i < (int) entries.size(); ++i)
            {
                const auto& info = entries[(size_t) i];
                auto path = info.name.replaceCharacter ('\\', '/');
                const auto isFolder = path.endsWithChar ('/');
                path = path.trimCharactersAtEnd ("/");

                // checkEntries made sure that the first element is the bundle.
                const auto rest = path.fromFirstOccurrenceOf ("/", false, false);
                const auto relative =
                    rest.isEmpty() ? juce::String (partialName) : juce::String (partialName) + "/" + rest;

                if (isFolder)
                {
                    makeStagedFolder (staging, relative, written.folders);
                    progress.advance (0);
                    continue;
                }

                if (relative.containsChar ('/'))
                    makeStagedFolder (staging, relative.upToLastOccurrenceOf ("/", false, false), written.folders);

                writeFileEntry (zip, i, info, staging, relative, buffer, bufferSize, progress);

                written.synced.add (relative);
            }
        }

        // Unpacks, syncing what it wrote and nothing else as it goes (a sync
        // of the whole file system would also wait for whatever other
        // programs left unsynced there); once every file and every folder of
        // the new bundle is synced, names it "new" and syncs the staging
        // folder: from here on it is complete.
        void stage (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const Staging& staging,
                    Progress& progress, const fs::ShouldStop& cancelled)
        {
            fs::StagedSync synced (staging.fd.get(), staging.path, cancelled);
            Written written { {}, synced };
            unpack (zip, entries, staging, written, progress);

            if (fs::lookUp (staging.fd.get(), partialName) == fs::Kind::absent)
                fail ("the archive did not produce the bundle", damaged);

            synced.finish ({ written.folders.rbegin(), written.folders.rend() });

            if (::renameat (staging.fd.get(), partialName, staging.fd.get(), completeName) != 0)
                fs::failSystem (staging.path + "/" + completeName);

            fs::sync (staging.fd.get(), staging.path);
        }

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
                const auto back = attempt (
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
            // goes back while nothing of it is removed yet.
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

        // Whether the folder is there (links followed); any other error than
        // its absence fails the step.
        bool isFolder (const juce::File& folder)
        {
            return fs::lookUp (AT_FDCWD, folder.getFullPathName().toRawUTF8(), true) == fs::Kind::folder;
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

        // Staged install: the archive is unpacked into a hidden folder beside the
        // bundle, checked and synced there, and only then swapped with the old
        // bundle, which is removed afterwards. The format folder is synced after
        // the swap, so a reported success survives a power cut.
        void install (const Step& step, const EntryObserver& observer)
        {
            // Our reading of the directory checks the names before the
            // framework's reader makes strings of them.
            std::vector<DirectoryEntry> entries;
            check (zip::readCentralDirectory (step.archiveData, step.archiveSize, entries), damaged);
            check (zip::checkEntries (entries, step.bundleName), damaged);

            // The archive is read in place, never copied; the zip reader owns the stream.
            auto stream = std::make_unique<InPlaceStream> (step.archiveData, step.archiveSize);
            juce::ZipFile zip (stream.release(), true);

            // Both readers must agree on the entries, as we write from JUCE's streams
            // and check against our own reading of the directory.
            if (zip.getNumEntries() != (int) entries.size())
                fail ("zip directory is damaged", damaged);

            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (zip.getEntry (i)->filename != entries[(size_t) i].name)
                    fail ("zip directory is damaged", damaged);

            fs::makeFolders (step.folder, true);

            LockedFolder folder (step.folder, step.bundleName);
            enter (folder, step);

            juce::int64 total = 0;

            for (const auto& entry : entries)
                total += entry.uncompressedSize;

            Progress progress (observer, total);
            Staging staging (folder);
            staging.run (
                [&]
                {
                    stage (zip, entries, staging, progress, step.cancelled);
                    swap (folder, staging);
                    folder.sync();
                },
                "installed, but ");
        }

        // The edge of the work on a format folder: a folder and a bundle name
        // that can be worked on, or nothing is done; then work, whose failure
        // becomes the Result.
        template <typename Work>
        Result atDestination (const juce::File& folder, const juce::String& bundleName, Work&& work,
                              fs::Cause* cause = nullptr)
        {
            if (folder == juce::File() || ! isBundleName (bundleName))
            {
                if (cause != nullptr)
                    *cause = fs::Cause::of (fs::Cause::Kind::noDestination);

                return Result::fail ("no destination");
            }

            return attempt (work, cause);
        }

        // The same for work that only looks at what is there: a missing folder
        // is left missing (never created), with nothing to do.
        template <typename Work>
        Result inExistingFolder (const juce::File& folder, const juce::String& bundleName, Work&& work)
        {
            return atDestination (folder, bundleName,
                                  [&]
                                  {
                                      if (isFolder (folder))
                                          work();
                                  });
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
                const auto mount = fs::mountOf (dir.get());
                const auto names = fs::listFolder (dir.get(), path);
                const auto prefix = trashPrefix (bundleName);
                auto outcome = Result::ok();

                for (const auto& name : names)
                {
                    if (! hasOurName (name, prefix))
                        continue;

                    const auto trashPath = path + "/" + juce::String::fromUTF8 (name.c_str());
                    fs::Descriptor trash;
                    std::vector<std::string> entries;
                    const auto opened = attempt (
                        [&]
                        {
                            trash = fs::openFolderAt (dir.get(), name.c_str(), trashPath);
                            entries = fs::listFolder (trash.get(), trashPath);
                        });

                    outcome = combine (outcome, opened);

                    if (opened.failed())
                        continue;

                    // File by file, so that a stop request waits for one
                    // unlink at most; a leftover half deleted stays in the
                    // trash for the next time.
                    for (const auto& entry : entries)
                    {
                        if (shouldStop && shouldStop())
                            return;

                        const auto entryPath = trashPath + "/" + juce::String::fromUTF8 (entry.c_str());
                        const auto removed = attempt (
                            [&] { fs::removeTree (trash.get(), entry.c_str(), mount, entryPath, shouldStop); });

                        if (shouldStop && shouldStop())
                            return;

                        outcome = combine (outcome, removed);
                    }

                    trash.close();

                    if (::unlinkat (dir.get(), name.c_str(), AT_REMOVEDIR) != 0)
                        outcome = combine (outcome, fs::failure ("cannot remove " + trashPath));
                }

                check (outcome);
            });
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
