/*
 * Shows the licence text in an editor, under a title and a close control that paint draws. Colours
 * and sizes are applied apart: applyLook recolours the editor and repaints, while resized sets the
 * font and both controls' places from unit. A new unit therefore reaches them only at the next
 * resized.
 */
#include "panel_eula.h"

#include "DrawnControls.h"
#include "KeyboardNavigation.h"
#include "core/viewmodel/Controls.h"

panel_eula::panel_eula (juce::String text)
    : licenceText (std::move (text))
{
    unit = 9.0f;

    eulaEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*eulaEditor);
    eulaEditor->setMultiLine (true, true);
    eulaEditor->setText (licenceText, true);
    eulaEditor->addKeyListener (&wordKeys);
    closeButton = ot::drawn::makeHitArea (*this, *this, ot::controls::close.name);
    applyLook();
}

panel_eula::~panel_eula() = default;

void panel_eula::applyLook()
{
    const auto& look = ot::palette::scheme();
    // Text already in the editor keeps the colour it was inserted with, so all of it is
    // recoloured; the true makes later text follow.
    eulaEditor->applyColourToAllText (look.text, true);
    // The outline takes the page's colour, focused or not, so it never shows.
    eulaEditor->setColour (juce::TextEditor::backgroundColourId, look.background);
    eulaEditor->setColour (juce::TextEditor::outlineColourId, look.background);
    eulaEditor->setColour (juce::TextEditor::focusedOutlineColourId, look.background);

    if (look.highContrast)
    {
        eulaEditor->setColour (juce::TextEditor::highlightColourId, look.selectedTextBackground);
        eulaEditor->setColour (juce::TextEditor::highlightedTextColourId, look.selectedText);
        eulaEditor->setColour (juce::CaretComponent::caretColourId, look.text);
    }

    repaint();
}

void panel_eula::resized()
{
    // The body grows with the page as its title does: 14 px at 600 px.
    eulaEditor->applyFontToAllText (juce::Font (unit * 14.0f / 6.0f), true);
    eulaEditor->setBounds (ot::drawn::unitRect (unit, 4.0f, 12.0f, 92.0f, 80.0f));
    closeButton->setBounds (ot::drawn::unitRect (unit, 88.0f, 1.5f, 8.0f, 8.0f));
}

void panel_eula::paint (juce::Graphics& g)
{
    const auto& look = ot::palette::scheme();
    g.fillAll (look.background);

    g.setColour (look.brightText);
    g.setFont (4.0f * unit);
    // The second number is the baseline, not the top: at a unit of 9 the title is 36 px high and
    // stands on y = 54.
    g.drawSingleLineText ("LICENSE AGREEMENT", (int) (4.0f * unit), (int) (6.0f * unit), juce::Justification::left);

    ot::drawn::drawCloseControl (g, *closeButton, unit);

    // The casts give the list one element type, which the loop cannot deduce from two different
    // pointer types.
    for (auto* control :
         { static_cast<juce::Component*> (closeButton.get()), static_cast<juce::Component*> (eulaEditor.get()) })
        if (KeyboardNavigation::showsRingOn (*control))
            ot::drawn::drawFocusRing (g, control->getBounds().toFloat(), unit);
}

void panel_eula::buttonClicked (juce::Button*)
{
    // Runs inside the button's own click: detach only; the view owns us.
    ot::drawn::leaveParent (*this);
}
