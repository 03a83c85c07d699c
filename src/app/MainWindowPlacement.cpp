#include "MainWindow.h"

#include "platform/PostedCall.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11SizeHints.h"
#include "core/viewmodel/WindowPlacement.h"

// Where the window opens, how it stays square, and what the window manager
// is told about its size (WM_NORMAL_HINTS), kept in place.
void MainWindow::placeOnDesktop()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* primary = displays.getPrimaryDisplay();
    const auto scale = primary != nullptr ? primary->scale : 1.0;
    const auto desktop = ot::x11::readDesktop (nullptr);
    // The view's side at 96 dpi, grown with the desktop's text.
    const auto side = ot::desktop::scaledSide (getWidth(), textScale);
    const auto box =
        ot::placement::place (desktop, juce::roundToInt (side * scale), juce::roundToInt (minimumSide * scale));
    // With the default (north-west) gravity the window manager puts the top
    // left of its frame where the window asks to be.
    placement = juce::Rectangle<int> (box.x - desktop.frame.left, box.y - desktop.frame.top, box.width, box.height);

    setBounds (displays.physicalToLogical (placement));
    squareSide = getWidth();
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    takeOverSizeHints();

    const auto size = getBounds().withZeroOrigin();

    if (size.getWidth() == size.getHeight() && size.getWidth() >= minimumSide)
    {
        squareSide = size.getWidth();
        return;
    }

    // Maximised, full screen, or put back to the size it was squared from:
    // the window manager holds this size. The view draws in the largest
    // square that fits, and leaving that state gives back the square size.
    const auto putBack = size == squaredFrom && juce::Time::getMillisecondCounter() - squaredAt < 2000;

    if (putBack)
        squareSide = squareSideBefore;

    if (putBack || isHeldByWindowManager())
        return;

    // With the native title bar the window manager resizes the window and
    // the constrainer never sees it: bring the window back to square, and
    // back up to the smallest size.
    ot::platform::post (this, [] (MainWindow& window) { window.squareUp(); });
}

void MainWindow::moved()
{
    DocumentWindow::moved();
    takeOverSizeHints();
}

void MainWindow::visibilityChanged()
{
    DocumentWindow::visibilityChanged();
    takeOverSizeHints();
}

void MainWindow::lookAndFeelChanged()
{
    DocumentWindow::lookAndFeelChanged();
    takeOverSizeHints();
}

void MainWindow::paint (juce::Graphics& g)
{
    DocumentWindow::paint (g);

    // Before the first paint into a new back buffer (the first, and again
    // after every few idle seconds, when the framework drops it) the
    // framework's repaint manager sets the peer's bounds once more, and its
    // setBounds rewrites WM_NORMAL_HINTS with the size limits alone: no
    // aspect, no position. No resized() or moved() follows, as nothing
    // changed, so this is the one place that sees it: put the hints back.
    // Whether the framework wrote them is known here, without asking the
    // server.
    if (auto* peer = getPeer(); peer != nullptr && isUsingNativeTitleBar() && ot::x11::sizeHintsRewritten (*peer))
        takeOverSizeHints();
}

void MainWindow::squareUp()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if ((w == h && w >= minimumSide) || isHeldByWindowManager())
        return;

    const auto side = std::abs (w - squareSide) >= std::abs (h - squareSide) ? w : h;
    squaredFrom = getBounds().withZeroOrigin();
    squaredAt = juce::Time::getMillisecondCounter();
    squareSideBefore = squareSide;
    setSize (juce::jlimit (minimumSide, maximumSide, side), juce::jlimit (minimumSide, maximumSide, side));
}

bool MainWindow::isHeldByWindowManager() const
{
    auto* peer = getPeer();
    return peer != nullptr && ot::x11::isHeldByWindowManager (*peer);
}

void MainWindow::takeOverSizeHints()
{
    // The framework tells the window manager only the size limits: on every
    // ConfigureNotify for a peer that has a constrainer, and in every
    // setBounds (which drops even those). The peer is given no constrainer;
    // the window hands it back in moved(), resized(), visibilityChanged()
    // and lookAndFeelChanged() (and when asked to go full screen or
    // minimised, which this program never does), and each of those ends
    // here. That silences the first writer. Every setBounds ends in resized()
    // or moved(), which land here and write the whole set again: limits, the
    // 1:1 aspect, the placement's position and the size just asked for.
    auto* peer = getPeer();

    if (peer == nullptr || ! isUsingNativeTitleBar())
        return;

    peer->setConstrainer (nullptr);

    // The position is the placement's, whatever the peer has seen since: the
    // framework's own idea of the bounds can lag behind (it reads them back
    // from the server), and a window manager that honours the position would
    // move the window there. The size is the one the window asks for now.
    const auto scale = peer->getPlatformScaleFactor();
    ot::x11::SquareSizeHints hints;
    hints.bounds = placement.withSize (juce::roundToInt (getWidth() * scale), juce::roundToInt (getHeight() * scale));
    hints.minSide = juce::roundToInt (minimumSide * scale);
    hints.maxSide = juce::roundToInt (maximumSide * scale);
    ot::x11::writeSizeHints (*peer, hints);
}
