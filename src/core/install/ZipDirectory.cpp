#include "ZipDirectory.h"

#include "core/files/FileOps.h"
#include "core/files/Utf8.h"

#include <set>

namespace ot::zip
{
    namespace
    {
        juce::uint16 readShort (const juce::uint8* p) noexcept
        {
            return juce::ByteOrder::littleEndianShort (p);
        }
        juce::uint32 readInt (const juce::uint8* p) noexcept
        {
            return juce::ByteOrder::littleEndianInt (p);
        }

        // The archive breaks its own rules: the user's copy is damaged.
        [[noreturn]] void damaged (const juce::String& message)
        {
            fileops::fail (message, fileops::Cause::of (fileops::Cause::Kind::damaged));
        }
    } // namespace

    std::vector<DirectoryEntry> readCentralDirectory (const void* archive, size_t size)
    {
        const auto* data = static_cast<const juce::uint8*> (archive);
        constexpr size_t endRecordSize = 22;

        if (data == nullptr || size < endRecordSize)
            damaged ("no zip directory");

        // The end record sits in the last 64 KB plus its own size (the comment
        // is at most 65535 bytes).
        const auto lowest = size > endRecordSize + 0xffff ? size - endRecordSize - 0xffff : 0;
        auto end = size - endRecordSize;

        while (readInt (data + end) != 0x06054b50)
            if (end-- == lowest)
                damaged ("no zip directory");

        const int count = readShort (data + end + 10);
        std::vector<DirectoryEntry> entries;
        size_t pos = readInt (data + end + 16);

        // Same allowance as JUCE's reader: some writers store the offset just
        // past the directory's first signature.
        if (pos >= 4 && pos + 4 <= size && readInt (data + pos) != 0x02014b50 && readInt (data + pos - 4) == 0x02014b50)
            pos -= 4;

        for (int i = 0; i < count; ++i)
        {
            if (pos + 46 > size || readInt (data + pos) != 0x02014b50)
                damaged ("zip directory is damaged");

            const auto* h = data + pos;
            const size_t nameLength = readShort (h + 28);

            if (pos + 46 + nameLength > size)
                damaged ("zip directory is damaged");

            // A name is made a string only as the exact text it is: other
            // bytes would be decoded into another name, and the string's
            // searches read past a sequence cut short.
            if (! utf8::isWholeText (h + 46, nameLength))
                damaged ("zip entry name is not UTF-8 text");

            DirectoryEntry e;
            e.flags = readShort (h + 8);
            e.method = readShort (h + 10);
            e.crc = readInt (h + 16);
            e.uncompressedSize = (juce::int64) readInt (h + 24);
            e.isLink = ((readInt (h + 38) >> 28) & 0xf) == 0xa;
            e.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (h + 46), (int) nameLength);
            entries.push_back (e);

            pos += 46 + nameLength + readShort (h + 30) + readShort (h + 32);
        }

        return entries;
    }

    void checkEntries (const std::vector<DirectoryEntry>& entries, const juce::String& bundleName)
    {
        if (entries.empty())
            damaged ("the archive holds no bundle");

        std::set<juce::String> seen;

        for (const auto& e : entries)
        {
            const auto path = e.name.replaceCharacter ('\\', '/'); // as JUCE writes it
            auto parts = juce::StringArray::fromTokens (path, "/", {});

            if (path.endsWithChar ('/'))
                parts.remove (parts.size() - 1);

            if (path.startsWithChar ('/') || parts.isEmpty() || parts.contains ("") || parts.contains (".")
                || parts.contains (".."))
                damaged ("entry \"" + e.name + "\" does not name a path inside the bundle");

            if (parts[0] != bundleName)
                damaged ("entry \"" + e.name + "\" is not part of " + bundleName);

            if (e.isLink)
                damaged ("entry \"" + e.name + "\" is a symbolic link");

            if ((e.flags & 1) != 0 || (e.method != 0 && e.method != 8))
                damaged ("entry \"" + e.name + "\" is encrypted or uses an unknown compression");

            if (! seen.insert (parts.joinIntoString ("/")).second)
                damaged ("entry \"" + e.name + "\" appears twice");
        }
    }
} // namespace ot::zip
