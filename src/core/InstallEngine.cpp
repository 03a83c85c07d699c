#include "InstallEngine.h"

#include "FileOps.h"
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

        //==============================================================================
        // A staging folder ".<bundle>.staging-XXXXXX" sits beside the bundle and
        // holds, by name:
        //   "partial"            the archive while it is being unpacked;
        //   "new"                the whole new bundle, written, checked and synced;
        //   "<bundle>.previous"  an old bundle set aside by the plain-rename swap
        //                        (and by earlier installer versions);
        //   "removed"            a bundle being uninstalled.
        // Only "new" and "<bundle>.previous" are ever complete bundles, so only
        // they may be put back by the recovery.
        constexpr const char* partialName = "partial";
        constexpr const char* completeName = "new";
        constexpr const char* removedName = "removed";

        juce::String stagingPrefix (const juce::String& bundleName)
        {
            return "." + bundleName + ".staging-";
        }

        std::string previousName (const juce::String& bundleName)
        {
            return (bundleName + ".previous").toStdString();
        }

        // The locked format folder a step works in.
        struct Folder
        {
            int fd = -1;
            juce::String path;
            fs::Mount mount;
            juce::String bundleName;
            std::string bundle;

            juce::String pathOf (const std::string& name) const
            {
                return path + "/" + juce::String::fromUTF8 (name.c_str());
            }
            juce::String bundlePath() const { return pathOf (bundle); }
        };

        Result combine (const Result& first, const Result& second)
        {
            if (first.wasOk())
                return second;

            return second.wasOk() ? first : Result::fail (first.getErrorMessage() + "; " + second.getErrorMessage());
        }

        // Removes a staging folder. Not synced: should a power cut bring it
        // back, the recovery removes it again.
        Result removeStaging (const Folder& folder, const std::string& name)
        {
            return fs::removeTree (folder.fd, name.c_str(), folder.mount, folder.pathOf (name));
        }

        // Moves a bundle into the empty bundle path, never over anything.
        Result putInPlace (const Folder& folder, int fromDir, const char* from)
        {
            bool refused = false;

            if (auto r = fs::rename2 (fromDir, from, folder.fd, folder.bundle.c_str(), fs::Swap::noReplace, refused,
                                      folder.bundlePath());
                r.failed() || ! refused)
                return r;

            // The file system has no RENAME_NOREPLACE. Under the folder lock no
            // instance of ours can have filled the path since it was found empty.
            return fs::renamePlain (fromDir, from, folder.fd, folder.bundle.c_str(), folder.bundlePath());
        }

        // Resolves one staging folder: when the bundle path is empty and the
        // staging folder holds a complete bundle, that bundle is put back; then
        // the staging folder is removed. A failed put-back keeps it for later.
        Result resolveStaging (const Folder& folder, const std::string& name)
        {
            fs::Kind bundleKind {}, stagingKind {};

            if (auto r = fs::lookUp (folder.fd, folder.bundle.c_str(), bundleKind); r.failed())
                return r;

            if (auto r = fs::lookUp (folder.fd, name.c_str(), stagingKind); r.failed())
                return r;

            if (bundleKind == fs::Kind::absent && stagingKind == fs::Kind::folder)
            {
                fs::Descriptor staging;

                if (auto r = fs::openFolderAt (folder.fd, name.c_str(), folder.pathOf (name), staging); r.failed())
                    return r;

                for (const auto& candidate : { std::string (completeName), previousName (folder.bundleName) })
                {
                    fs::Kind kind {};

                    if (auto r = fs::lookUp (staging.get(), candidate.c_str(), kind); r.failed())
                        return r;

                    if (kind == fs::Kind::absent)
                        continue;

                    if (auto r = putInPlace (folder, staging.get(), candidate.c_str()); r.failed())
                        return r;

                    if (auto r = fs::sync (folder.fd, folder.path); r.failed())
                        return r;

                    break;
                }
            }

            return removeStaging (folder, name);
        }

        // Resolves what interrupted steps left in the locked folder: a bundle
        // missing from its path but complete in a leftover is put back, and
        // every leftover is removed.
        Result recoverLocked (const Folder& folder)
        {
            std::vector<std::string> names;

            if (auto r = fs::listFolder (folder.fd, names, folder.path); r.failed())
                return r;

            const auto prefix = stagingPrefix (folder.bundleName).toStdString();

            for (const auto& name : names)
                if (name.size() == prefix.size() + 6 && name.compare (0, prefix.size(), prefix) == 0)
                    if (auto r = resolveStaging (folder, name); r.failed())
                        return r;

            return Result::ok();
        }

        // The step's view of a format folder it holds the lock of.
        Result attach (const fs::FolderLock& lock, const juce::File& dir, const juce::String& bundleName,
                       Folder& folder)
        {
            folder.fd = lock.folder();
            folder.path = dir.getFullPathName();
            folder.bundleName = bundleName;
            folder.bundle = bundleName.toStdString();

            if (auto r = fs::mountOf (folder.fd, folder.mount); r.failed())
                return Result::fail (folder.path + ": " + r.getErrorMessage());

            return Result::ok();
        }

        // Locks the format folder (waiting for another instance's step to end),
        // then resolves what earlier steps left there.
        Result enter (const juce::File& dir, const juce::String& bundleName, fs::FolderLock& lock, Folder& folder)
        {
            if (auto r = lock.acquire (dir); r.failed())
                return r;

            if (auto r = attach (lock, dir, bundleName, folder); r.failed())
                return r;

            return recoverLocked (folder);
        }

        bool isBundleName (const juce::String& name)
        {
            return name.isNotEmpty() && ! name.containsChar ('/') && name != "." && name != "..";
        }

        //==============================================================================
        constexpr juce::int64 writeBackChunk = 1 << 20;

        // Writes one file entry and checks it: every write, the byte count and
        // the CRC-32 against the directory. JUCE's own unpacker checks none of
        // these, so a full disk would pass as success there.
        // The file stays open in fd for the sync that follows the whole unpack.
        Result writeFileEntry (juce::ZipFile& zip, int index, const DirectoryEntry& info, const juce::String& target,
                               juce::HeapBlock<char>& buffer, int bufferSize, fs::Descriptor& fd)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

            if (in == nullptr)
                return Result::fail ("cannot read entry \"" + info.name + "\"");

            const auto handle = ::open (target.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

            if (handle < 0)
                return errno == EEXIST ? Result::fail ("entry \"" + info.name + "\" collides with another entry")
                                       : fs::failure (target);

            fd.reset (handle);
            juce::int64 written = 0, flushed = 0;
            auto crc = crc32 (0, nullptr, 0);

            for (;;)
            {
                // One byte more than stated, to notice an entry that is longer.
                const auto wanted = (int) juce::jmin ((juce::int64) bufferSize, info.uncompressedSize - written + 1);
                const auto got = in->read (buffer.get(), wanted);

                if (got <= 0)
                    break;

                written += got;

                if (written > info.uncompressedSize)
                    return Result::fail ("entry \"" + info.name + "\" is longer than its archive says");

                crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) got);

                for (const char* p = buffer.get(); p < buffer.get() + got;)
                {
                    const auto n = ::write (fd.get(), p, (size_t) (buffer.get() + got - p));

                    if (n < 0 && errno == EINTR)
                        continue;

                    if (n <= 0)
                        return n == 0 ? Result::fail (target + ": short write") : fs::failure (target);

                    p += n;
                }

                // Starts writing back what is written while the rest is still
                // being inflated, so that the sync below has little left to wait
                // for (as dpkg does).
                if (written - flushed >= writeBackChunk)
                {
                    if (::sync_file_range (fd.get(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE) != 0)
                        return fs::failure (target);

                    flushed = written;
                }
            }

            if (written != info.uncompressedSize)
                return Result::fail ("entry \"" + info.name + "\" is shorter than its archive says");

            if ((juce::uint32) crc != info.crc)
                return Result::fail ("entry \"" + info.name + "\" fails its CRC-32 check");

            // The archive's date is best effort: a file system that cannot keep
            // it still holds the right bytes, so a failure here is not one of
            // the install's.
            const auto ms = zip.getEntry (index)->fileTime.toMilliseconds();
            const struct timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                               { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
            (void) ::futimens (fd.get(), times);
            return Result::ok();
        }

        // Creates a folder below the staging folder, and the missing ones
        // above it; made lists every folder created, for the sync.
        Result makeStagedFolder (const juce::String& root, const juce::String& relative,
                                 std::vector<juce::String>& made)
        {
            juce::String path;

            for (const auto& part : juce::StringArray::fromTokens (relative, "/", {}))
            {
                path = path.isEmpty() ? part : path + "/" + part;

                if (std::find (made.begin(), made.end(), path) != made.end())
                    continue;

                const auto full = root + "/" + path;

                if (::mkdir (full.toRawUTF8(), 0777) != 0)
                    return errno == EEXIST ? Result::fail (full + " collides with another entry") : fs::failure (full);

                made.push_back (path);
            }

            return Result::ok();
        }

        // What an unpack wrote: the files, still open, and the folders made.
        struct Written
        {
            std::vector<std::unique_ptr<fs::Descriptor>> files;
            std::vector<juce::String> fileNames, folders;
        };

        constexpr size_t maxOpenFiles = 32;

        Result syncAndClose (Written& written, size_t index)
        {
            auto& fd = *written.files[index];

            if (! fd.isOpen())
                return Result::ok();

            if (auto r = fs::sync (fd.get(), written.fileNames[index]); r.failed())
                return r;

            return fd.close() ? Result::ok() : fs::failure (written.fileNames[index]);
        }

        // Unpacks the whole archive into staging/partial, entry by entry in
        // stored order: the bundle's top-level name becomes "partial".
        Result unpack (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const juce::String& staging,
                       Written& written)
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
                    if (auto r = makeStagedFolder (staging, relative, written.folders); r.failed())
                        return r;

                    continue;
                }

                if (relative.containsChar ('/'))
                    if (auto r = makeStagedFolder (staging, relative.upToLastOccurrenceOf ("/", false, false),
                                                   written.folders);
                        r.failed())
                        return r;

                // A bundle of many files is synced as it goes, a few at a time,
                // to stay clear of the limit on open files.
                if (written.files.size() >= maxOpenFiles)
                    if (auto r = syncAndClose (written, written.files.size() - maxOpenFiles); r.failed())
                        return r;

                written.files.push_back (std::make_unique<fs::Descriptor>());
                written.fileNames.push_back (staging + "/" + relative);

                if (auto r = writeFileEntry (zip, i, info, written.fileNames.back(), buffer, bufferSize,
                                             *written.files.back());
                    r.failed())
                    return r;
            }

            return Result::ok();
        }

        // Unpacks, then syncs every file and every folder of the new bundle, and
        // only then names it "new" and syncs the staging folder: from here on
        // it is complete. The files are synced after the whole unpack, as dpkg
        // does: the first sync waits for what is still being written back, and
        // the others find little left to do.
        Result stage (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const juce::String& stagingPath,
                      int staging)
        {
            Written written;

            if (auto r = unpack (zip, entries, stagingPath, written); r.failed())
                return r;

            fs::Kind kind {};

            if (auto r = fs::lookUp (staging, partialName, kind); r.failed())
                return r;

            if (kind == fs::Kind::absent)
                return Result::fail ("the archive did not produce the bundle");

            for (size_t i = 0; i < written.files.size(); ++i)
                if (auto r = syncAndClose (written, i); r.failed())
                    return r;

            for (auto it = written.folders.rbegin(); it != written.folders.rend(); ++it)
            {
                fs::Descriptor fd;

                if (auto r = fs::openFolderAt (staging, it->toRawUTF8(), stagingPath + "/" + *it, fd); r.failed())
                    return r;

                if (auto r = fs::sync (fd.get(), stagingPath + "/" + *it); r.failed())
                    return r;
            }

            if (::renameat (staging, partialName, staging, completeName) != 0)
                return fs::failure (stagingPath + "/" + completeName);

            return fs::sync (staging, stagingPath);
        }

        // Puts the staged bundle at the bundle path. An old bundle there is
        // exchanged with it in one step, so the path always holds one complete
        // bundle; it then sits in the staging folder.
        Result swap (const Folder& folder, int staging, const std::string& stagingName)
        {
            fs::Kind kind {};

            if (auto r = fs::lookUp (folder.fd, folder.bundle.c_str(), kind); r.failed())
                return r;

            if (kind == fs::Kind::absent)
                return putInPlace (folder, staging, completeName);

            // Checked before anything moves: an old bundle we could not remove
            // completely (or one holding a mount point) is left as it is.
            if (auto r = fs::checkRemovable (folder.fd, folder.bundle.c_str(), folder.mount, folder.bundlePath());
                r.failed())
                return r;

            bool refused = false;

            if (auto r = fs::rename2 (staging, completeName, folder.fd, folder.bundle.c_str(), fs::Swap::exchange,
                                      refused, folder.bundlePath());
                r.failed() || ! refused)
                return r;

            // No RENAME_EXCHANGE on this file system: two plain renames, with an
            // empty bundle path in between. A kill there leaves both bundles
            // complete in the staging folder, and the recovery puts one back.
            const auto previous = previousName (folder.bundleName);

            if (auto r = fs::renamePlain (folder.fd, folder.bundle.c_str(), staging, previous.c_str(),
                                          folder.pathOf (stagingName));
                r.failed())
                return r;

            if (auto r = fs::renamePlain (staging, completeName, folder.fd, folder.bundle.c_str(), folder.bundlePath());
                r.failed())
            {
                if (auto back = fs::renamePlain (staging, previous.c_str(), folder.fd, folder.bundle.c_str(),
                                                 folder.bundlePath());
                    back.failed())
                    return Result::fail (r.getErrorMessage() + "; moving the previous bundle back failed too ("
                                         + back.getErrorMessage() + ")");

                return r;
            }

            return Result::ok();
        }

        //==============================================================================
        Result uninstall (const Step& step)
        {
            fs::Kind kind {};

            if (auto r = fs::lookUp (AT_FDCWD, step.folder.getFullPathName().toRawUTF8(), kind, true); r.failed())
                return r;

            // No folder, no bundle; an uninstall never creates the folder.
            if (kind != fs::Kind::folder)
                return Result::ok();

            fs::FolderLock lock;
            Folder folder;

            if (auto r = enter (step.folder, step.bundleName, lock, folder); r.failed())
                return r;

            if (auto r = fs::lookUp (folder.fd, folder.bundle.c_str(), kind); r.failed() || kind == fs::Kind::absent)
                return r;

            if (auto r = fs::checkRemovable (folder.fd, folder.bundle.c_str(), folder.mount, folder.bundlePath());
                r.failed())
                return r;

            // The bundle leaves its path in one rename; what is then removed is
            // out of sight, and a kill during the removal leaves only a leftover
            // for the recovery.
            std::string stagingName;

            if (auto r = fs::makeUniqueFolder (folder.fd, stagingPrefix (step.bundleName), stagingName); r.failed())
                return Result::fail (folder.path + ": " + r.getErrorMessage());

            fs::Descriptor staging;
            auto result = fs::openFolderAt (folder.fd, stagingName.c_str(), folder.pathOf (stagingName), staging);

            if (result.wasOk())
                result = fs::renamePlain (folder.fd, folder.bundle.c_str(), staging.get(), removedName,
                                          folder.pathOf (stagingName));

            if (result.wasOk())
                result = fs::sync (folder.fd, folder.path);

            // Gone only when lstat says so.
            if (result.wasOk())
                if (result = fs::lookUp (folder.fd, folder.bundle.c_str(), kind);
                    result.wasOk() && kind != fs::Kind::absent)
                    result = Result::fail (folder.bundlePath() + " is still there");

            staging.close();
            return combine (result, removeStaging (folder, stagingName));
        }

        // Staged install: the archive is unpacked into a hidden folder beside the
        // bundle, checked and synced there, and only then swapped with the old
        // bundle, which is removed afterwards. The format folder is synced after
        // the swap, so a reported success survives a power cut.
        Result install (const Step& step)
        {
            // The archive is read in place, never copied; the zip reader owns the stream.
            auto stream = std::make_unique<InPlaceStream> (step.archiveData, step.archiveSize);
            juce::ZipFile zip (stream.release(), true);

            std::vector<DirectoryEntry> entries;

            if (auto r = zip::readCentralDirectory (step.archiveData, step.archiveSize, entries); r.failed())
                return r;

            if (auto r = zip::checkEntries (entries, step.bundleName); r.failed())
                return r;

            // Both readers must agree on the entries, as we write from JUCE's streams
            // and check against our own reading of the directory.
            if (zip.getNumEntries() != (int) entries.size())
                return Result::fail ("zip directory is damaged");

            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (zip.getEntry (i)->filename != entries[(size_t) i].name)
                    return Result::fail ("zip directory is damaged");

            if (auto r = fs::makeFolders (step.folder, true); r.failed())
                return r;

            fs::FolderLock lock;
            Folder folder;

            if (auto r = enter (step.folder, step.bundleName, lock, folder); r.failed())
                return r;

            std::string stagingName;

            if (auto r = fs::makeUniqueFolder (folder.fd, stagingPrefix (step.bundleName), stagingName); r.failed())
                return Result::fail ("cannot write in " + folder.path + ": " + r.getErrorMessage());

            const auto stagingPath = folder.pathOf (stagingName);
            fs::Descriptor staging;
            auto result = fs::openFolderAt (folder.fd, stagingName.c_str(), stagingPath, staging);

            if (result.wasOk())
                result = stage (zip, entries, stagingPath, staging.get());

            if (result.wasOk())
                result = swap (folder, staging.get(), stagingName);

            if (result.wasOk())
                result = fs::sync (folder.fd, folder.path);

            // Whatever happened, the staging folder goes: it holds the new bundle
            // after a failure, or the old one after success. Should a failed
            // plain-rename swap have left the bundle path empty, a complete
            // bundle from it is put back first.
            staging.close();

            if (auto r = resolveStaging (folder, stagingName); r.failed())
                return result.wasOk() ? Result::fail ("installed, but " + r.getErrorMessage()) : combine (result, r);

            return result;
        }
    } // namespace

    //==============================================================================
    juce::Result runStep (const Step& step, Mode mode)
    {
        if (step.folder == juce::File() || ! isBundleName (step.bundleName))
            return Result::fail ("no destination");

        return mode == Mode::install ? install (step) : uninstall (step);
    }

    juce::Result recover (const juce::File& folder, const juce::String& bundleName)
    {
        if (folder == juce::File() || ! isBundleName (bundleName))
            return Result::fail ("no destination");

        fs::Kind kind {};

        if (auto r = fs::lookUp (AT_FDCWD, folder.getFullPathName().toRawUTF8(), kind, true); r.failed())
            return r;

        // Start-up never creates a format folder.
        if (kind != fs::Kind::folder)
            return Result::ok();

        // A folder another instance is working in is left to that instance;
        // the next step here recovers under the lock.
        fs::FolderLock lock;
        bool busy = false;

        if (auto r = lock.tryAcquire (folder, busy); r.failed() || busy)
            return r;

        Folder locked;

        if (auto r = attach (lock, folder, bundleName, locked); r.failed())
            return r;

        return recoverLocked (locked);
    }

    std::vector<juce::Result> run (const std::vector<Step>& steps, Mode mode)
    {
        std::vector<juce::Result> results;

        for (const auto& step : steps)
            results.push_back (runStep (step, mode));

        return results;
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
