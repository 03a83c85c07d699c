#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace ot::install
{
    // Deletes what the recoveries moved into the trash of the format folders,
    // on a thread of its own: neither the window's first frame nor a run's
    // card waits for it. A pass asked for while one runs follows it.
    class TrashCollector final : private juce::Thread
    {
    public:
        // A format folder and the bundle name its trash folders are named by.
        using Folders = std::vector<std::pair<juce::File, juce::String>>;

        TrashCollector();

        // Stops between two leftovers and waits for that.
        ~TrashCollector() override;

        void collect (Folders folders);

        // For tests: true once every pass asked for has ended.
        bool isIdle() const;

    private:
        void run() override;

        juce::CriticalSection lock;
        juce::WaitableEvent wakeUp;
        Folders pending;
        bool asked = false, working = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrashCollector)
    };
} // namespace ot::install
