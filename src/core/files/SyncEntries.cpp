#include "FileOps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/vfs.h>
#include <thread>
#include <vector>

namespace ot::fileops
{
    bool isLocalDisk (int fd, const juce::String& shownPath)
    {
        struct statfs info
        {
        };

        if (::fstatfs (fd, &info) != 0)
            failSystem ("cannot read the file system of " + shownPath);

        // ext2/3/4, XFS, Btrfs, F2FS, tmpfs.
        constexpr std::array<long, 5> local { 0xEF53, 0x58465342, (long) 0x9123683E, (long) 0xF2F52010, 0x01021994 };

        return std::find (local.begin(), local.end(), (long) info.f_type) != local.end();
    }

    void syncEntries (int dir, const std::vector<juce::String>& names, const juce::String& shownPath,
                      const ShouldStop& shouldStop)
    {
        // Measured on ext4 and XFS (bench/sync_strategies.py): one fsync
        // after the other costs a journal commit each, 4.5 s for 1,300
        // files; 32 at once, 0.1 to 0.2 s, as the journal commits the
        // waiting ones together. A handful of entries is not worth the
        // threads.
        constexpr size_t localThreads = 32, fewEntries = 16;
        const auto threads = names.size() <= fewEntries || ! isLocalDisk (dir, shownPath)
                                 ? (size_t) 1
                                 : std::min (names.size(), localThreads);

        std::atomic<size_t> next { 0 };
        std::atomic<bool> stop { false };
        std::mutex lock;
        Failure firstFailure;

        const auto work = [&]
        {
            while (! stop)
            {
                const auto i = next++;

                if (i >= names.size())
                    return;

                Cause cause;
                const auto outcome = attempt (
                    [&]
                    {
                        if (shouldStop && shouldStop())
                            fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));

                        const auto shown = shownPath + "/" + names[i];
                        Descriptor fd (
                            ::openat (dir, names[i].toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));

                        if (! fd.isOpen())
                            failSystem (shown, "open", shown);

                        sync (fd.get(), shown);
                    },
                    &cause);

                if (outcome.failed())
                {
                    const std::lock_guard<std::mutex> held (lock);

                    if (! stop.exchange (true))
                        firstFailure = { outcome.getErrorMessage(), cause };
                }
            }
        };

        std::vector<std::thread> helpers;

        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back (work);

        work();

        for (auto& helper : helpers)
            helper.join();

        if (stop)
            fail (firstFailure.message, firstFailure.cause);
    }
} // namespace ot::fileops
