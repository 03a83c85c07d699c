/*
 * Draws the view by hand in one pass, with the buttons serving as hit areas whose bounds and mouse
 * state decide where and in which colours each part appears. The origin is first moved to the
 * square's corner; from there on sizes are multiples of the unit, and drawnBounds brings the
 * buttons' bounds into the same coordinates. Later parts lie over earlier ones, so the background
 * comes first and the focus ring last. Colours are read from the current scheme at each paint, so
 * a switch of scheme shows at the next repaint.
 */
#include "MainComponent.h"

#include "DrawnControls.h"
#include "Palette.h"
#include "core/formats/Product.h"
#include "core/viewmodel/Controls.h"

// MainComponent's drawing, part by part: the frame, the headings, the
// tiles, SELECT ALL, the format rows and the focus ring.

void MainComponent::paint (juce::Graphics& g)
{
    // Drawn in the square alone; around it the window's own background shows.
    const auto square = getSquare();
    // The clip is set before the origin moves, because the square is still in the component's
    // coordinates here. It also holds the background's fillAll inside the square.
    g.reduceClipRegion (square);
    g.setOrigin (square.getPosition());
    // The later setFont calls pass only a height, so they keep the typeface chosen here.
    g.setFont (juce::Font (lookAndFeel.getFont (0)));

    paintFrame (g, (float) square.getWidth(), (float) square.getHeight());
    paintHeadings (g);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        paintTile (g, *extraButtons[i], extraIcons[i].get(), 2.0f, extra_names[(int) i],
                   ot::drawn::threeStateFill (*extraButtons[i]));

    // Pressed, and in the run's own mode, for as long as a run goes on.
    const auto& install = ot::controls::view[ot::controls::install];
    paintTile (g, *installButton, extraIcons[4].get(), 1.5f,
               (running ? work.getRunMode() == ot::install::Mode::uninstall : uninstallMode)
                   ? ot::controls::uninstallCaption
                   : install.spoken,
               running ? ot::palette::scheme().pressed : ot::drawn::threeStateFill (*installButton));

    paintSelectAll (g);

    for (size_t i = 0; i < formatButtons.size(); ++i)
        paintFormatRow (g, i);

    for (const auto& control : ot::controls::view)
        if (auto* button = findControl (control.name); button != nullptr && KeyboardNavigation::showsRingOn (*button))
            ot::drawn::drawFocusRing (g, drawnBounds (*button), unit);
}

juce::Rectangle<float> MainComponent::drawnBounds (const juce::Component& control) const
{
    // With the square at (150, 0), a button at (186, 270) is drawn at (36, 270).
    return (control.getBounds() - getSquare().getPosition()).toFloat();
}

void MainComponent::paintFrame (juce::Graphics& g, float W, float H)
{
    const auto u = unit;
    const auto& look = ot::palette::scheme();

    g.fillAll (look.background);

    g.setColour (look.topBar);
    g.fillRect (0.0f, 0.0f, 100.0f * u, 1.0f * u);

    g.setColour (look.grip);
    // Three dots in the bottom right corner, placed from the far edges. At unit 9 in a 900 square
    // the centres are (886.5, 886.5), (886.5, 868.5) and (868.5, 886.5); half a unit comes off
    // because fillEllipse takes the top left corner.
    for (auto [cx, cy] : { std::pair { W - 1.5f * u, H - 1.5f * u }, std::pair { W - 1.5f * u, H - 3.5f * u },
                           std::pair { W - 3.5f * u, H - 1.5f * u } })
        g.fillEllipse (cx - 0.5f * u, cy - 0.5f * u, u, u);
}

void MainComponent::paintHeadings (juce::Graphics& g)
{
    const auto u = unit;
    // Here y is the text's baseline, not its top, and both positions are cut to whole pixels.
    const auto singleLine = [&g, u] (const juce::String& text, float x, float y)
    { g.drawSingleLineText (text, (int) (x * u), (int) (y * u), juce::Justification::left); };

    const auto& look = ot::palette::scheme();
    // One area serves two lines: the title sits at its top and the version line at its bottom, 20
    // units down.
    const juce::Rectangle<float> titleArea (4.0f * u, 8.0f * u, (float) getSquare().getWidth(), 12.0f * u);
    g.setColour (look.text);
    g.setFont (9.0f * u);
    g.drawText (getTitleText(), titleArea, juce::Justification::topLeft, true);

    g.setColour (look.dimText);
    g.setFont (4.0f * u);
    g.drawText (getVersionLineText(), titleArea, juce::Justification::bottomLeft, true);

    g.setColour (look.brightText);
    g.setFont (4.0f * u);
    singleLine ("ORVANE", 4.0f, 5.0f);

    // The second word keeps its place unless the first one runs into it.
    const auto secondX = ot::drawn::followingWordX (g.getCurrentFont(), "ORVANE", (float) (int) (4.0f * u), 13.0f * u);
    g.setColour (look.text);
    g.drawSingleLineText ("TESSIK", (int) secondX, (int) (5.0f * u), juce::Justification::left);

    g.setColour (look.dimText);
    g.setFont (3.0f * u);
    singleLine ("PLUGIN MANAGER", 75.0f, 4.0f);
    g.setFont (2.0f * u);
    singleLine (juce::String ("v") + ot::product::installerVersion, 75.0f, 6.0f);

    g.setColour (look.text);
    g.setFont (4.0f * u);
    singleLine ("FORMATS", 4.0f, 26.0f);
    // Starting at 4 and running 92 units leaves equal margins in a square of 100 units: at unit 9,
    // from 36 to 864.
    g.fillRect (4.0f * u, 27.5f * u, 92.0f * u, 0.25f * u);
    singleLine ("EXTRAS", 4.0f, 70.0f);
    g.fillRect (4.0f * u, 71.5f * u, 92.0f * u, 0.25f * u);
}

