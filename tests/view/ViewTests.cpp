/*
 * Checks where the view puts its elements, what it paints and how it answers the pointer and the
 * shift key. Positions are laid down in units of a hundredth of the view's side, so the pixel
 * numbers in the hover and painting tests hold for the default 600-pixel view, where a unit is 6.
 * Colours are read at points that lie clear of icons and text, and translucent fills are compared
 * with their blend over the background. The last tests check the look and feel alone, without a
 * view.
 */
#include "view/MainComponent.h"
#include "OnScreen.h"
#include "view/Palette.h"

using namespace ot::palette;

//==============================================================================
struct LayoutCase
{
    // The side of the square view in pixels; the unit is this divided by 100.
    int size;
    const char* element; // a hit area's name, or "label"
    // The expected place within the view in whole pixels, after rounding.
    juce::Rectangle<int> bounds;
};

// Building a view reads the home folder, so the cases run in the temporary one as well.
class Layout : public TempHome, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (Layout, PlacesEveryElementInUnits)
{
    const auto& c = GetParam();
    MainComponent view;
    view.setSize (c.size, c.size);

    // An exact comparison of floats holds only if the view computes the unit with the same single
    // division.
    EXPECT_EQ (view.getUnit(), (float) c.size / 100.0f);
    auto* element = juce::String (c.element) == "label" ? &view.getVersionLabel() : ot::driver::find (view, c.element);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getBounds(), c.bounds) << c.element << " at " << c.size;
}

// EULA is at 4, 73.5 units and 10 units square: with a unit of 6 that is 24, 441, 60, 60. At 500
// pixels the unit is 5, and 73.5 * 5 = 367.5 goes up to the even 368, while SUPPORT's 38.5 * 5 =
// 192.5 goes down to the even 192. The last argument names a case by element and size, such as
// EULA_600, so no such pair may appear twice.
INSTANTIATE_TEST_SUITE_P (
    Sizes, Layout,
    ::testing::Values (
        LayoutCase { 600, "EULA", { 24, 441, 60, 60 } }, LayoutCase { 600, "MANUAL", { 93, 441, 60, 60 } },
        LayoutCase { 600, "WEBSITE", { 162, 441, 60, 60 } }, LayoutCase { 600, "SUPPORT", { 231, 441, 60, 60 } },
        LayoutCase { 600, "INSTALL", { 516, 441, 60, 60 } }, LayoutCase { 600, "SELECT_ALL", { 480, 135, 96, 24 } },
        LayoutCase { 600, "VST3", { 24, 180, 270, 60 } }, LayoutCase { 600, "CLAP", { 306, 180, 270, 60 } },
        LayoutCase { 600, "LV2", { 24, 252, 270, 60 } }, LayoutCase { 600, "label", { 24, 540, 552, 18 } },
        LayoutCase { 800, "EULA", { 32, 588, 80, 80 } }, LayoutCase { 800, "INSTALL", { 688, 588, 80, 80 } },
        LayoutCase { 800, "LV2", { 32, 336, 360, 80 } }, LayoutCase { 800, "SELECT_ALL", { 640, 180, 128, 32 } },
        // Halves round to the even neighbour, on the float rectangle.
        LayoutCase { 500, "EULA", { 20, 368, 50, 50 } }, LayoutCase { 500, "MANUAL", { 78, 368, 50, 50 } },
        LayoutCase { 500, "SUPPORT", { 192, 368, 50, 50 } }, LayoutCase { 500, "SELECT_ALL", { 400, 112, 80, 20 } },
        LayoutCase { 500, "label", { 20, 450, 460, 15 } }),
    [] (const auto& info) { return std::string (info.param.element) + "_" + std::to_string (info.param.size); });

TEST_F (TempHome, LabelFontFollowsTheUnit)
{
    MainComponent view;
    // The font is three units high: 3 * 6 = 18 at the default size and 3 * 8 = 24 at 800 pixels.
    EXPECT_FLOAT_EQ (view.getVersionLabel().getFont().getHeight(), 18.0f);
    view.setSize (800, 800);
    EXPECT_FLOAT_EQ (view.getVersionLabel().getFont().getHeight(), 24.0f);
}

//==============================================================================
using Hover = OnScreen;

