#include "SyncEntries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <sys/vfs.h>
#include <system_error>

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

    //==============================================================================
    // Measured on ext4 and XFS (bench/sync_strategies.py): one fsync after
    // the other costs a journal commit each, 4.5 s for 1,300 files; many at
    // once, 0.1 to 0.2 s, as the journal commits the waiting ones together.
    // Started while the unpack goes on, the syncs are mostly done when it
    // ends: 3 x 15 MB of 1,300 files then took 0.18 s on ext4 and 0.16 s
    // on XFS with 6 to 12 helpers, 0.19 to 0.20 s with 2 or 16, 0.22 s with
    // 32 and 0.23 s with 64 (more threads, more commits while the unpack
    // still writes), against 0.21 s and 0.20 s for 32 threads after the
    // unpack (bench/fs_bench.sh). A handful of entries is not worth the
    // threads: synced one after the other at the end, they share the
    // commits that the first one makes.
    constexpr size_t localThreads = 8, fewEntries = 16;

    StagedSync::StagedSync (int d, const juce::String& shown, ShouldStop should)
        : dir (d)
        , shownPath (shown)
        , shouldStop (std::move (should))
        , local (isLocalDisk (d, shown))
    {
    }

    StagedSync::~StagedSync()
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            stop = true;
        }

        wake.notify_all();

        for (auto& helper : helpers)
            helper.join();
    }

    void StagedSync::syncOne (const juce::String& name)
    {
        if (shouldStop && shouldStop())
            fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));

        const auto shown = shownPath + "/" + name;
        Descriptor fd (::openat (dir, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));

        if (! fd.isOpen())
            failSystem (shown, "open", shown);

        sync (fd.get(), shown);
    }

    void StagedSync::help()
    {
        std::unique_lock<std::mutex> held (lock);

        for (;;)
        {
            wake.wait (held, [this] { return stop || closing || ! queue.empty(); });

            if (stop || queue.empty())
                return;

            const auto name = std::move (queue.front());
            queue.pop_front();
            --spare;
            held.unlock();

            Cause cause;
            const auto outcome = attempt ([&] { syncOne (name); }, &cause);
            held.lock();
            ++spare;

            if (outcome.failed() && ! stop)
            {
                stop = true;
                firstFailure = { outcome.getErrorMessage(), cause };
                wake.notify_all();
            }
        }
    }

    void StagedSync::add (const juce::String& name)
    {
        {
            const std::lock_guard<std::mutex> held (lock);

            if (stop)
                fail (firstFailure.message, firstFailure.cause);

            queue.push_back (name);
            ++handed;

            // Helpers as the entries wait for them, once there are more
            // than a handful; what no thread could be started for, finish
            // syncs itself.
            while (local && handed > fewEntries && queue.size() > spare && helpers.size() < localThreads)
            {
                try
                {
                    helpers.emplace_back ([this] { help(); });
                    ++spare;
                }
                catch (const std::system_error&)
                {
                    break;
                }
            }
        }

        wake.notify_one();
    }

    void StagedSync::finish (const std::vector<juce::String>& folders)
    {
        for (const auto& name : folders)
            add (name);

        {
            const std::lock_guard<std::mutex> held (lock);
            closing = true;
        }

        wake.notify_all();

        for (auto& helper : helpers)
            helper.join();

        helpers.clear();

        if (stop)
            fail (firstFailure.message, firstFailure.cause);

        for (; ! queue.empty(); queue.pop_front())
            syncOne (queue.front());
    }
} // namespace ot::fileops
