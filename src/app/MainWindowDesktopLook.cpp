/*
 * Makes the window follow the desktop's text scale and contrast. Each settings read feeds two
 * places: the contrast goes into the shared palette scheme, from which applyLook() colours the
 * window and its view, and the scale goes into textScale, by which placeOnDesktop() sizes the
 * first window. The scheme must be set before applyLook() runs. The view's change messages lead
 * back to the same read.
 */
#include "MainWindow.h"

#include "view/MainComponent.h"
#include "view/Palette.h"
#include "platform/x11/X11DesktopSettings.h"
#include "platform/x11/X11Monitors.h"
#include "core/viewmodel/WindowPlacement.h"

// The desktop's text size and contrast, followed: read at start, when a page
// opens, and when the settings portal answers.
double MainWindow::frameworkScale() const
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return primary != nullptr ? primary->scale : 1.0;
}

void MainWindow::followDesktop()
{
    auto published = ot::x11::readDesktopSettings();
    published.portalContrast = portalContrast;
    const auto highContrast = ot::desktop::wantsHighContrast (published);
    const auto scale = ot::desktop::textScale (published, frameworkScale());
    // Compared before useHighContrast() changes the scheme, as the old value is gone afterwards.
    const auto lookChanged = highContrast != ot::palette::scheme().highContrast;
    ot::palette::useHighContrast (highContrast);

    // During construction there is no view to colour or resize yet; the constructor calls
    // applyLook() and placeOnDesktop() itself.
    if (getContentComponent() == nullptr)
    {
        textScale = scale;
        return;
    }

    if (lookChanged)
        applyLook();

    // Text larger or smaller since the window opened: the window follows,
    // unless the window manager holds its size.
    if (scale != textScale && ! isHeldByWindowManager())
    {
        // Stored only here, so a change met while the window manager holds the size is tried again
        // at the next read.
        textScale = scale;
        const auto side = juce::jlimit (minimumSide, maximumSide, ot::desktop::scaledSide (startSide, scale));
        const auto physical = frameworkScale();
        const auto desktop = ot::x11::readDesktop (getPeer());
        // Placement works in physical pixels, setSize() in logical ones: at a framework scale of
        // 2, a side of 750 goes in as 1500 with a minimum of 256, and a box 1500 wide gives 750
        // back.
        const auto box = ot::placement::place (desktop, juce::roundToInt (side * physical),
                                               juce::roundToInt (minimumSide * physical));
        const auto fitted = juce::roundToInt (box.width / physical);
        setSize (fitted, fitted);
    }
}

void MainWindow::applyLook()
{
    const auto& look = ot::palette::scheme();
    setBackgroundColour (look.highContrast ? look.background : normalBackground);

    if (auto* view = dynamic_cast<MainComponent*> (getContentComponent()))
    {
        view->getVersionLabel().setColour (juce::Label::textColourId, look.dimText);

        if (auto* eula = view->getEulaPanel())
            eula->applyLook();

        view->repaint();
    }
}

void MainWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* view = dynamic_cast<MainComponent*> (getContentComponent());

    if (view == nullptr)
        return;

    const auto pageOpen =
        (view->getEulaPanel() != nullptr && view->getEulaPanel()->getParentComponent() == view)
        || (view->getSupportPanel() != nullptr && view->getSupportPanel()->getParentComponent() == view);

    if (pageOpen && ! pageWasOpen)
        followDesktop();

    pageWasOpen = pageOpen;
}
