#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

    // The product icon at every size a task bar asks for, drawn from the art
    // as _NET_WM_ICON holds it (width, height, ARGB rows, for each size).
    // Touches no window: it may run on any thread.
    std::vector<unsigned long> drawProductIcon();

    // Sets _NET_WM_ICON to what drawProductIcon() gave.
    void setIcon (juce::ComponentPeer&, const std::vector<unsigned long>& icon);

    // Tells the launcher that the window is up: its "starting" feedback ends.
    void completeStartup (juce::ComponentPeer&, const juce::String& startupId);

    // The sizes of the icon, in pixels.
    inline constexpr int iconSizes[] = { 16, 32, 48, 64, 128 };
} // namespace ot::x11
