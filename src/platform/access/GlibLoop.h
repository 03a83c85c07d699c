#pragma once

#include "AtkApi.h"

#include <juce_events/juce_events.h>

#include <map>
#include <vector>

namespace ot::access::bridge
{
    // GLib's default main context, run by the framework's event loop: its
    // file descriptors are watched there, its next timeout is a timer, and
    // each wake-up is one prepare-query-check-dispatch round, as GLib's own
    // loop does it. Idle, nothing runs.
    class GlibLoop final : private juce::Timer, private juce::AsyncUpdater
    {
    public:
        GlibLoop();
        ~GlibLoop() override;

        // After this program sent or queued something itself: its sources
        // may have changed, and no one else wakes the context.
        void soon() { triggerAsyncUpdate(); }

    private:
        void handleAsyncUpdate() override { pump(); }
        void timerCallback() override;
        void pump();
        void watch();

        GMainContext* context;
        std::vector<GPollFD> fds;
        std::map<int, short> watched;
        gint priority = 0;
        bool prepared = false;

        JUCE_DECLARE_NON_COPYABLE (GlibLoop)
    };
} // namespace ot::access::bridge
