/*
 * Opens the licence, support and result panels by clicking the view's named hit areas, then reads
 * them back through the view's getters and, where colours matter, from pixels. The view goes on
 * owning a licence or support panel after its X takes it off the screen, so a closed panel is told
 * by its missing parent and not by a null pointer. Tests that use the real pointer show the view
 * first and move the pointer away before they read an idle colour. The licence text is also
 * checked on its own, without a view.
 */
#include "view/EulaText.h"
#include "view/MainComponent.h"
#include "OnScreen.h"
#include "view/Palette.h"

using namespace ot::palette;

// Each click is followed by a short run of the message loop, as a click
// through the event queue would be.
class Panels : public OnScreen
{
protected:
    static void click (juce::Component& parent, const juce::String& name)
    {
        // The qualified name reaches the inherited click; unqualified, this function would call
        // itself.
        OnScreen::click (parent, name);
        pump (50);
    }
};

TEST_F (Panels, LicenceAndSupportCoverTheViewAndCloseWhileStillOwned)
{
    MainComponent view;

    for (const auto* name : { "EULA", "SUPPORT" })
    {
        click (view, name);
        // Both arms are cast to juce::Component* so that the conditional has one type. The name
        // goes through juce::String to compare its characters, not its address.
        juce::Component* panel = juce::String (name) == "EULA" ? (juce::Component*) view.getEulaPanel()
                                                               : (juce::Component*) view.getSupportPanel();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getParentComponent(), &view);
        EXPECT_EQ (panel->getBounds(), view.getLocalBounds());
        EXPECT_TRUE (panel->isAlwaysOnTop());
        EXPECT_TRUE (panel->isVisible());

        click (*panel, "X");
        EXPECT_EQ (panel->getParentComponent(), nullptr) << name;
        EXPECT_EQ (juce::String (name) == "EULA" ? (juce::Component*) view.getEulaPanel()
                                                 : (juce::Component*) view.getSupportPanel(),
                   panel)
            << "a closed panel stays owned";
    }
}

TEST_F (Panels, ReopeningTheLicenceGivesAFreshText)
{
    MainComponent view;
    click (view, "EULA");
    auto& editor = view.getEulaPanel()->getEditor();
    EXPECT_EQ (editor.getText(), ot_eula);
    editor.setText ("scribbled over");
    click (*view.getEulaPanel(), "X");

    click (view, "EULA");
    // The panel is asked for again, so the check does not depend on the first panel or its editor
    // still being the one shown.
    EXPECT_EQ (view.getEulaPanel()->getEditor().getText(), ot_eula);
    EXPECT_TRUE (view.getEulaPanel()->getEditor().isMultiLine());
}

TEST_F (Panels, ResizeRelaysOutLicenceAndSupportButNotTheResultCard)
{
    MainComponent view;
    click (view, "EULA");
    click (*view.getEulaPanel(), "X"); // closed, still owned
    click (view, "SUPPORT");           // open
    click (view, "INSTALL");           // a result card
    auto* card = view.getSuccessPanel();
    ASSERT_NE (card, nullptr);

    view.setSize (800, 800);

    for (juce::Component* panel : { (juce::Component*) view.getEulaPanel(), (juce::Component*) view.getSupportPanel() })
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    // The unit is a hundredth of the side: 800 / 100 = 8. The closed licence panel must follow the
    // resize as well, although it has no parent that could pass it on.
    EXPECT_EQ (view.getEulaPanel()->unit, 8.0f);
    EXPECT_EQ (view.getSupportPanel()->unit, 8.0f);
    EXPECT_EQ (view.getEulaPanel()->getParentComponent(), nullptr) << "a closed panel is not shown again";
    // In units of 8 pixels the text box is at 4, 12 and measures 92 by 80: 32, 96, 736, 640.
    EXPECT_EQ (view.getEulaPanel()->getEditor().getBounds(), juce::Rectangle<int> (32, 96, 736, 640));

    // The card keeps what it was given at the 600-pixel size, unit 6 and width 600, although the
    // view is now 800 wide.
    EXPECT_EQ (card->unit, 6.0f);
    EXPECT_EQ (card->getBounds().getWidth(), 600);
}

