#include "LookAndFeel.h"

#include "Palette.h"

#include <BinaryData.h>

#include <cstdlib>

using namespace ot::palette;

namespace
{
    // Before it loads its first typeface, even one from memory, the framework
    // lists the system's fonts, opening every font file named by the font
    // configuration (about a hundred on a plain desktop: most of the time to
    // the first frame). Every text here is drawn in the two embedded faces,
    // so that list may stay empty: while the first typeface loads, the
    // framework's font path names a place that holds no fonts.
    class NoSystemFontScan final
    {
    public:
        NoSystemFontScan()
            : previous (std::getenv (variable))
        {
            ::setenv (variable, "/dev/null", 1);
        }

        ~NoSystemFontScan()
        {
            if (previous.isNotEmpty())
                ::setenv (variable, previous.toRawUTF8(), 1);
            else
                ::unsetenv (variable);
        }

    private:
        static constexpr const char* variable = "JUCE_FONT_PATH";
        const juce::String previous;

        JUCE_DECLARE_NON_COPYABLE (NoSystemFontScan)
    };
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    const NoSystemFontScan noScan;
    regularTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::SourceSansProRegular_ttf,
                                                               (size_t) BinaryData::SourceSansProRegular_ttfSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::SourceSansProBold_ttf,
                                                            (size_t) BinaryData::SourceSansProBold_ttfSize);

    setColour (juce::PopupMenu::backgroundColourId, colorDark1);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::PopupMenu::textColourId, colorLight1);
    setColour (juce::PopupMenu::highlightedTextColourId, colorLight1);
    setColour (juce::AlertWindow::backgroundColourId, colorDark1);
    setColour (juce::AlertWindow::textColourId, colorLight2);
    setColour (juce::PropertyComponent::labelTextColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::ScrollBar::thumbColourId, colorLight2);
    setColour (juce::ResizableWindow::backgroundColourId, colorDark1);
    setColour (juce::TextEditor::backgroundColourId, colorDark1);
    setColour (juce::ListBox::backgroundColourId, colorDark1);
    setColour (juce::TextButton::buttonColourId, colorDark1);
    setColour (juce::Label::textColourId, colorLight1);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // Drop our references first; fonts still alive keep their face.
    regularTypeface = nullptr;
    boldTypeface = nullptr;
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return regularTypeface;
}

juce::Typeface::Ptr CustomLookAndFeel::getFont (int style)
{
    return style == 1 ? boldTypeface : regularTypeface;
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    juce::Font font;
    font.setSizeAndStyle (30.0f, juce::Font::plain, 1.0f, 0.1f);
    return font;
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox&)
{
    g.setColour (colorDark2);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * 0.7f, juce::Font::plain);
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
    label.setText (label.getText (false), juce::dontSendNotification);
}
