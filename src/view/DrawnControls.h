#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Every clickable element is an invisible button; its parent paints the
// visible shape into the button's bounds with these.
namespace ot::drawn
{
    // Pressed, hovered, idle.
    inline juce::Colour threeStateFill (const juce::Button& hitArea)
    {
        const auto& look = ot::palette::scheme();

        if (hitArea.isMouseButtonDown())
            return look.pressed;

        return hitArea.isMouseOver() ? look.tileHovered : look.tileIdle;
    }

    // The round close control of the full-page panels: a thin circle with an
    // "X", brighter under the pointer.
    inline void drawCloseControl (juce::Graphics& g, const juce::Button& closeButton, float unit)
    {
        const auto& look = ot::palette::scheme();
        const auto circle = closeButton.getBounds().toFloat().reduced (2.0f * unit);
        g.setColour (closeButton.isMouseOver() ? look.closeHovered : look.closeIdle);
        g.drawEllipse (circle, 0.25f * unit);
        g.setFont (3.0f * unit);
        g.drawText ("X", circle, juce::Justification::centred, true);
    }

    // Start x of a word meant to begin at wantedX, pushed right when the word
    // before it (drawn from previousX) would run into it: at least a space's
    // width after its end.
    inline float followingWordX (const juce::Font& font, const juce::String& previousWord, float previousX,
                                 float wantedX)
    {
        return juce::jmax (wantedX,
                           previousX + font.getStringWidthFloat (previousWord) + font.getStringWidthFloat (" "));
    }

    // The keyboard focus ring: one unit wide, just outside the hit area (in
    // high contrast, half a unit further out, clear of a row's outline).
    inline void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> hitArea, float unit)
    {
        const auto& look = ot::palette::scheme();
        g.setColour (look.focusRing);
        g.drawRoundedRectangle (hitArea.expanded (look.focusRingOffset * unit), (1.0f + look.focusRingOffset) * unit,
                                unit);
    }

    inline juce::Rectangle<int> unitRect (float unit, float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (x * unit, y * unit, w * unit, h * unit).toNearestInt();
    }

    // An icon of the catalogue: drawn in black, which the given ink replaces
    // (none keeps the drawing's own colours).
    inline std::unique_ptr<juce::Drawable> loadIcon (const char* data, int size,
                                                     std::optional<juce::Colour> ink = ot::palette::colorDark2)
    {
        auto icon = juce::Drawable::createFromImageData (data, (size_t) size);

        if (icon != nullptr && ink.has_value())
            icon->replaceColour (juce::Colours::black, *ink);

        return icon;
    }

    // How a full-page panel closes: it leaves its parent, which still owns it.
    // Safe inside the panel's own click handling, as nothing is deleted.
    inline void leaveParent (juce::Component& panel)
    {
        if (auto* parent = panel.getParentComponent())
            parent->removeChildComponent (&panel);
    }

    // An invisible, clickable hit area named after its command.
    inline std::unique_ptr<juce::TextButton> makeHitArea (juce::Component& parent, juce::Button::Listener& listener,
                                                          const juce::String& name)
    {
        auto button = std::make_unique<juce::TextButton>();
        parent.addAndMakeVisible (*button);
        button->setName (name);
        button->setAlpha (0.0f);
        button->addListener (&listener);
        return button;
    }
} // namespace ot::drawn
