/*
 * Runs emptyTrash over a list of folders on one background thread, started by the first request
 * and asleep between passes. collect leaves the list and sets asked; run turns asked into working,
 * and isIdle reads both.
 */
#include "TrashCollector.h"

#include "InstallEngine.h"

namespace ot::install
{
    TrashCollector::TrashCollector()
        : juce::Thread ("trash")
    {
    }

    TrashCollector::~TrashCollector()
    {
        // The exit flag goes up before the signal, so that a sleeping run wakes, sees it and
        // leaves; -1 waits for that without a time limit.
        signalThreadShouldExit();
        wakeUp.signal();
        stopThread (-1);
    }

    void TrashCollector::collect (Folders folders)
    {
        {
            const juce::ScopedLock sl (lock);
            pending = std::move (folders);
            asked = true;
        }

        // Deleting is the least urgent work of the program.
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::background);

        wakeUp.signal();
    }

    bool TrashCollector::isIdle() const
    {
        const juce::ScopedLock sl (lock);
        return ! asked && ! working;
    }

    void TrashCollector::run()
    {
        while (! threadShouldExit())
        {
            Folders folders;

            {
                const juce::ScopedLock sl (lock);
                // Both flags change under one lock, so isIdle sees no gap between request and
                // pass.
                working = asked;
                asked = false;
                folders = pending;
            }

            for (const auto& [folder, bundleName] : folders)
                if (working)
                    emptyTrash (folder, bundleName, [this] { return threadShouldExit(); });

            {
                const juce::ScopedLock sl (lock);
                working = false;

                if (asked)
                    continue;
            }

            wakeUp.wait (-1);
        }
    }
} // namespace ot::install
