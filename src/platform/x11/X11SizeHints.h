#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the window manager is told about the window's size (WM_NORMAL_HINTS),
// and whether it holds the window at a size of its own choosing.
namespace ot::x11
{
    // Square sizes between minSide and maxSide, with the window's bounds as
    // its position and size, all in physical pixels.
    struct SquareSizeHints
    {
        juce::Rectangle<int> bounds;
        int minSide = 0;
        int maxSide = 0;
    };

    void writeSizeHints (juce::ComponentPeer&, const SquareSizeHints&);

    // True when something else (the framework, in its setBounds) has written
    // the window's size hints since writeSizeHints last did, or it never
    // has: known in this process, without a trip to the server.
    bool sizeHintsRewritten (juce::ComponentPeer&);

    // True when the stored hints still ask for square sizes between these
    // limits; false when someone has rewritten them.
    bool squareSizeHintsInPlace (juce::ComponentPeer&, int minSide, int maxSide);

    // Maximised or full screen: a size the window manager keeps.
    bool isHeldByWindowManager (juce::ComponentPeer&);
} // namespace ot::x11
