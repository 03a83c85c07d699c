// The in-place stream under any order of jumps, reads and hand-backs, over
// a file's pages (dropped and read again) or over private memory (paged
// out, never dropped): every byte read is the byte that is there.
#include "Check.h"
#include "core/install/InPlaceStream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Longer than three windows, so jumps and reads can cross several window edges.
    constexpr size_t length = 3 * ot::install::InPlaceStream::window + 12345;

    // Bits 13 to 20 of the product make the byte: offset 0 gives 0, 1 gives 187, 2 gives 119.
    // Neighbours differ, so a read from a slightly wrong place shows.
    char expected (size_t i)
    {
        return (char) ((i * 2654435761u) >> 13);
    }

    struct Source
    {
        const char* file = nullptr; // a private mapping of a file with the bytes
        // Also the reference for every comparison, whichever source the stream runs over.
        std::vector<char> memory;

        Source()
            : memory (length)
        {
            for (size_t i = 0; i < length; ++i)
                memory[i] = expected (i);

            const int fd = ::memfd_create ("stream-fuzz", 0);
            OT_FUZZ_CHECK (fd >= 0 && ::write (fd, memory.data(), length) == (ssize_t) length);
            // The mapping outlives the descriptor closed below, and dropped pages refill from the
            // file.
            auto* mapped = ::mmap (nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            OT_FUZZ_CHECK (mapped != MAP_FAILED);
            file = static_cast<const char*> (mapped);
            ::close (fd);
        }
    };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // Built on the first input and shared by all later ones.
    static const Source source;
    FuzzedDataProvider in (data, size);

    const auto* base = in.ConsumeBool() ? source.file : source.memory.data();
    const auto start = in.ConsumeIntegralInRange<size_t> (0, length);
    // Bounded by what start leaves, so the stream stays inside the source; it may be empty.
    const auto bytes = in.ConsumeIntegralInRange<size_t> (0, length - start);

    ot::install::InPlaceStream stream (base + start, bytes);
    static std::vector<char> buffer (2 * ot::install::InPlaceStream::window);

    while (in.remaining_bytes() > 0)
    {
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:
            {
                const auto to = in.ConsumeIntegral<juce::int64>();
                OT_FUZZ_CHECK (stream.setPosition (to));
                // Out-of-range jumps succeed but are clamped: with 100 bytes, -5 lands on 0 and
                // 900 on 100.
                OT_FUZZ_CHECK (stream.getPosition() == juce::jlimit ((juce::int64) 0, (juce::int64) bytes, to));
                break;
            }
            case 1:
            {
                // Taken before the read moves it. With 100 bytes, 10 wanted at 95 gives 5, and a
                // negative want gives 0.
                const auto at = (size_t) stream.getPosition();
                const auto want = in.ConsumeIntegralInRange<int> (-10, (int) buffer.size());
                const auto got = stream.read (buffer.data(), want);
                OT_FUZZ_CHECK (got
                               == (int) juce::jlimit ((juce::int64) 0, (juce::int64) (bytes - at), (juce::int64) want));

                OT_FUZZ_CHECK (std::memcmp (buffer.data(), source.memory.data() + start + at, (size_t) got) == 0);

                OT_FUZZ_CHECK (stream.getPosition() == (juce::int64) (at + (size_t) got));
                break;
            }
            default:
            {
                // The two values are drawn independently, so their sum can pass the end. Later
                // reads show whether the bytes survived.
                const auto from = in.ConsumeIntegralInRange<size_t> (0, bytes);
                stream.giveBack (from, in.ConsumeIntegralInRange<size_t> (0, bytes));
                break;
            }
        }
    }

    // An empty stream must be exhausted from the start.
    OT_FUZZ_CHECK (stream.isExhausted() == (stream.getPosition() == (juce::int64) bytes));
    return 0;
}
