#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ot::x11
{
    // Keeps the window's X connection moving, once per display tick.
    //
    // Out: the framework leaves a drawn frame in the client's output queue,
    // where a small one (a control lighting up) can wait until some
    // unrelated request goes out, a second or more later.
    //
    // In: the framework reads events only when the connection's socket
    // turns readable. Any round trip made elsewhere (a timer, a paint, a
    // property read) moves the events that have arrived into the client's
    // queue, and then the socket stays quiet: a resize by the window manager
    // would go unseen, and the window undrawn, until the next pointer move.
    class ConnectionPump final : private juce::ComponentMovementWatcher, private juce::ComponentPeer::VBlankListener
    {
    public:
        explicit ConnectionPump (juce::Component& window);
        ~ConnectionPump() override;

    private:
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentPeerChanged() override;
        void componentMovedOrResized (bool, bool) override {}
        void componentVisibilityChanged() override {}
        void onVBlank() override;

        void attach();
        void detach();

        juce::Component& window;
        juce::ComponentPeer* attachedTo = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionPump)
    };
} // namespace ot::x11
