#include "MainWindow.h"

#include "view/MainComponent.h"
#include "view/Palette.h"
#include "view/ScreenReaderView.h"
#include "platform/SettingsPortal.h"
#include "platform/x11/X11DesktopSettings.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11SizeHints.h"
#include "platform/x11/X11WindowCreation.h"
#include "platform/x11/X11WindowProperties.h"
#include "core/viewmodel/WindowPlacement.h"

MainWindow::MainWindow (const juce::String& name, const juce::String& startupId)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                          juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons, false)
{
    // Built off the desktop: on it, each of the next steps that changes the
    // window's style makes a new native window and maps it, the first at the
    // smallest size. Here the one native window is made once, at its size.
    setUsingNativeTitleBar (true);
    normalBackground = getBackgroundColour();
    followDesktop();
    setContentOwned (new MainComponent(), true);
    applyLook();
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);
    // Placed before the native window exists, and the window made there
    // (the framework would make it at 0,0, 1 by 1, then move it): no other
    // position was ever asked for or held, and none can come back.
    placeOnDesktop();
    {
        const ot::x11::CreatedAt createdAt (placement);
        addToDesktop();
    }
    connectionPump = std::make_unique<ot::x11::ConnectionPump> (*this);

    if (auto* peer = getPeer())
        ot::x11::describeWindow (*peer, name, startupId);

    // The framework's first frame into a new back buffer sets the window's
    // bounds once more, to where it last read them. Drawn before the window
    // maps, that is the placement. Drawn later, it could be a passing
    // position read while the window manager puts the window in its frame,
    // and asking for that would move the window there.
    if (auto* peer = getPeer())
    {
        peer->repaint (getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }

    // The window manager reads the hints when the window first maps.
    takeOverSizeHints();
    setVisible (true);

    if (auto* peer = getPeer())
        ot::x11::completeStartup (*peer, startupId);
}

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

MainWindow::~MainWindow()
{
    if (auto* view = dynamic_cast<MainComponent*> (getContentComponent()))
        view->removeChangeListener (this);
}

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
    const auto lookChanged = highContrast != ot::palette::scheme().highContrast;
    ot::palette::useHighContrast (highContrast);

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
        textScale = scale;
        const auto side = juce::jlimit (minimumSide, maximumSide, ot::desktop::scaledSide (startSide, scale));
        const auto physical = frameworkScale();
        const auto desktop = ot::x11::readDesktop (getPeer());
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

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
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
    juce::Component::SafePointer<MainWindow> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (self != nullptr)
                self->squareUp();
        });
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
    if (auto* peer = getPeer(); peer != nullptr && isUsingNativeTitleBar())
    {
        const auto scale = peer->getPlatformScaleFactor();

        if (! ot::x11::squareSizeHintsInPlace (*peer, juce::roundToInt (minimumSide * scale),
                                               juce::roundToInt (maximumSide * scale)))
            takeOverSizeHints();
    }

    // What waits for the first frame starts once, just after it.
    if (! startedUp)
    {
        startedUp = true;
        juce::Component::SafePointer<MainWindow> self (this);
        juce::MessageManager::callAsync (
            [self]
            {
                if (self != nullptr)
                    self->startUp();
            });
    }
}

void MainWindow::startUp()
{
    auto* view = dynamic_cast<MainComponent*> (getContentComponent());

    if (view == nullptr)
        return;

    view->startUp();
    view->addChangeListener (this);

    // Well after the first frame: joining the bus waits on it.
    accessibility = std::make_unique<AccessibilityBridge> (std::make_unique<ScreenReaderView> (*view));
    juce::Component::SafePointer<MainWindow> self (this);

    // The portal may take its time: the window shows meanwhile, and takes
    // the high-contrast look when the answer asks for it.
    ot::platform::askPortalContrast (
        [self] (std::optional<std::uint32_t> contrast)
        {
            if (self != nullptr && contrast.has_value())
            {
                self->portalContrast = contrast;
                self->followDesktop();
            }
        });

    juce::Timer::callAfterDelay (400,
                                 [self]
                                 {
                                     if (self != nullptr && self->accessibility != nullptr)
                                         self->accessibility->start();
                                 });

    // The icon is drawn from the full-size art, which takes longer than the
    // whole start-up: on a thread of its own.
    iconDrawing = std::async (std::launch::async,
                              [self]
                              {
                                  auto icon = ot::x11::drawProductIcon();
                                  juce::MessageManager::callAsync (
                                      [self, icon = std::move (icon)]
                                      {
                                          if (self != nullptr)
                                              if (auto* peer = self->getPeer())
                                                  ot::x11::setIcon (*peer, icon);
                                      });
                              });
}

void MainWindow::focusGained (FocusChangeType cause)
{
    DocumentWindow::focusGained (cause);

    // The window itself takes the focus when the desktop gives it one; the
    // keyboard belongs to the view's controls (the first row at start).
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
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