void MainComponent::paintTile (juce::Graphics& g, const juce::Button& hitArea, juce::Drawable* icon, float inset,
                               const juce::String& caption, juce::Colour fill)
{
    const auto u = unit;
    const auto b = drawnBounds (hitArea);
    g.setColour (fill);
    g.fillRoundedRectangle (b, u);

    if (icon != nullptr)
        icon->drawWithin (g, b.reduced (inset * u), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (ot::palette::scheme().text);
    g.setFont (2.5f * u);
    // The caption uses the tile's own box moved down, so it ends 3.5 units below the tile. With
    // text 2.5 units high, about one unit stays free between them. It lies outside the hit area's
    // bounds.
    g.drawText (caption, b.translated (0.0f, 3.5f * u), juce::Justification::centredBottom, true);
}

void MainComponent::paintSelectAll (juce::Graphics& g)
{
    const auto u = unit;
    const auto b = drawnBounds (*selectAllButton);
    // Fill and text colour switch together on this one flag, so the text keeps its contrast;
    // hovering alone changes nothing.
    const auto down = selectAllButton->isMouseButtonDown();
    const auto& look = ot::palette::scheme();
    g.setFont (3.0f * u);
    g.setColour (down ? look.pressed : look.selectAllIdle);
    g.fillRoundedRectangle (b, u);
    g.setColour (down ? look.pressedText : look.selectAllText);
    g.drawText (ot::controls::view[ot::controls::selectAll].spoken, b, juce::Justification::centred, true);
}

void MainComponent::paintFormatRow (juce::Graphics& g, size_t format)
{
    const auto u = unit;
    const auto& hitArea = *formatButtons[format];
    const auto b = drawnBounds (hitArea);
    // The disk is asked at each paint, so the row shows what is there at that moment; the version
    // is read only when the bundle exists.
    const auto bundle = getBundle ((int) format);
    const auto installed = bundle.exists();
    auto version = installed ? bundle.getVersion() : juce::String();

    const auto& look = ot::palette::scheme();
    const auto hovered = hitArea.isMouseOver();

    if (installed)
        g.setColour (hovered ? look.rowInstalledHovered : look.rowInstalled);
    else
        g.setColour (hovered ? look.rowAbsentHovered : look.rowAbsent);

    g.fillRoundedRectangle (b, u);

    if (selectedFlags[format])
    {
        // Across the row's edge, or (apart from the focus ring) within it.
        const auto width = look.selectedOutlineWidth * u;
        // A stroke is centred on its path, so shrinking the path by half the width puts the
        // stroke's outer edge on the row's edge. At unit 9 a width of 1 unit is 9 pixels and the
        // path moves in by 4.5; without that, half the stroke falls outside the row.
        g.setColour (look.selectedOutline);
        g.drawRoundedRectangle (look.outlineInside ? b.reduced (0.5f * width) : b, u, width);
    }

    g.setColour (look.rowText);
    // The text starts 11.5 units from the row's left edge, clear of the icon, which is fitted into
    // the first 10 units less one on each side.
    const auto t = b.reduced (1.5f * u).translated (10.0f * u, 0.0f);
    g.setFont (3.5f * u);
    g.drawText (format_names[(int) format], t, juce::Justification::topLeft, true);

    g.setFont (3.0f * u);
    if (version.isNotEmpty())
        version = "v" + version + " ";
    // A bundle of version 3.1.0 reads "v3.1.0 INSTALLED"; one that reports no version reads just
    // "INSTALLED".
    g.drawText (installed ? version + "INSTALLED" : juce::String ("NOT INSTALLED"), t, juce::Justification::bottomLeft,
                true);

    if (formatIcons[format] != nullptr)
        formatIcons[format]->drawWithin (g, b.withWidth (10.0f * u).reduced (u), juce::RectanglePlacement::centred,
                                         1.0f);
}
