#include "InPlaceStream.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ot::install
{
    InPlaceStream::InPlaceStream (const void* bytes, size_t length)
        : data (static_cast<const char*> (bytes))
        , size (bytes != nullptr ? length : 0)
        , pageSize ((size_t)::sysconf (_SC_PAGESIZE))
        , pagemap (::open ("/proc/self/pagemap", O_RDONLY | O_CLOEXEC))
    {
    }

    InPlaceStream::~InPlaceStream()
    {
        giveBack (0, size);

        if (pagemap >= 0)
            ::close (pagemap);
    }

    bool InPlaceStream::setPosition (juce::int64 newPosition)
    {
        const auto to = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) size, newPosition);

        // The zip reader sets the position before every read; only a real
        // jump starts a new run. A jump forward within what was read ahead
        // (over the next entry's header) keeps the hint: asked for again at
        // every small entry, the kernel walked the same cached megabytes
        // each time, a quarter of an install's time on many small files.
        if (to != position)
        {
            giveBack (givenBackTo, position);

            if (to < position || to > readAheadTo)
                readAheadTo = to;

            position = givenBackTo = to;
        }

        return true;
    }

    int InPlaceStream::read (void* destBuffer, int maxBytesToRead)
    {
        const auto n =
            (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) (size - position), (juce::int64) maxBytesToRead);

        // Hints only: the file's next pages are read into the page cache
        // ahead of us, which does not count as our memory.
        if (position + n > readAheadTo && readAheadTo < size)
        {
            const auto until = juce::jmin (size, position + n + 4 * window);
            const auto first = (size_t) (data + readAheadTo) / pageSize * pageSize;
            ::madvise (reinterpret_cast<void*> (first), (size_t) (data + until) - first, MADV_WILLNEED);
            readAheadTo = until;
        }

        std::memcpy (destBuffer, data + position, n);
        position += n;

        if (position - givenBackTo >= window)
        {
            giveBack (givenBackTo, position);
            givenBackTo = position;
        }

        return (int) n;
    }

    void InPlaceStream::giveBack (size_t from, size_t to)
    {
        const auto firstPage = ((size_t) (data + from) + pageSize - 1) / pageSize;
        const auto endPage = (size_t) (data + to) / pageSize;

        if (data == nullptr || to <= from || endPage <= firstPage)
            return;

        // A page at a time would cost a system call each: a window at a time.
        const auto pagesPerCall = window / pageSize;

        for (auto page = firstPage; page < endPage; page += pagesPerCall)
        {
            const auto pages = juce::jmin (pagesPerCall, endPage - page);
            auto* start = reinterpret_cast<void*> (page * pageSize);

            if (droppable (page, pages))
                ::madvise (start, pages * pageSize, MADV_DONTNEED);
#ifdef MADV_PAGEOUT
            else
                ::madvise (start, pages * pageSize, MADV_PAGEOUT);
#endif
        }
    }

    bool InPlaceStream::droppable (size_t firstPage, size_t pages)
    {
        if (pagemap < 0)
            return false;

        constexpr juce::uint64 present = 1ull << 63, swapped = 1ull << 62, fileOrShared = 1ull << 61;
        juce::uint64 entries[512];

        for (size_t done = 0; done < pages;)
        {
            const auto n = juce::jmin (pages - done, std::size (entries));
            const auto bytes = n * sizeof (entries[0]);

            if (::pread (pagemap, entries, bytes, (off_t) ((firstPage + done) * sizeof (entries[0])))
                != (ssize_t) bytes)
                return false;

            for (size_t i = 0; i < n; ++i)
            {
                const auto e = entries[i];

                if ((e & swapped) != 0 || ((e & present) != 0 && (e & fileOrShared) == 0))
                    return false;
            }

            done += n;
        }

        return true;
    }
} // namespace ot::install
