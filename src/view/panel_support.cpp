#include "panel_support.h"

#include "DrawnControls.h"
#include "KeyboardNavigation.h"
#include "core/viewmodel/Controls.h"
#include "core/desktop/LinkOpener.h"
#include "core/formats/Product.h"

#include <BinaryData.h>

panel_support::panel_support()
{
    unit = 9.0f;

    discordIcon = ot::drawn::loadIcon (BinaryData::icon_discord_svg, BinaryData::icon_discord_svgSize);

    // The envelope is drawn in its own near-black, which this leaves alone.
    mailIcon = ot::drawn::loadIcon (BinaryData::icon_mail_svg, BinaryData::icon_mail_svgSize);

    closeButton = ot::drawn::makeHitArea (*this, *this, ot::controls::close.name);
    discordButton = ot::drawn::makeHitArea (*this, *this, ot::controls::discord.name);
    mailButton = ot::drawn::makeHitArea (*this, *this, ot::controls::mail.name);
}

panel_support::~panel_support() = default;

void panel_support::resized()
{
    closeButton->setBounds (ot::drawn::unitRect (unit, 88.0f, 1.5f, 8.0f, 8.0f));
    discordButton->setBounds (ot::drawn::unitRect (unit, 10.0f, 15.0f, 10.0f, 10.0f));
    mailButton->setBounds (ot::drawn::unitRect (unit, 10.0f, 35.0f, 10.0f, 10.0f));
}

juce::String panel_support::getAboutText() const
{
    const auto intro = juce::String ("The Orvane Tessik Plugin Manager v") + ot::product::installerVersion
                       + " cross-platform installater. \nFeel free to drop us a line if you have any suggestions or "
                         "questions concerning its use. ";

    // No folder: the home's name is not valid UTF-8, so no path shown here
    // would be the real one.
    if (settingsPath.isEmpty())
        return intro + "The settings file cannot be used, because the name of your home folder is not valid UTF-8.";

    // settingsPath is the folder alone, without a closing slash; the file's name is joined to it
    // here.
    return intro + "You can edit the default installation paths in the text file found at " + settingsPath
           + "/PluginManagerSettings.txt";
}

juce::Rectangle<int> panel_support::getTextArea (int index) const
{
    const auto u = unit;

    // Any index but 0 and 1 gives the about area. At a unit of 9, a description starts 108 px to
    // the right of its tile's left edge, level with its top, and may take 630 by 270 px.
    if (index == 0 || index == 1)
    {
        const auto tile = (index == 0 ? discordButton : mailButton)->getBounds().toFloat();
        return tile.translated (12.0f * u, 0.0f).withWidth (70.0f * u).withHeight (30.0f * u).toNearestInt();
    }

    return juce::Rectangle<float> (10.0f * u, 65.0f * u, 80.0f * u, 30.0f * u).toNearestInt();
}

void panel_support::paint (juce::Graphics& g)
{
    const auto u = unit;
    const auto& look = ot::palette::scheme();

    g.fillAll (look.background);
    ot::drawn::drawCloseControl (g, *closeButton, u);

    // Lives only for one paint: it borrows the button and the icon, and the icon may be null,
    // which leaves a plain filled tile.
    struct Section
    {
        const char* title;
        float titleY;
        juce::Button& tile;
        juce::Drawable* icon;
        const char* description;
    };

    const Section sections[] = {
        { ot::controls::discord.spoken, 7.0f, *discordButton, discordIcon.get(), discordText },
        { ot::controls::mail.spoken, 27.0f, *mailButton, mailIcon.get(), mailText },
    };

    for (const auto& section : sections)
    {
        g.setFont (5.0f * u);
        g.setColour (look.brightText);
        g.drawText (section.title, juce::Rectangle<float> (10.0f * u, section.titleY * u, 80.0f * u, 10.0f * u),
                    juce::Justification::centredLeft, true);

        const auto tile = section.tile.getBounds().toFloat();
        g.setColour (ot::drawn::threeStateFill (section.tile));
        g.fillRoundedRectangle (tile, u);

        if (section.icon != nullptr)
            section.icon->drawWithin (g, tile.reduced (2.0f * u), juce::RectanglePlacement::centred, 1.0f);

        g.setColour (look.text);
        g.setFont (3.0f * u);
        // The first section has the array's own address, which is how its index is found. Sections
        // must stay in getTextArea's order, and a third one would be given the second's area. The
        // text wraps over at most 20 lines.
        g.drawFittedText (section.description, getTextArea (&section == sections ? 0 : 1), juce::Justification::topLeft,
                          20);
    }

    g.setFont (3.0f * u);
    g.setColour (look.text);
    const juce::Rectangle<float> aboutTitle (10.0f * u, 57.0f * u, 80.0f * u, 10.0f * u);
    g.drawText ("ABOUT ORVANE TESSIK PLUGIN MANAGER", aboutTitle, juce::Justification::centredLeft, true);

    g.drawFittedText (getAboutText(), getTextArea (2), juce::Justification::topLeft, 20);

    // The baseline at 88 units lies inside the about area, which runs from 65 to 95: at a unit of
    // 9, y = 792 between 585 and 855. The about text has to end above it. The sign's bytes are
    // UTF-8, so the string is built through fromUTF8.
    g.drawSingleLineText (juce::String::fromUTF8 ("\xc2\xa9 2026 Orvane Tessik. All rights reserved."),
                          (int) (10.0f * u), (int) (88.0f * u), juce::Justification::left);

    for (auto* control : getControls())
        if (KeyboardNavigation::showsRingOn (*control))
            ot::drawn::drawFocusRing (g, control->getBounds().toFloat(), u);
}

void panel_support::buttonClicked (juce::Button* button)
{
    // Buttons are told apart by name, so these comparisons must use the same constants as the
    // constructor's makeHitArea calls. An unknown name does nothing.
    const auto name = button->getName();

    if (name == ot::controls::close.name)
    {
        // Runs inside the button's own click: detach only; the view owns us.
        ot::drawn::leaveParent (*this);
    }
    else if (name == ot::controls::discord.name)
    {
        ot::openLink (juce::URL (discordInviteUrl));
    }
    else if (name == ot::controls::mail.name)
    {
        ot::openLink (juce::URL (supportMailUrl));
    }
}
