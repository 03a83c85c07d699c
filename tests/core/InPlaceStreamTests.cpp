// The in-place archive stream: it reads like a plain memory stream, never
// loses a byte of the memory it gives back, and keeps an install's memory
// flat however large the archive.
#include "EngineTestSupport.h"
#include "core/install/InPlaceStream.h"

#include <fcntl.h>
#include <random>

using namespace enginetest;

namespace
{
    std::string randomBytes (size_t size, unsigned seed)
    {
        std::mt19937_64 random (seed);
        std::string bytes (size, '\0');

        for (size_t i = 0; i + 8 <= size; i += 8)
        {
            const auto v = random();
            std::memcpy (&bytes[i], &v, 8);
        }

        return bytes;
    }

    // A field of /proc/self/status in KB, such as "VmRSS" or "VmHWM".
    long statusKb (const char* field)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith (juce::String (field) + ":"))
                return (long) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    // Reads the stream as the zip reader does, with jumps back and forth, and
    // compares every read with the source.
    void readLikeTheZipReader (const void* data, size_t size, const std::string& expected)
    {
        ot::install::InPlaceStream stream (data, size);
        ASSERT_EQ (stream.getTotalLength(), (juce::int64) size);

        struct Read
        {
            juce::int64 at;
            int bytes;
        };

        const size_t w = ot::install::InPlaceStream::window;
        const Read reads[] = { { (juce::int64) size - 22, 22 }, // the end record
                               { 0, 30 },                       // a local header
                               { 30, 1 << 18 },                 // then on, past windows
                               { -1, 1 << 18 },
                               { -1, 1 << 18 },
                               { -1, 1 << 18 },
                               { -1, 1 << 18 },
                               { -1, 1 << 18 },
                               { 5, 100 }, // back over given-back pages
                               { (juce::int64) (3 * w + 17), 70000 },
                               { -1, (int) w },
                               { -1, (int) w },
                               { (juce::int64) size - 10, 1000 } }; // cut at the end

        std::vector<char> buffer;
        int checked = 0;

        for (const auto& r : reads)
        {
            if (r.at >= 0)
                ASSERT_TRUE (stream.setPosition (r.at));

            const auto at = (size_t) stream.getPosition();
            buffer.assign ((size_t) r.bytes, 'x');
            const auto got = stream.read (buffer.data(), r.bytes);
            const auto want = (int) juce::jmin ((size_t) r.bytes, size - at);
            ASSERT_EQ (got, want) << "at " << at;
            ASSERT_EQ (std::memcmp (buffer.data(), expected.data() + at, (size_t) got), 0) << "at " << at;
            ++checked;
        }

        EXPECT_EQ (checked, (int) std::size (reads));
        EXPECT_TRUE (stream.isExhausted());
    }
} // namespace

class InPlaceStream : public TempHome
{
};

// Heap memory, a private file mapping and a copied-on-write page of one: all
// read right, and all still hold their bytes after the stream gave them back.
TEST_F (InPlaceStream, ReadsInPlaceAndLosesNothingItGivesBack)
{
    const size_t size = 6 * ot::install::InPlaceStream::window + 4321;
    const auto bytes = randomBytes (size, 7);
    const auto file = home.getChildFile ("bytes.bin");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    // Heap memory: paged out at most, never dropped (that would zero it).
    juce::MemoryBlock heap (bytes.data(), bytes.size());
    readLikeTheZipReader (heap.getData(), heap.getSize(), bytes);
    EXPECT_EQ (std::memcmp (heap.getData(), bytes.data(), size), 0) << "heap bytes lost";

    // A read-only file mapping, as the executable's own data is.
    {
        juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
        ASSERT_NE (mapped.getData(), nullptr);
        readLikeTheZipReader (mapped.getData(), mapped.getSize(), bytes);
        EXPECT_EQ (std::memcmp (mapped.getData(), bytes.data(), size), 0) << "mapped bytes lost";
    }

    // A private writable mapping with one page changed: that page is ours
    // alone now, and must survive.
    {
        juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readWrite, true);
        ASSERT_NE (mapped.getData(), nullptr);
        auto changed = bytes;
        const size_t at = 2 * ot::install::InPlaceStream::window + 100;
        static_cast<char*> (mapped.getData())[at] ^= 0x5a;
        changed[at] ^= 0x5a;
        readLikeTheZipReader (mapped.getData(), mapped.getSize(), changed);
        EXPECT_EQ (std::memcmp (mapped.getData(), changed.data(), size), 0) << "changed page lost";
    }
}

// An archive far larger than the budget, mapped from its file: the install
// reads it in place and hands the pages back, so the process grows by at
// most 64 MB, and the bundle holds the archive's bytes.
TEST_F (InPlaceStream, InstallOfALargeArchiveKeepsMemoryFlat)
{
    constexpr size_t librarySize = 192u << 20;
    constexpr long budgetKb = 64 * 1024;
    const juce::String bundleName ("Pellum.vst3");
    const auto archive = home.getChildFile ("large.zip");
    auto library = randomBytes (librarySize, 11);

    {
        const auto zip = makeZip ({ { bundleName + "/", {}, ZipItem::Kind::folder },
                                    { bundleName + "/Contents/", {}, ZipItem::Kind::folder },
                                    { bundleName + "/Contents/x86_64-linux/", {}, ZipItem::Kind::folder },
                                    { bundleName + "/Contents/x86_64-linux/Pellum.so", library } });
        ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));
    }

    const auto folder = home.getChildFile ("vst3");
    long idleKb = 0, peakKb = 0;

    {
        juce::MemoryMappedFile mapped (archive, juce::MemoryMappedFile::readOnly);
        ASSERT_NE (mapped.getData(), nullptr);

        // Peak memory from here on.
        const auto fd = ::open ("/proc/self/clear_refs", O_WRONLY);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, "5", 1), 1);
        ::close (fd);
        idleKb = statusKb ("VmRSS");

        const auto result = ot::install::runStep (step (folder, bundleName, mapped.getData(), mapped.getSize()),
                                                  ot::install::Mode::install);
        peakKb = statusKb ("VmHWM");
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    ASSERT_GT (idleKb, 0);
    EXPECT_LE (peakKb - idleKb, budgetKb) << "idle " << idleKb << " KB, peak " << peakKb << " KB";

    juce::MemoryBlock installed;
    ASSERT_TRUE (folder.getChildFile (bundleName + "/Contents/x86_64-linux/Pellum.so").loadFileAsData (installed));
    ASSERT_EQ (installed.getSize(), librarySize);
    EXPECT_EQ (std::memcmp (installed.getData(), library.data(), librarySize), 0);
}
