#pragma once

#include "FileOps.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The sync of what a step wrote below its staging folder, and of nothing
// else: other programs' unsynced data on the same file system is never
// waited for, as a sync of the whole file system would.
namespace ot::fileops
{
    // Whether the file system that fd is on is a local disk one (ext2/3/4,
    // XFS, Btrfs, F2FS, tmpfs), where an fsync is a journal commit that
    // others running at the same time share; elsewhere (FUSE, network) each
    // fsync is a round of its own.
    bool isLocalDisk (int fd, const juce::String& shownPath);

    // fsyncs the entries of a folder (named relative to it) as they are
    // handed over. On a local disk, past a handful of entries, helper
    // threads sync each file while the caller writes the next ones, several
    // at once so that the journal commits them in groups instead of once a
    // file; elsewhere, and for a handful, every entry is synced at the end,
    // one after the other. shouldStop is asked before each entry; true
    // fails with cancelledMessage.
    class StagedSync final
    {
    public:
        StagedSync (int dir, const juce::String& shownPath, ShouldStop shouldStop);
        // Stops the helpers at their next entry and waits for them; what is
        // not synced yet stays so.
        ~StagedSync();

        // A file written whole and closed. Throws a helper's failure, so
        // that the caller stops writing.
        void add (const juce::String& name);

        // Syncs the folders too (every entry in them must be there), waits
        // for every entry, and throws the first failure.
        void finish (const std::vector<juce::String>& folders);

    private:
        void help();
        void syncOne (const juce::String& name);

        const int dir;
        const juce::String shownPath;
        const ShouldStop shouldStop;
        const bool local;

        std::mutex lock;
        std::condition_variable wake;
        std::deque<juce::String> queue;
        std::vector<std::thread> helpers;
        size_t handed = 0, spare = 0; // entries handed over; helpers not syncing one
        bool closing = false, stop = false;
        Failure firstFailure;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedSync)
    };
} // namespace ot::fileops
