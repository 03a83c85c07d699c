#include "X11WindowCreation.h"

#include "X11Connection.h"

#include <optional>

namespace ot::x11
{
    namespace
    {
        // The framework calls its table's functions through plain pointers,
        // which carry no object: the one creation asked for, and the
        // framework's own function, live here while a CreatedAt does.
        // Windows are made on the message thread only.
        juce::X11Symbols::XCreateWindow frameworkCreate = nullptr;
        std::optional<juce::Rectangle<int>> wanted;

        ::Window createAt (::Display* display, ::Window parent, int x, int y, unsigned int width, unsigned int height,
                           unsigned int border, int depth, unsigned int windowClass, Visual* visual, unsigned long mask,
                           XSetWindowAttributes* attributes)
        {
            auto& xlib = *juce::X11Symbols::getInstance();

            // Only the top-level window at the framework's first place; its
            // own helper windows (inside ours) keep theirs.
            if (wanted && parent == xlib.xDefaultRootWindow (display) && x == 0 && y == 0 && width == 1 && height == 1)
            {
                x = wanted->getX();
                y = wanted->getY();
                width = (unsigned int) juce::jmax (1, wanted->getWidth());
                height = (unsigned int) juce::jmax (1, wanted->getHeight());
                wanted.reset();
            }

            return frameworkCreate (display, parent, x, y, width, height, border, depth, windowClass, visual, mask,
                                    attributes);
        }
    } // namespace

    CreatedAt::CreatedAt (juce::Rectangle<int> bounds)
    {
        X11Connection::use (
            [&] (const X11Connection& x)
            {
                if (frameworkCreate != nullptr)
                    return;

                wanted = bounds;
                frameworkCreate = x.xlib().xCreateWindow;
                x.xlib().xCreateWindow = createAt;
            });
    }

    CreatedAt::~CreatedAt()
    {
        X11Connection::use (
            [] (const X11Connection& x)
            {
                if (frameworkCreate == nullptr)
                    return;

                x.xlib().xCreateWindow = frameworkCreate;
                frameworkCreate = nullptr;
                wanted.reset();
            });
    }
} // namespace ot::x11
