#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the desktop reads off the window besides its size: its name in UTF-8,
// its icon, that it answers pings, and the launcher's startup notification.
namespace ot::x11
{
    // The launcher's startup id (DESKTOP_STARTUP_ID), taken out of the
    // environment so no program started from here inherits it. Call before
    // anything is started.
    juce::String takeStartupId();

    // Before the first map: _NET_WM_NAME, _NET_WM_PING in WM_PROTOCOLS (and
    // answered so the window manager hears it), and _NET_STARTUP_ID.
    void describeWindow (juce::ComponentPeer&, const juce::String& title, const juce::String& startupId);

    // _NET_WM_ICON: the product icon at every size a task bar asks for.
    void setProductIcon (juce::ComponentPeer&);

    // Tells the launcher that the window is up: its "starting" feedback ends.
    void completeStartup (juce::ComponentPeer&, const juce::String& startupId);

    // The sizes of the icon, in pixels.
    inline constexpr int iconSizes[] = { 16, 32, 48, 64, 128 };
} // namespace ot::x11
