#pragma once

#include <juce_graphics/juce_graphics.h>

// The ten colours every view draws with. Built from text so the values read
// the same here as in the maker's style sheets.
namespace ot::palette
{
    inline const juce::Colour colorDark1 = juce::Colour::fromString ("FF111111");
    inline const juce::Colour colorDark2 = juce::Colour::fromString ("FF171717");
    inline const juce::Colour colorLight1 = juce::Colour::fromString ("FFF5F5F5");
    inline const juce::Colour colorLight2 = juce::Colour::fromString ("FFAAA6A6");
    inline const juce::Colour colorHighlight1 = juce::Colour::fromString ("FF86cf7a");
    inline const juce::Colour colorHighlight2 = juce::Colour::fromString ("FF0094d8");
    inline const juce::Colour colorHighlight3 = juce::Colour::fromString ("FFD3C55F");
    inline const juce::Colour shadow1 = juce::Colour::fromString ("FF393E44");
    inline const juce::Colour shadow2 = juce::Colour::fromString ("FF101316");
    inline const juce::Colour shadow3 = juce::Colour::fromString ("FF21272C");
} // namespace ot::palette