TEST (LicenceText, HasItsForm)
{
    EXPECT_EQ (ot_eula.length(), 4785);
    // The second argument only limits how many bytes are read; the check ends at the terminating
    // null.
    EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (ot_eula.toRawUTF8(), 1 << 20));
    EXPECT_TRUE (ot_eula.endsWith (". "));
    EXPECT_FALSE (ot_eula.containsChar ('\r'));

    // Eleven one-line paragraphs; an empty line after 1, 3, 4, 5, 6, 7 and 9.
    const auto lines = juce::StringArray::fromTokens (ot_eula, "\n", "");
    juce::StringArray paragraphs;
    juce::String blanksAfter;
    for (const auto& line : lines)
    {
        // The number noted is the count of paragraphs so far: the first empty line comes when one
        // has been added and gives "1 ". Two empty lines in a row would note the same number twice
        // and fail below.
        if (line.isEmpty())
            blanksAfter << paragraphs.size() << " ";
        else
            paragraphs.add (line);
    }
    EXPECT_EQ (paragraphs.size(), 11);
    EXPECT_EQ (blanksAfter, "1 3 4 5 6 7 9 ");

    // These are zero-based indexes, so the headings are paragraphs 1, 3 and 6; the failure message
    // adds 1 to match.
    for (int capitalised : { 0, 2, 5 })
        EXPECT_EQ (paragraphs[capitalised], paragraphs[capitalised].toUpperCase()) << capitalised + 1;
    EXPECT_TRUE (ot_eula.contains ("Orvane Tessik"));
}

TEST_F (Panels, SupportLinksReachTheDesktopOpenerOncePerClick)
{
    // A stand-in opener first on PATH records what it is asked to open.
    const auto bin = home.getChildFile ("bin");
    const auto log = home.getChildFile ("opened.txt");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    // The file is written without a byte order mark and with bare line feeds, since "#!" has to be
    // its very first bytes for the system to run it as a script. Each launch appends its first
    // argument as one line.
    opener.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);
    // Copied into a String before setenv, which may invalidate the pointer that getenv returned.
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    MainComponent view;
    click (view, "SUPPORT");
    auto* panel = view.getSupportPanel();
    click (*panel, "DISCORD");
    click (*panel, "MAIL");
    click (*panel, "DISCORD");

    // The opener runs detached: wait for it.
    const auto opened = [&] { return juce::StringArray::fromLines (log.loadFileAsString().trim()); };
    // Polls for up to 100 * 50 ms = 5 s and leaves as soon as three lines are there.
    for (int i = 0; i < 100 && opened().size() < 3; ++i)
        juce::Thread::sleep (50);
    juce::Thread::sleep (200); // and for any extra, unwanted launch
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    // Read afresh after the extra wait, so that a fourth launch would show in the count.
    const auto urls = opened();
    ASSERT_EQ (urls.size(), 3) << log.loadFileAsString();
    EXPECT_EQ (urls[0], panel_support::discordInviteUrl);
    EXPECT_EQ (urls[1], panel_support::supportMailUrl);
    EXPECT_EQ (urls[2], panel_support::discordInviteUrl);
    EXPECT_EQ (panel->getParentComponent(), &view) << "the panel stays open";
}

TEST_F (Panels, SupportShowsTheSettingsFolder)
{
    MainComponent view;
    click (view, "SUPPORT");
    const auto text = view.getSupportPanel()->getAboutText();
    EXPECT_TRUE (text.startsWith ("The Orvane Tessik Plugin Manager v1.0.5 cross-platform installater. \nFeel free"));
    EXPECT_TRUE (text.endsWith (home.getFullPathName() + "/Music/Orvane Tessik/PluginManagerSettings.txt"));
}

