#pragma once

#include <juce_core/juce_core.h>

namespace ot::display
{
    // Why no window can be shown (no X display could be opened), as one line
    // naming the display tried; empty when there is a display.
    juce::String findProblem();
} // namespace ot::display
