#include "MainWindow.h"

#include "MainComponent.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                          juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons, false)
{
    // Built off the desktop: on it, each of the next steps that changes the
    // window's style makes a new native window and maps it, the first at the
    // smallest size. Here the one native window is made once, at its size.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1.0);
    centreWithSize (getWidth(), getHeight());
    squareSide = getWidth();
    addToDesktop();

    // The window manager reads the hints when the window first maps.
    takeOverSizeHints();
    setVisible (true);
}

MainWindow::~MainWindow() = default;

juce::String MainWindow::findDisplayProblem()
{
    // Xlib tells why a display would not open on stderr, once per attempt
    // and over several lines: catch that, to give the reason in one line.
    juce::String reason;
    int caught[2] = { -1, -1 };
    const auto savedStderr = ::dup (STDERR_FILENO);

    // Non-blocking: Xlib has written all it will by the time the display is
    // known, and a child started meanwhile may still hold the pipe.
    if (savedStderr >= 0 && ::pipe2 (caught, O_CLOEXEC | O_NONBLOCK) == 0)
        ::dup2 (caught[1], STDERR_FILENO);

    const auto opened = juce::XWindowSystem::getInstance()->getDisplay() != nullptr;

    if (caught[0] >= 0)
    {
        std::fflush (stderr);
        ::dup2 (savedStderr, STDERR_FILENO);
        ::close (caught[1]);

        juce::MemoryBlock text;
        char buffer[512];
        for (ssize_t n; (n = ::read (caught[0], buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) n);

        ::close (caught[0]);
        for (const auto& line : juce::StringArray::fromLines (text.toString()))
        {
            if (line.trim().isNotEmpty())
            {
                reason = line.trim();
                break;
            }
        }
    }

    if (savedStderr >= 0)
        ::close (savedStderr);

    if (opened)
        return {};

    // The framework falls back to ":0.0" when DISPLAY is unset or empty.
    const juce::String named (std::getenv ("DISPLAY"));
    auto problem = named.isEmpty() ? juce::String ("cannot open the X display \":0.0\" (DISPLAY is not set)")
                                   : "cannot open the X display \"" + named + "\" named by DISPLAY";

    if (reason.isNotEmpty())
        problem << ": " << reason;

    return problem;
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
    // framework's repaint manager sets the window's bounds once more, which
    // rewrites the hints, and then paints: this runs right after it.
    if (! sizeHintsInPlace())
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
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    using juce::XWindowSystemUtilities::Atoms;
    const auto window = (::Window) peer->getNativeHandle();
    const Atom held[] = { Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                          Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                          Atoms::getIfExists (display, "_NET_WM_STATE_FULLSCREEN") };

    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::XWindowSystemUtilities::GetXProperty state (display, window, Atoms::getIfExists (display, "_NET_WM_STATE"), 0,
                                                      64, false, XA_ATOM);

    if (! state.success || state.actualFormat != 32 || state.data == nullptr)
        return false;

    const auto* atoms = juce::unalignedPointerCast<const long*> (state.data);
    const auto* end = atoms + state.numItems;

    return std::any_of (atoms, end,
                        [&held] (long atom) {
                            return atom != None
                                   && std::find (std::begin (held), std::end (held), (Atom) atom) != std::end (held);
                        });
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
    // 1:1 aspect, and the position and size just asked for.
    auto* peer = getPeer();

    if (peer == nullptr || ! isUsingNativeTitleBar())
        return;

    peer->setConstrainer (nullptr);

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (x11 == nullptr || display == nullptr)
        return;

    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());

    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = USPosition | USSize | PMinSize | PMaxSize | PAspect;
        hints->x = physical.getX();
        hints->y = physical.getY();
        hints->width = physical.getWidth();
        hints->height = physical.getHeight();
        hints->min_width = hints->min_height = juce::roundToInt (minimumSide * scale);
        hints->max_width = hints->max_height = juce::roundToInt (maximumSide * scale);
        hints->min_aspect.x = hints->min_aspect.y = 1;
        hints->max_aspect.x = hints->max_aspect.y = 1;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11->xSetWMNormalHints (display, (::Window) peer->getNativeHandle(), hints);
        }

        x11->xFree (hints);
    }
}

bool MainWindow::sizeHintsInPlace() const
{
    auto* peer = getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr || ! isUsingNativeTitleBar())
        return true;

    // WM_NORMAL_HINTS as stored: flags, x, y, width, height, min width and
    // height, max width and height, increments, min aspect, max aspect, ...
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::XWindowSystemUtilities::GetXProperty stored (display, (::Window) peer->getNativeHandle(), XA_WM_NORMAL_HINTS,
                                                       0, 18, false, XA_WM_SIZE_HINTS);

    if (! stored.success || stored.actualFormat != 32 || stored.numItems < 15 || stored.data == nullptr)
        return false;

    const auto* v = juce::unalignedPointerCast<const long*> (stored.data);
    const long wanted = PMinSize | PMaxSize | PAspect;
    const auto scale = peer->getPlatformScaleFactor();

    return (v[0] & wanted) == wanted && v[5] == juce::roundToInt (minimumSide * scale) && v[5] == v[6]
           && v[7] == juce::roundToInt (maximumSide * scale) && v[7] == v[8] && v[11] == v[12] && v[13] == v[14]
           && v[11] > 0 && v[13] > 0;
}
