/*
 * Draws a rounded card with an icon and a line of text, both picked by operationSucceeded at each
 * paint. The card is worked out from the current bounds and unit whenever it is needed, so resized
 * has nothing to do.
 */
#include "panel_success.h"

#include "DrawnControls.h"
#include "Palette.h"
#include "core/viewmodel/AccessibleTree.h"

#include <BinaryData.h>

panel_success::panel_success()
{
    operationSucceeded = true;
    unit = 9.0f;
    // Both icons keep their own colours.
    successIcon = ot::drawn::loadIcon (BinaryData::icon_success_svg, BinaryData::icon_success_svgSize, std::nullopt);
    warningIcon = ot::drawn::loadIcon (BinaryData::icon_warning_svg, BinaryData::icon_warning_svgSize, std::nullopt);
}

panel_success::~panel_success() = default;

void panel_success::resized() {}

juce::Rectangle<float> panel_success::getCardArea() const
{
    // The margin comes off every side: at a unit of 9, a panel 900 px wide leaves a card of 900 -
    // 2 * 315 = 270 px.
    return getLocalBounds().toFloat().reduced (35.0f * unit);
}

void panel_success::paint (juce::Graphics& g)
{
    const auto u = unit;
    const auto card = getCardArea();

    // The card is plain black, not a palette colour.
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (card, u);

    const auto& look = ot::palette::scheme();
    g.setColour (look.cardOutline);
    g.drawRoundedRectangle (card, u, 0.25f * u);

    g.setColour (look.cardText);
    g.setFont (3.0f * u);

    // Without an icon the card still shows its text.
    if (auto* icon = operationSucceeded ? successIcon.get() : warningIcon.get())
        icon->drawWithin (g, card.reduced (8.0f * u), juce::RectanglePlacement::centred, 1.0f);

    g.drawText (ot::access::cardText (operationSucceeded), card.reduced (2.0f * u), juce::Justification::centredBottom,
                true);
}
