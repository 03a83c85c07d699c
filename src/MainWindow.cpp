#include "MainWindow.h"

#include "MainComponent.h"

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                          juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);
    centreWithSize (getWidth(), getHeight());
    squareSide = getWidth();
    setVisible (true);
    applySquareHints();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainWindow::resized()
{
    DocumentWindow::resized();

    // With the native title bar the window manager resizes the window and
    // the constrainer never sees it: bring the window back to square, and
    // back up to the smallest size.
    if (getWidth() != getHeight() || getWidth() < minimumSide)
    {
        juce::Component::SafePointer<MainWindow> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->squareUp();
        });
    }
    else
    {
        squareSide = getWidth();
        applySquareHints();
    }
}

void MainWindow::moved()
{
    DocumentWindow::moved();
    applySquareHints();
}

void MainWindow::squareUp()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w == h && w >= minimumSide)
        return;

    const auto side = std::abs (w - squareSide) >= std::abs (h - squareSide) ? w : h;
    const auto clamped = juce::jlimit (minimumSide, maximumSide, side);
    squareSide = clamped;
    setSize (clamped, clamped);
}

void MainWindow::applySquareHints()
{
    // The framework tells the window manager only the size limits, and drops
    // even those at every move: say again that the window stays square, so
    // a window manager that honours it resizes square in the first place.
    auto* peer = getPeer();

    if (peer == nullptr || ! isUsingNativeTitleBar())
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (x11 == nullptr || display == nullptr)
        return;

    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = PMinSize | PMaxSize | PAspect;
        hints->min_width = hints->min_height = minimumSide;
        hints->max_width = hints->max_height = maximumSide;
        hints->min_aspect.x = hints->min_aspect.y = 1;
        hints->max_aspect.x = hints->max_aspect.y = 1;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11->xSetWMNormalHints (display, (::Window) peer->getNativeHandle(), hints);
        }

        x11->xFree (hints);
    }
}
