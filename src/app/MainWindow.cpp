#include "MainWindow.h"

#include "view/MainComponent.h"
#include "platform/PostedCall.h"
#include "platform/x11/X11WindowCreation.h"
#include "platform/x11/X11WindowProperties.h"

// The window's life: made at its place with its first frame, closed, and
// the keyboard handed to the view. Its placement and size hints, its desktop
// look and the work after the first frame have files of their own.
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

    // What waits for the first frame starts once, just after it.
    ot::platform::post (this, [] (MainWindow& window) { window.startUp(); });

    // The window manager reads the hints when the window first maps.
    takeOverSizeHints();
    setVisible (true);

    if (auto* peer = getPeer())
        ot::x11::completeStartup (*peer, startupId);
}

MainWindow::~MainWindow()
{
    if (auto* view = dynamic_cast<MainComponent*> (getContentComponent()))
        view->removeChangeListener (this);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainWindow::focusGained (FocusChangeType cause)
{
    DocumentWindow::focusGained (cause);

    // The window itself takes the focus when the desktop gives it one; the
    // keyboard belongs to the view's controls (the first row at start).
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}
