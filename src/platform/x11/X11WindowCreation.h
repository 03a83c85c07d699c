#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the framework makes a new top-level window. It makes each at 0,0,
// 1 by 1, and moves and sizes it after: the server, and anyone who reads it
// there (the framework itself, reading back its bounds, or the window
// manager), may see that first place. While a CreatedAt lives, the next
// top-level window the framework makes is made at its bounds instead.
namespace ot::x11
{
    class CreatedAt final
    {
    public:
        // Bounds in physical pixels, on the root window.
        explicit CreatedAt (juce::Rectangle<int> bounds);
        ~CreatedAt();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatedAt)
    };
} // namespace ot::x11
