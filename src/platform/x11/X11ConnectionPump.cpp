#include "X11ConnectionPump.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace ot::x11
{
    ConnectionPump::ConnectionPump (juce::Component& w)
        : juce::ComponentMovementWatcher (&w)
        , window (w)
    {
        attach();
    }

    ConnectionPump::~ConnectionPump()
    {
        detach();
    }

    void ConnectionPump::componentPeerChanged()
    {
        detach();
        attach();
    }

    void ConnectionPump::attach()
    {
        attachedTo = window.getPeer();

        if (attachedTo != nullptr)
            attachedTo->addVBlankListener (this);
    }

    void ConnectionPump::detach()
    {
        // A peer that has gone took its listener list with it.
        if (attachedTo != nullptr && juce::ComponentPeer::isValidPeer (attachedTo))
            attachedTo->removeVBlankListener (this);

        attachedTo = nullptr;
    }

    void ConnectionPump::onVBlank()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return;

        auto* x11 = juce::X11Symbols::getInstance();
        int connection = -1;
        bool waiting = false;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // Sends what is queued (the last tick's frame: listeners run
            // before this tick's drawing), then counts the events read.
            waiting = x11->xPending (display) > 0;
            connection = x11->xConnectionNumber (display);
        }

        // The framework's own reader, as if the socket had turned readable.
        if (waiting)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }
} // namespace ot::x11
