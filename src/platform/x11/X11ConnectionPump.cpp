/*
 * Calls X11Connection::moveEvents on each vertical blank of the window's current peer, attaching
 * in the constructor, moving the listener over when the peer changes and detaching in the
 * destructor.
 */
#include "X11ConnectionPump.h"

#include "X11Connection.h"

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

        // Without a peer nothing is registered; componentPeerChanged attaches once the window has
        // one.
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
        X11Connection::moveEvents();
    }
} // namespace ot::x11