TEST_F (Hover, HintsFollowThePointer)
{
    // With this bundle in place the VST3 hint offers an update, while CLAP and LV2 offer an
    // install.
    makeFolder (".vst3/Pellum.vst3");
    MainComponent view;
    show (view);

    const std::pair<const char*, juce::String> hints[] = {
        { "EULA", "Click to read End-User License Agreement" },
        { "MANUAL", "Click to open product manual in your web browser" },
        { "WEBSITE", "Click to open product page on the Orvane Tessik website" },
        { "SUPPORT", "Email and Discord support" },
        { "VST3", "Select to update VST3 to 3.0.14" },
        { "CLAP", "Select to install CLAP" },
        { "LV2", "Select to install LV2" },
        { "INSTALL", "Click to install selected. Shift-click to uninstall selected" },
    };

    for (const auto& [name, hint] : hints)
    {
        pointAtCentreOf (child (view, name));
        EXPECT_EQ (view.getHintText(), hint) << name;
    }

    // SELECT_ALL has no hint of its own: the line keeps what it has, also
    // when the pill is pressed.
    pointAtCentreOf (child (view, "SELECT_ALL"));
    // Set once the pointer is already on the pill, so only the press and release that follow could
    // change it.
    view.getVersionLabel().setText ("kept", juce::dontSendNotification);
    press();
    release();
    EXPECT_EQ (view.getHintText(), "kept");

    // Leaving empties it, and the version does not come back.
    pointAt (view, { 300, 380 });
    // This point is bare background between the format rows and the tiles, so the pointer leaves
    // the hit areas but stays in the view.
    EXPECT_EQ (view.getHintText(), "");

    pointAtCentreOf (child (view, "EULA"));
    // This time the pointer goes straight from a tile to its resting place, without a stop on the
    // background.
    pointAway();
    EXPECT_EQ (view.getHintText(), "");
}

TEST_F (Hover, FillsShowThePointerState)
{
    // An existing bundle makes the VST3 row blue and selected from the start, which the last
    // probes rely on.
    makeFolder (".vst3/Pellum.vst3");
    MainComponent view;
    show (view);
    pointAway();

    // A tile's fill is the light colour at alpha 0.5 when idle and 0.75 under the pointer;
    // pressed, it turns to the solid highlight.
    const auto idleGrey = over (colorDark1, colorLight2.withAlpha (0.5f));
    const juce::Point<int> eulaFill { 28, 471 };    // inside the EULA tile, beside its icon
    const juce::Point<int> selectFill { 484, 147 }; // inside the pill, off its caption

    EXPECT_TRUE (near (pixel (view, eulaFill.x, eulaFill.y), idleGrey));
    EXPECT_TRUE (near (pixel (view, selectFill.x, selectFill.y), over (colorDark1, colorLight2.withAlpha (0.1f))));

    pointAtCentreOf (child (view, "EULA"));
    EXPECT_TRUE (near (pixel (view, eulaFill.x, eulaFill.y), over (colorDark1, colorLight2.withAlpha (0.75f))));
    press();
    EXPECT_TRUE (near (pixel (view, eulaFill.x, eulaFill.y), colorHighlight1));
    release();
    // The release over the tile opened the licence panel, which covers the whole view and would
    // hide the points probed next.
    if (auto* panel = view.getEulaPanel())
        view.removeChildComponent (panel);

    pointAtCentreOf (child (view, "SELECT_ALL"));
    EXPECT_TRUE (near (pixel (view, selectFill.x, selectFill.y), over (colorDark1, colorLight2.withAlpha (0.1f))))
        << "hovering alone leaves the pill as it is";
    press();
    EXPECT_TRUE (near (pixel (view, selectFill.x, selectFill.y), colorHighlight1));
    release();

    // The VST3 row is blue and selected (outlined); hovering raises its fill.
    pointAway();
    // The row spans 24, 180, 270, 60. The first point is five pixels below its top; the second is
    // on its left edge at mid-height, 180 + 60 / 2 = 210, where the outline runs.
    const juce::Point<int> rowFill { 150, 185 }, rowEdge { 24, 210 };
    EXPECT_TRUE (near (pixel (view, rowFill.x, rowFill.y), over (colorDark1, colorHighlight2.withAlpha (0.9f))));
    EXPECT_TRUE (near (pixel (view, rowEdge.x, rowEdge.y), colorHighlight3));
    pointAt (view, rowFill);
    // Hovering takes the fill from alpha 0.9 to opaque, so the plain palette colour is expected.
    EXPECT_TRUE (near (pixel (view, rowFill.x, rowFill.y), colorHighlight2));
}

//==============================================================================
using Painting = OnScreen;

