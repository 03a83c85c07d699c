#include "panel_eula.h"

#include "DrawnControls.h"
#include "KeyboardNavigation.h"
#include "core/viewmodel/Controls.h"

using namespace ot::palette;

panel_eula::panel_eula (juce::String text)
    : licenceText (std::move (text))
{
    unit = 9.0f;

    eulaEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*eulaEditor);
    eulaEditor->setMultiLine (true, true);
    eulaEditor->setText (licenceText, true);
    eulaEditor->addKeyListener (&wordKeys);
    eulaEditor->applyColourToAllText (colorLight2, true);
    // The outline takes the page's colour, focused or not, so it never shows.
    eulaEditor->setColour (juce::TextEditor::outlineColourId, colorDark1);
    eulaEditor->setColour (juce::TextEditor::focusedOutlineColourId, colorDark1);

    closeButton = ot::drawn::makeHitArea (*this, *this, ot::controls::close.name);
}

panel_eula::~panel_eula() = default;

void panel_eula::resized()
{
    eulaEditor->setBounds (ot::drawn::unitRect (unit, 4.0f, 12.0f, 92.0f, 80.0f));
    closeButton->setBounds (ot::drawn::unitRect (unit, 88.0f, 1.5f, 8.0f, 8.0f));
}

void panel_eula::paint (juce::Graphics& g)
{
    g.fillAll (colorDark1);

    g.setColour (colorLight1);
    g.setFont (4.0f * unit);
    g.drawSingleLineText ("LICENSE AGREEMENT", (int) (4.0f * unit), (int) (6.0f * unit), juce::Justification::left);

    ot::drawn::drawCloseControl (g, *closeButton, unit);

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