TEST_F (Panels, ProbePoints)
{
    MainComponent view;
    show (view);
    pointAway();

    click (view, "EULA");
    auto& eula = *view.getEulaPanel();
    EXPECT_TRUE (near (pixel (view, 300, 2), colorDark1)) << "the page covers the top bar";
    // The close circle: its 1.5-pixel outline on the left, at mid-height,
    // covers three quarters of this pixel.
    const auto circleLeft = juce::Point<int> (540, 33);
    // The outline is drawn at half alpha when idle and at full alpha when hovered. Three quarters
    // coverage makes that 0.5 * 0.75 = 0.375 and 0.75 over the page colour.
    const auto idle = over (colorDark1, colorLight2.withAlpha (0.5f * 0.75f));
    const auto hovered = over (colorDark1, colorLight2.withAlpha (0.75f));
    EXPECT_TRUE (near (pixel (eula, circleLeft.x, circleLeft.y), idle, 8));
    pointAtCentreOf (eula.getCloseButton());
    EXPECT_TRUE (near (pixel (eula, circleLeft.x, circleLeft.y), hovered, 8));
    press();
    release();
    // The reference taken before the close is still good here, because the view keeps the panel.
    EXPECT_EQ (eula.getParentComponent(), nullptr);

    // The pointer still rests where the close button was; moved away, it cannot hover anything in
    // the support panel before the idle probe.
    pointAway();
    click (view, "SUPPORT");
    auto& support = *view.getSupportPanel();
    const juce::Point<int> tile { 63, 120 }; // inside the Discord tile, beside its icon
    EXPECT_TRUE (near (pixel (support, tile.x, tile.y), over (colorDark1, colorLight2.withAlpha (0.5f))));
    pointAtCentreOf (child (support, "DISCORD"));
    EXPECT_TRUE (near (pixel (support, tile.x, tile.y), over (colorDark1, colorLight2.withAlpha (0.75f))));
    // The button is held down without a release, so that the pressed colour can be read. The pump
    // lets the event arrive from the X server and the tile repaint before the probe.
    xdotool ("mousedown 1");
    pump();
    EXPECT_TRUE (near (pixel (support, tile.x, tile.y), colorHighlight1));
    // Let go away from the tile, so no link is opened.
    pointAway();
    xdotool ("mouseup 1");
    pump();
}

TEST_F (Panels, ResultCardTellsTheOutcomeAndFadesAway)
{
    // The folder exists but holds no bundle: CLAP starts unselected, and the uninstall further
    // down has a folder to work in.
    makeFolder (".clap");
    MainComponent view;
    show (view);
    pointAway();

    // Nothing selected: the failure look.
    click (view, "INSTALL");
    auto* card = view.getSuccessPanel();
    ASSERT_NE (card, nullptr);
    EXPECT_FALSE (card->operationSucceeded);
    EXPECT_EQ (card->getBounds(), view.getLocalBounds());
    EXPECT_TRUE (card->isAlwaysOnTop());

    // Renders the card by itself, so the colours do not depend on how far the fade on the screen
    // has got.
    const auto look = [] (panel_success& p) { return p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f); };
    auto shot = look (*card);
    EXPECT_TRUE (near (shot.getPixelAt (216, 300), juce::Colours::black)) << "the card's black fill";
    EXPECT_TRUE (near (shot.getPixelAt (300, 270), juce::Colour (255, 170, 0), 8)) << "amber disc";

    // A real uninstall of CLAP succeeds: the green look.
    view.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    // CLAP was not selected, so this click selects it; with shift reported to the view, the
    // INSTALL click after it uninstalls.
    click (view, "CLAP");
    click (view, "INSTALL");
    view.modifierKeysChanged (juce::ModifierKeys());
    // Fetched again, since the second run may have put another card in place of the first.
    card = view.getSuccessPanel();
    EXPECT_TRUE (card->operationSucceeded);
    shot = look (*card);
    EXPECT_TRUE (near (shot.getPixelAt (270, 300), juce::Colour (40, 201, 55), 8)) << "green disc";

    // After the fade the card is hidden and the view takes clicks again.
    pump (3500);
    EXPECT_FALSE (card->isVisible());
    // Nine hit areas, the version label and the hidden card make 11; a snapshot left behind by the
    // fade would make 12.
    EXPECT_EQ (view.getNumChildComponents(), 11) << "the fade's snapshot is gone";
    // The real pointer is used here because anything still lying over the row would take the press
    // instead.
    pointAtCentreOf (child (view, "LV2"));
    press();
    release();
    EXPECT_TRUE (view.isSelected (2));
}

TEST_F (Panels, ViewGoesAwayCleanlyWithAFocusedPanelOpen)
{
    // Closing the window while the licence text has the keyboard focus: the
    // view's members go one by one, and the focus moves as they do.
    auto view = std::make_unique<MainComponent>();
    show (*view);
    click (*view, "EULA");
    view->getEulaPanel()->getEditor().grabKeyboardFocus();
    // The licence is left open beneath, so both panels are still children of the view when it is
    // destroyed.
    click (*view, "SUPPORT");
    pump();
    view = nullptr; // under the sanitizers, a use after free shows here
    SUCCEED();
}
