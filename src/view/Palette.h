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

    // What each part is drawn in. The normal look is the ten colours as they
    // always were; the high-contrast one, which the desktop can ask for, has
    // every text at 7:1 or more against what is behind it, and every shape
    // at 3:1 or more against what it touches: light controls with black
    // text and icons on black, white text, and mid-dark outline and ring
    // kept apart from each other by a gap.
    struct Scheme
    {
        juce::Colour background;
        juce::Colour topBar;
        juce::Colour grip;
        juce::Colour text;       // the title, headings and rules, captions, the licence, the support texts
        juce::Colour dimText;    // the version lines, "PLUGIN MANAGER", the hint line
        juce::Colour brightText; // the logo's first word, page titles
        juce::Colour tileIdle, tileHovered, pressed;
        juce::Colour pressedText;
        juce::Colour selectAllIdle, selectAllText;
        juce::Colour rowInstalled, rowInstalledHovered, rowAbsent, rowAbsentHovered, rowText;
        juce::Colour selectedOutline;
        float selectedOutlineWidth; // in units
        bool outlineInside;         // drawn within the row, not across its edge
        juce::Colour focusRing;
        float focusRingOffset; // in units, from the hit area to the ring's middle
        juce::Colour closeIdle, closeHovered;
        juce::Colour cardOutline, cardText;
        juce::Colour selectedText, selectedTextBackground;
        bool highContrast;
    };

    inline const Scheme& normalScheme()
    {
        static const Scheme colours {
            colorDark1,
            colorHighlight2,
            colorLight2.withAlpha (0.5f),
            colorLight2,
            colorLight2.withAlpha (0.5f),
            colorLight1,
            colorLight2.withAlpha (0.5f),
            colorLight2.withAlpha (0.75f),
            colorHighlight1,
            colorDark2,
            colorLight2.withAlpha (0.1f),
            colorLight2,
            colorHighlight2.withAlpha (0.9f),
            colorHighlight2,
            colorLight2.withAlpha (0.35f),
            colorLight2.withAlpha (0.5f),
            colorDark1,
            colorHighlight3,
            0.5f,
            false,
            colorHighlight2,
            0.5f,
            colorLight2.withAlpha (0.5f),
            colorLight2,
            colorLight1,
            juce::Colours::white,
            juce::Colours::white,
            juce::Colour (0xff5c8ac6),
            false,
        };
        return colours;
    }

    inline const Scheme& highContrastScheme()
    {
        static const Scheme colours {
            juce::Colour (0xff000000),
            colorHighlight2,
            juce::Colour (0xffffffff),
            juce::Colour (0xffffffff),
            juce::Colour (0xffffffff),
            juce::Colour (0xffffffff),
            juce::Colour (0xffd6d6d6),
            juce::Colour (0xffffffff),
            colorHighlight1,
            juce::Colour (0xff000000),
            juce::Colour (0xffd6d6d6),
            juce::Colour (0xff000000),
            juce::Colour (0xffb3deff),
            juce::Colour (0xffd6eeff),
            juce::Colour (0xffe0e0e0),
            juce::Colour (0xffffffff),
            juce::Colour (0xff000000),
            juce::Colour (0xffb04e00),
            1.0f,
            true,
            juce::Colour (0xff0060f0),
            1.0f,
            juce::Colour (0xffd6d6d6),
            juce::Colour (0xffffffff),
            juce::Colour (0xffffffff),
            juce::Colour (0xffffffff),
            juce::Colour (0xff000000),
            juce::Colour (0xffffffff),
            true,
        };
        return colours;
    }

    namespace detail
    {
        inline const Scheme*& current()
        {
            static const Scheme* chosen = &normalScheme();
            return chosen;
        }
    } // namespace detail

    // The look drawn now: one for the whole program, as the desktop's.
    inline const Scheme& scheme()
    {
        return *detail::current();
    }

    inline void useHighContrast (bool wanted)
    {
        detail::current() = wanted ? &highContrastScheme() : &normalScheme();
    }
} // namespace ot::palette
