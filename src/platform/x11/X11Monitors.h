#pragma once

#include "core/viewmodel/WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ot::x11
{
    // The desktop as a new window meets it, in physical pixels: the screen,
    // its monitors (RandR's, or Xinerama's where RandR names none), the work
    // area on the current desktop, the pointer, and the frame the window
    // manager will put around this peer's window (asked for before the
    // window is mapped; none without a window manager). Without a peer, the
    // frame of a plain top-level window, asked for with one made and
    // destroyed for the purpose.
    placement::Desktop readDesktop (juce::ComponentPeer* unmappedPeer);
} // namespace ot::x11
