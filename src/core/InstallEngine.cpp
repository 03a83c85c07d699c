#include "InstallEngine.h"

#include "PathValue.h"
#include "ZipDirectory.h"

#include <zlib.h> // JUCE inflates with the system zlib; its crc32 is the fast one

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ot::install
{
    using juce::Result;

    namespace
    {
        using zip::DirectoryEntry;

        juce::String systemError (int error) { return juce::String (std::strerror (error)); }

        //==============================================================================
        bool hasSymbolicPart (const juce::File& root, const juce::File& f)
        {
            for (auto p = f; p != root && p.isAChildOf (root); p = p.getParentDirectory())
                if (p.isSymbolicLink())
                    return true;

            return false;
        }

        // A write that stops short without an error is a full disk, as a rule.
        juce::String writeError (const juce::FileOutputStream& out, const juce::File& target)
        {
            if (out.getStatus().failed())
                return out.getStatus().getErrorMessage();

            return target.getBytesFreeOnVolume() == 0 ? "no space left on the device" : "short write";
        }

        // Writes one file entry and checks what landed on disk: every write, the
        // stream's status after the flush, the byte count and the CRC-32 against
        // the directory, and the size of the closed file. JUCE's own unpacker
        // checks none of these, so a full disk would pass as success there.
        Result writeFileEntry (juce::ZipFile& zip, int index, const DirectoryEntry& info, const juce::File& target,
                               juce::HeapBlock<char>& buffer, int bufferSize)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

            if (in == nullptr)
                return Result::fail ("cannot read entry \"" + info.name + "\"");

            juce::int64 written = 0;
            auto crc = crc32 (0, nullptr, 0);

            {
                juce::FileOutputStream out (target);

                if (out.failedToOpen())
                    return Result::fail (target.getFullPathName() + ": " + out.getStatus().getErrorMessage());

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

                    if (! out.write (buffer.get(), (size_t) got))
                        return Result::fail (target.getFullPathName() + ": " + writeError (out, target));
                }

                // Flushing also syncs the file to the disk, so a late write error
                // shows up here and the bundle is on disk before it is renamed.
                out.flush();

                if (out.getStatus().failed())
                    return Result::fail (target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
            }

            if (written != info.uncompressedSize)
                return Result::fail ("entry \"" + info.name + "\" is shorter than its archive says");

            if ((juce::uint32) crc != info.crc)
                return Result::fail ("entry \"" + info.name + "\" fails its CRC-32 check");

            if (target.getSize() != info.uncompressedSize)
                return Result::fail (target.getFullPathName() + ": size on disk differs from the archive");

            target.setLastModificationTime (zip.getEntry (index)->fileTime);
            target.setLastAccessTime (zip.getEntry (index)->fileTime);
            return Result::ok();
        }

        // Unpacks the whole archive below root, entry by entry in stored order.
        Result unpack (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const juce::File& root)
        {
            constexpr int bufferSize = 1 << 18;
            juce::HeapBlock<char> buffer ((size_t) bufferSize);

            for (int i = 0; i < (int) entries.size(); ++i)
            {
                const auto& info = entries[(size_t) i];
                const auto path = info.name.replaceCharacter ('\\', '/');
                const auto target = root.getChildFile (path);

                if (! target.isAChildOf (root))
                    return Result::fail ("entry \"" + info.name + "\" lands outside the folder");

                if (hasSymbolicPart (root, target.getParentDirectory()))
                    return Result::fail ("entry \"" + info.name + "\" passes through a symbolic link");

                if (path.endsWithChar ('/'))
                {
                    if (auto r = target.createDirectory(); r.failed())
                        return Result::fail (target.getFullPathName() + ": " + r.getErrorMessage());

                    continue;
                }

                if (auto r = target.getParentDirectory().createDirectory(); r.failed())
                    return Result::fail (target.getParentDirectory().getFullPathName() + ": " + r.getErrorMessage());

                if (target.exists() || target.isSymbolicLink())
                    return Result::fail ("entry \"" + info.name + "\" collides with another entry");

                if (auto r = writeFileEntry (zip, i, info, target, buffer, bufferSize); r.failed())
                    return r;
            }

            return Result::ok();
        }

        //==============================================================================
        // Copies the archive into a block of its own. The source is usually the
        // executable's read-only data: the pages already copied are handed back to
        // the kernel as we go, so the archive is resident once, not twice. Paging
        // out never loses data, whatever kind of memory the source is.
        void copyArchive (const void* source, size_t size, juce::MemoryBlock& copy)
        {
            copy.setSize (size, false);

            const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
            const auto* from = static_cast<const char*> (source);
            auto* to = static_cast<char*> (copy.getData());
            constexpr size_t chunk = 1 << 20;

            for (size_t done = 0; done < size;)
            {
                const auto n = juce::jmin (chunk, size - done);
                std::memcpy (to + done, from + done, n);

                const auto first = ((size_t) (from + done) + pageSize - 1) / pageSize * pageSize;
                const auto last = ((size_t) (from + done + n)) / pageSize * pageSize;

               #ifdef MADV_PAGEOUT
                if (last > first)
                    ::madvise (reinterpret_cast<void*> (first), last - first, MADV_PAGEOUT);
               #endif

                done += n;
            }
        }

        //==============================================================================
        // Whether the bundle can be deleted: its folder must be writable, and every
        // folder inside it readable, writable and searchable. Checked before
        // anything changes, so that a bundle we could not remove completely is not
        // half removed instead. (An immutable file deep inside still can be.)
        Result checkRemovable (const juce::File& bundle)
        {
            const auto check = [] (const juce::File& dir, int access)
            {
                if (::faccessat (AT_FDCWD, dir.getFullPathName().toRawUTF8(), access, AT_EACCESS) == 0)
                    return Result::ok();

                const auto error = errno;
                return Result::fail (dir.getFullPathName() + " cannot be changed: " + systemError (error));
            };

            if (auto r = check (bundle.getParentDirectory(), W_OK | X_OK); r.failed())
                return r;

            if (bundle.isSymbolicLink() || ! bundle.isDirectory())
                return Result::ok();

            if (auto r = check (bundle, R_OK | W_OK | X_OK); r.failed())
                return r;

            for (const auto& entry : juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findDirectories,
                                                                    juce::File::FollowSymlinks::no))
            {
                if (entry.getFile().isSymbolicLink())
                    continue;

                if (auto r = check (entry.getFile(), R_OK | W_OK | X_OK); r.failed())
                    return r;
            }

            return Result::ok();
        }

        // A plain rename: both paths are in the same folder tree, so it is atomic,
        // and a link is moved as a link.
        Result move (const juce::File& from, const juce::File& to)
        {
            if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
                return Result::ok();

            const auto error = errno;
            return Result::fail ("cannot move " + from.getFullPathName() + " to " + to.getFullPathName() + ": "
                                 + systemError (error));
        }

        bool isPresent (const juce::File& f) { return f.exists() || f.isSymbolicLink(); }

        Result uninstall (const juce::File& bundle)
        {
            if (! isPresent (bundle))
                return Result::ok();

            if (auto r = checkRemovable (bundle); r.failed())
                return r;

            // deleteRecursively (false) removes a link as a link, never its target.
            if (! bundle.deleteRecursively (false) || isPresent (bundle))
                return Result::fail (bundle.getFullPathName() + " could not be removed completely");

            return Result::ok();
        }

        //==============================================================================
        // Staged install: the archive is unpacked into a hidden folder beside the
        // bundle and checked there. Only then is the old bundle moved into that
        // folder and the new one renamed into place, both on the same file system.
        // Until the final rename the old bundle is untouched, and if that rename
        // fails it is moved back.
        Result install (const Step& step, const juce::MemoryBlock& archive)
        {
            const auto& folder = step.folder;
            const auto bundle = folder.getChildFile (step.bundleName);

            // The stream reads the copy in place; the zip reader owns the stream.
            auto stream = std::make_unique<juce::MemoryInputStream> (archive, false);
            juce::ZipFile zip (stream.release(), true);

            std::vector<DirectoryEntry> entries;

            if (auto r = zip::readCentralDirectory (archive, entries); r.failed())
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

            if (isPresent (folder) && ! folder.isDirectory())
                return Result::fail (folder.getFullPathName() + " is not a folder");

            if (auto r = paths::createFolders (folder); r.failed())
                return Result::fail (folder.getFullPathName() + ": " + r.getErrorMessage());

            auto pattern = folder.getChildFile ("." + step.bundleName + ".staging-XXXXXX").getFullPathName();
            juce::HeapBlock<char> name ((size_t) pattern.getNumBytesAsUTF8() + 1);
            pattern.copyToUTF8 (name.get(), (size_t) pattern.getNumBytesAsUTF8() + 1);

            if (::mkdtemp (name.get()) == nullptr)
            {
                const auto error = errno;
                return Result::fail ("cannot write in " + folder.getFullPathName() + ": " + systemError (error));
            }

            const juce::File staging (juce::String::fromUTF8 (name.get()));
            const auto staged = staging.getChildFile (step.bundleName);
            const auto previous = staging.getChildFile (step.bundleName + ".previous"); // never an entry's name

            auto result = unpack (zip, entries, staging);

            if (result.wasOk() && ! isPresent (staged))
                result = Result::fail ("the archive did not produce " + step.bundleName);

            const auto hadBundle = isPresent (bundle);

            if (result.wasOk() && hadBundle)
                result = checkRemovable (bundle);

            if (result.wasOk() && hadBundle)
                result = move (bundle, previous);

            if (result.wasOk())
            {
                result = move (staged, bundle);

                if (result.failed() && hadBundle)
                {
                    if (auto back = move (previous, bundle); back.failed())
                        return Result::fail (result.getErrorMessage() + "; the previous bundle was kept at "
                                             + previous.getFullPathName());
                }
            }

            // Whatever happened, the staging folder goes: it holds the new bundle
            // after a failure, or the old one after success.
            if (! staging.deleteRecursively (false) && result.wasOk())
                return Result::fail ("installed, but the previous bundle could not be removed completely from "
                                     + staging.getFullPathName());

            return result;
        }
    } // namespace

    //==============================================================================
    juce::Result runStep (const Step& step, Mode mode)
    {
        // One private copy of the archive per step, in both modes; freed on return.
        juce::MemoryBlock archive;
        copyArchive (step.archiveData, step.archiveSize, archive);

        if (step.folder == juce::File() || step.bundleName.isEmpty() || step.bundleName.containsChar ('/')
            || step.bundleName == "." || step.bundleName == "..")
            return Result::fail ("no destination");

        return mode == Mode::install ? install (step, archive) : uninstall (step.folder.getChildFile (step.bundleName));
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
