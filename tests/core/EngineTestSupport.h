/*
 * Builds the inputs that engine tests feed to an install step and the means to judge what the step
 * left on disk. Archives come either from makeZip, byte by byte, or from the embedded data through
 * payload, and the step overloads wrap both into the engine's own step type. A test takes a
 * snapshot of a folder, runs the step, then compares with a second snapshot or with plainUnpack as
 * the reference. The mount helpers supply a disk small enough to fill up, and need root.
 */
#pragma once

#include "TempHome.h"
#include "view/EmbeddedResources.h"
#include "core/install/InstallEngine.h"
#include <zlib.h>

#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace enginetest
{
    //==============================================================================
    // Small zip archives written byte by byte, so that a test can say exactly
    // which names, kinds and checksums an archive carries. Entries are stored.
    struct ZipItem
    {
        enum class Kind
        {
            file,
            folder,
            link
        };

        juce::String name;
        std::string data; // a link's target for links
        Kind kind = Kind::file;
        // A value given here is written as it stands, in both headers, so a test can make an entry
        // whose checksum does not match its data.
        std::optional<juce::uint32> crc {}; // the right one unless given
    };

    // Calling crc32 with a null pointer yields zlib's starting value, so empty data gives 0. The
    // length is narrowed to uInt, so one call covers less than 4 GB.
    inline juce::uint32 crcOf (const void* data, size_t size)
    {
        return (juce::uint32) crc32 (crc32 (0, nullptr, 0), static_cast<const Bytef*> (data), (uInt) size);
    }

    // Local headers and data go to one stream while the matching directory records gather in a
    // second, which is appended once all entries are written. Names are not checked, so "../evil"
    // or a duplicate goes in unchanged. Sizes and offsets are 32-bit and the entry count 16-bit,
    // which bounds what can be built.
    inline juce::MemoryBlock makeZip (const std::vector<ZipItem>& items)
    {
        juce::MemoryOutputStream out, directory;
        // A fixed time stamp keeps archives with equal items byte-identical: hours from bit 11,
        // minutes from bit 5, so 12:30 packs to 24576 + 960 = 25536.
        constexpr int dosTime = (12 << 11) | (30 << 5);
        constexpr int dosDate = ((2024 - 1980) << 9) | (5 << 5) | 17;

        for (const auto& item : items)
        {
            // Taken before the local header is written, because the directory record must point at
            // the header's first byte.
            const auto offset = (int) out.getPosition();
            const auto* name = item.name.toRawUTF8();
            // Counts UTF-8 bytes, not characters, as the name length field requires.
            const auto nameSize = (int) std::strlen (name);
            const auto* data = item.data.data();
            const auto size = (int) item.data.size();
            const auto crc = item.crc.value_or (crcOf (data, (size_t) size));
            const juce::uint32 mode = item.kind == ZipItem::Kind::folder ? 040755
                                      : item.kind == ZipItem::Kind::link ? 0120777
                                                                         : 0100644;
            // The Unix mode sits in the upper 16 bits: 0100644 is 0x81a4, giving 0x81a40000. The
            // shift is done unsigned because that exceeds a signed int. Folders also carry the DOS
            // directory bit, 0x10.
            const auto attributes = (int) ((mode << 16) | (item.kind == ZipItem::Kind::folder ? 0x10u : 0u));

            out.writeInt (0x04034b50);
            out.writeShort (10);
            out.writeShort (0);
            // Method 0 means stored, which is why the compressed and uncompressed sizes below are
            // the same number.
            out.writeShort (0);
            out.writeShort ((short) dosTime);
            out.writeShort ((short) dosDate);
            out.writeInt ((int) crc);
            out.writeInt (size);
            out.writeInt (size);
            out.writeShort ((short) nameSize);
            out.writeShort (0);
            out.write (name, (size_t) nameSize);
            out.write (data, (size_t) size);

            directory.writeInt (0x02014b50);
            // The high byte, 3, marks the entry as made on Unix; readers then take the upper half
            // of the attributes as a file mode, which is how links are recognised.
            directory.writeShort (0x031e);
            directory.writeShort (10);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort ((short) dosTime);
            directory.writeShort ((short) dosDate);
            directory.writeInt ((int) crc);
            directory.writeInt (size);
            directory.writeInt (size);
            directory.writeShort ((short) nameSize);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeInt (attributes);
            directory.writeInt (offset);
            directory.write (name, (size_t) nameSize);
        }

        // Must be read before the directory is appended, since the end record stores where the
        // directory starts.
        const auto directoryOffset = (int) out.getPosition();
        out << directory.getMemoryBlock();
        out.writeInt (0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) items.size());
        out.writeShort ((short) items.size());
        out.writeInt ((int) directory.getDataSize());
        out.writeInt (directoryOffset);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    //==============================================================================
    // The shipped archives by format index, with their bundle names.
    struct Payload
    {
        const char* data;
        int size;
        juce::String bundleName;
        juce::String folderName;
    };

    // The index is not range-checked; callers pass 0 to 2.
    inline Payload payload (int format)
    {
        const auto archive = ot::embedded::archive ((size_t) format);
        return { archive.data, archive.size, ot::formats::bundleName ((size_t) format),
                 ot::formats::rows[(size_t) format].defaultFolder };
    }

    // The archive is handed over as a pointer and a size, so the caller keeps the bytes alive
    // until the step has run.
    inline ot::install::Step step (const juce::File& folder, const juce::String& bundleName, const void* data,
                                   size_t size)
    {
        ot::install::Step s;
        s.folder = folder;
        s.bundleName = bundleName;
        s.archiveData = data;
        s.archiveSize = size;
        return s;
    }

    inline ot::install::Step step (const juce::File& folder, int format)
    {
        const auto p = payload (format);
        return step (folder, p.bundleName, p.data, (size_t) p.size);
    }

    // Borrows the block's memory: a step kept in a variable needs a block that outlives it, not a
    // temporary.
    inline ot::install::Step step (const juce::File& folder, const juce::String& bundleName,
                                   const juce::MemoryBlock& archive)
    {
        return step (folder, bundleName, archive.getData(), archive.getSize());
    }

    // A step, then the deletion of what it moved into the trash, as the
    // window does after its card.
    inline juce::Result runStepThenEmptyTrash (const ot::install::Step& s, ot::install::Mode mode)
    {
        // The trash is emptied after a failed step too, and the result returned is that of the
        // step alone.
        const auto outcome = ot::install::runStep (s, mode);
        ot::install::emptyTrash (s.folder, s.bundleName);
        return outcome;
    }

    //==============================================================================
    // Everything below dir, links not followed: kind, mode, size, content
    // checksum, modification time and link target. Two equal snapshots mean
    // byte-identical trees.
    inline juce::StringArray snapshot (const juce::File& dir)
    {
        juce::StringArray out;

        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();
            // Zeroed first, so an entry that lstat cannot read shows as mode=0 instead of random
            // bits. lstat describes a link itself, not its target.
            struct stat st
            {
            };
            ::lstat (f.getFullPathName().toRawUTF8(), &st);
            // The mode includes the file type bits, so a plain file reads "mode=100644" and a
            // folder "mode=40755".
            auto line = f.getRelativePathFrom (dir) + " mode=" + juce::String::formatted ("%o", (unsigned) st.st_mode);

            if (S_ISLNK (st.st_mode))
            {
                line << " -> " << f.getNativeLinkedTarget();
            }
            else if (S_ISREG (st.st_mode))
            {
                juce::MemoryBlock content;
                f.loadFileAsData (content);
                // Only regular files record a time, in whole seconds. A folder's own time changes
                // whenever an entry in it is added or removed, which would make restored trees
                // look different.
                line << " size=" << (juce::int64) content.getSize()
                     << " crc=" << juce::String::toHexString ((int) crcOf (content.getData(), content.getSize()))
                     << " mtime=" << (juce::int64) st.st_mtime;
            }

            out.add (line);
        }

        // Directory order depends on the file system, so lists are comparable only once sorted,
        // here case-sensitively.
        out.sort (false);
        return out;
    }

    // What JUCE's plain unpack of the archive leaves in an empty folder.
    inline juce::StringArray plainUnpack (const void* data, size_t size, const juce::File& scratch)
    {
        // The stream reads the caller's bytes without copying them, and the zip object deletes the
        // stream.
        juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
        scratch.deleteRecursively();
        scratch.createDirectory();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE (zip.uncompressTo (scratch, true).wasOk());
        auto result = snapshot (scratch);
        scratch.deleteRecursively();
        return result;
    }

    //==============================================================================
    inline int shell (const juce::String& command)
    {
        // Returns a wait status, not an exit code: a command that exits with 1 gives 256 on Linux.
        // Compare with 0 only.
        return std::system (command.toRawUTF8());
    }

    // Single quotes stop the shell from expanding spaces or "$" in a path; the path itself must
    // hold no single quote.
    inline juce::String quoted (const juce::File& f)
    {
        return f.getFullPathName().quoted ('\'');
    }

    // A tmpfs of the given size on dir, or a reason why not.
    inline juce::String mountSmallDisk (const juce::File& dir, juce::int64 bytes)
    {
        // An empty string means mounted; other text is the reason, which tests print when they
        // skip.
        if (::geteuid() != 0)
            return "mounting needs root";

        dir.createDirectory();
        const auto options = "size=" + juce::String (bytes);

        if (::mount ("tmpfs", dir.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
            return juce::String ("mounting a tmpfs is not permitted here: ") + juce::String (std::strerror (errno));

        return {};
    }

    // Unmounted on every way out of a test, before TempHome deletes the folder.
    struct ScopedMount
    {
        // Create it only after mountSmallDisk has succeeded, as the destructor unmounts the folder
        // unconditionally.
        explicit ScopedMount (juce::File d)
            : dir (std::move (d))
        {
        }
        // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open,
        // where a plain unmount would fail as busy.
        ~ScopedMount() { ::umount2 (dir.getFullPathName().toRawUTF8(), MNT_DETACH); }
        juce::File dir;
    };
} // namespace enginetest