TEST_F (Painting, SolidAreasHaveTheirColours)
{
    MainComponent view;
    show (view);
    pointAway();

    // The home is empty, so no format is installed and the rows take this grey instead of the blue
    // of an installed one.
    const auto grey = over (colorDark1, colorLight2.withAlpha (0.35f));
    // The row's edge has the same colour as its inside here, because an unselected row has no
    // outline.
    const struct
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour colour;
    } probes[] = {
        { "background", { 450, 350 }, colorDark1 },
        { "top bar", { 300, 2 }, colorHighlight2 },
        { "FORMATS rule", { 300, 165 }, colorLight2 },
        { "EXTRAS rule", { 300, 429 }, colorLight2 },
        { "grip dot", { 591, 591 }, over (colorDark1, colorLight2.withAlpha (0.5f)) },
        { "grey row", { 150, 185 }, grey },
        { "grey row edge", { 24, 210 }, grey },
    };

    for (const auto& p : probes)
        EXPECT_TRUE (near (pixel (view, p.at.x, p.at.y), p.colour)) << p.what;

    // Selecting a row outlines it in yellow; the fill stays.
    click (view, "VST3");
    EXPECT_TRUE (near (pixel (view, 24, 210), colorHighlight3));
    EXPECT_TRUE (near (pixel (view, 150, 185), grey));
}

TEST_F (Painting, InstallCaptionReadsUninstallWhileShiftIsHeld)
{
    MainComponent view;
    const auto u = view.getUnit();
    // The caption is centred at the bottom of the tile's box moved down by 3.5 * 6 = 21 pixels, so
    // it ends at 441 + 60 + 21 = 522. The tile ends at 501, and the strip below takes in 502 to
    // 524.
    const auto caption = child (view, "INSTALL").getBounds().toFloat().translated (0.0f, 3.5f * u);
    // Below the tile, where only the caption is drawn.
    const juce::Rectangle<int> strip (500, 502, 92, 22);

    // Draws the expected caption on an image as large as the view and crops it afterwards, so the
    // glyphs fall at the same positions as in the view and can be compared pixel by pixel.
    const auto reference = [&] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (colorDark1);
        CustomLookAndFeel laf;
        g.setFont (juce::Font (laf.getFont (0)).withHeight (2.5f * u));
        g.setColour (colorLight2);
        g.drawText (text, caption, juce::Justification::centredBottom, true);
        return image.getClippedImage (strip);
    };

    // Takes a new snapshot at each call, so it shows the caption as it is after the latest
    // modifier change.
    const auto shown = [&] { return view.createComponentSnapshot (strip, true, 1.0f); };
    // Any difference counts. Both images are the size of the strip, so the bounds of one serve for
    // both.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_TRUE (same (shown(), reference ("INSTALL")));
    view.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (same (shown(), reference ("UNINSTALL")));
    // Shows that the strip really catches the text: if it held only background, it would match
    // both captions.
    EXPECT_FALSE (same (shown(), reference ("INSTALL")));
    view.modifierKeysChanged (juce::ModifierKeys());
    EXPECT_TRUE (same (shown(), reference ("INSTALL")));
}

//==============================================================================
TEST (LookAndFeel, FontsAndFaces)
{
    CustomLookAndFeel laf;
    EXPECT_EQ (laf.getFont (1)->getStyle(), "Bold");
    // Only style 1 gives the bold face; other values, a negative one included, fall back to the
    // regular face.
    for (int style : { 0, 2, -1 })
    {
        EXPECT_EQ (laf.getFont (style)->getStyle(), "Regular") << style;
        EXPECT_EQ (laf.getFont (style)->getName(), "Source Sans Pro");
    }

    // Whatever a font asks for, it gets the regular face.
    juce::Font bold ("Some Other Family", 20.0f, juce::Font::bold | juce::Font::italic);
    // This compares pointers, so the very same typeface object has to be handed out, not merely an
    // equal one.
    EXPECT_EQ (laf.getTypefaceForFont (bold), laf.getFont (0));
}

// The framework's widgets that the window shows (its background, the
// licence box and its scroll bar, the version label) take the palette.
TEST (LookAndFeel, ShownWidgetsTakeThePalette)
{
    CustomLookAndFeel laf;
    // The values are written out instead of taken from the palette's constants, so that a changed
    // constant shows up here.
    const std::pair<int, juce::uint32> table[] = {
        { juce::ScrollBar::thumbColourId, 0xFFAAA6A6 },
        { juce::ResizableWindow::backgroundColourId, 0xFF111111 },
        { juce::TextEditor::backgroundColourId, 0xFF111111 },
        { juce::Label::textColourId, 0xFFF5F5F5 },
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << std::hex << id;

    // A colour the look and feel does not set keeps the framework's own value, which a plain
    // LookAndFeel_V4 supplies for comparison.
    juce::LookAndFeel_V4 dark;
    EXPECT_EQ (laf.findColour (juce::TextEditor::textColourId), dark.findColour (juce::TextEditor::textColourId));
}
