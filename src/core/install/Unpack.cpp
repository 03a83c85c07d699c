#include "Unpack.h"

#include "InPlaceStream.h"
#include "core/files/SyncEntries.h"

#include <zlib.h> // JUCE inflates with the system zlib; its crc32 is the fast one

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ot::install::detail
{
    namespace
    {
        using fs::fail;
        using zip::DirectoryEntry;

        // The archive fails its own checks: the user's copy is damaged.
        const auto damaged = fs::Cause::of (fs::Cause::Kind::damaged);

        // The staging folder written in, and its path for messages.
        struct StagingFolder
        {
            int fd;
            juce::String path;
        };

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
        void writeFileEntry (juce::ZipFile& zip, int index, const DirectoryEntry& info, const StagingFolder& staging,
                             const juce::String& relative, juce::HeapBlock<char>& buffer, int bufferSize,
                             Progress& progress)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

            if (in == nullptr)
                fail ("cannot read entry \"" + info.name + "\"", damaged);

            const auto target = staging.path + "/" + relative;
            fs::Descriptor fd (::openat (staging.fd, relative.toRawUTF8(),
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
        void makeStagedFolder (const StagingFolder& staging, const juce::String& relative,
                               std::vector<juce::String>& made)
        {
            juce::String path;

            for (const auto& part : juce::StringArray::fromTokens (relative, "/", {}))
            {
                path = path.isEmpty() ? part : path + "/" + part;

                if (std::find (made.begin(), made.end(), path) != made.end())
                    continue;

                if (::mkdirat (staging.fd, path.toRawUTF8(), 0777) != 0)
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
        void unpack (juce::ZipFile& zip, const std::vector<DirectoryEntry>& entries, const StagingFolder& staging,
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

        // Our reading of the directory checks the names before the
        // framework's reader makes strings of them.
        std::vector<DirectoryEntry> readChecked (const void* data, size_t size, const juce::String& bundleName)
        {
            auto entries = zip::readCentralDirectory (data, size);
            zip::checkEntries (entries, bundleName);
            return entries;
        }
    } // namespace

    //==============================================================================
    // The archive is read in place, never copied; the zip reader owns the stream.
    Archive::Archive (const void* data, size_t size, const juce::String& bundleName)
        : entries (readChecked (data, size, bundleName))
        , reader (new InPlaceStream (data, size), true)
    {
        // Both readers must agree on the entries, as we write from JUCE's streams
        // and check against our own reading of the directory.
        if (reader.getNumEntries() != (int) entries.size())
            fail ("zip directory is damaged", damaged);

        for (int i = 0; i < reader.getNumEntries(); ++i)
            if (reader.getEntry (i)->filename != entries[(size_t) i].name)
                fail ("zip directory is damaged", damaged);
    }

    void Archive::stage (int dir, const juce::String& dirPath, const EntryObserver& observer,
                         const fs::ShouldStop& cancelled)
    {
        const StagingFolder staging { dir, dirPath };
        juce::int64 total = 0;

        for (const auto& entry : entries)
            total += entry.uncompressedSize;

        Progress progress (observer, total);
        // Syncs what it wrote and nothing else, as it goes: a sync of the
        // whole file system would also wait for whatever other programs left
        // unsynced there.
        fs::StagedSync synced (staging.fd, staging.path, cancelled);
        Written written { {}, synced };
        unpack (reader, entries, staging, written, progress);

        if (fs::lookUp (staging.fd, partialName) == fs::Kind::absent)
            fail ("the archive did not produce the bundle", damaged);

        synced.finish ({ written.folders.rbegin(), written.folders.rend() });

        if (::renameat (staging.fd, partialName, staging.fd, completeName) != 0)
            fs::failSystem (staging.path + "/" + completeName);

        fs::sync (staging.fd, staging.path);
    }
} // namespace ot::install::detail
