/*
 * Writes the window's WM_NORMAL_HINTS as square limits and checks later whether they still stand.
 * After writeSizeHints(), sizeHintsRewritten() is the cheap check, answered by the connection
 * object, while squareSizeHintsInPlace() fetches the property and compares it.
 * isHeldByWindowManager() reads another property, _NET_WM_STATE. The three questions hand
 * X11Connection::use the answer to give when there is no display.
 */
#include "X11SizeHints.h"

#include "X11Connection.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace ot::x11
{
    namespace
    {
        // WM_NORMAL_HINTS as the server stores it: eighteen 32-bit values,
        // handed to clients as longs.
        struct StoredSizeHints
        {
            // Says which of the other fields count: a value whose bit is not set here is not in
            // force.
            long flags = 0;
            long x = 0, y = 0, width = 0, height = 0;
            long minWidth = 0, minHeight = 0;
            long maxWidth = 0, maxHeight = 0;
            long widthIncrement = 0, heightIncrement = 0;
            long minAspectX = 0, minAspectY = 0;
            long maxAspectX = 0, maxAspectY = 0;
            long baseWidth = 0, baseHeight = 0;
            long gravity = 0;

            static constexpr int storedFields = 18;

            // Older clients stored only the first fifteen (no base size, no
            // gravity).
            static constexpr int fieldsUpToAspect = 15;
        };

        // Gives nothing when fewer than fifteen values come back, as for a window without the
        // property, so a caller never compares against half a set of hints.
        std::optional<StoredSizeHints> readStoredSizeHints (const X11Connection& x, ::Window window)
        {
            const auto stored =
                x.property32 (window, XA_WM_NORMAL_HINTS, StoredSizeHints::storedFields, XA_WM_SIZE_HINTS);

            if (stored.size() < (size_t) StoredSizeHints::fieldsUpToAspect)
                return std::nullopt;

            StoredSizeHints hints;
            // The order is the property's own and ties value to field by index: stored[5] is the
            // minimum width, stored[13] and stored[14] the maximum aspect. Moving an entry would
            // put values in the wrong fields without any error.
            long* const order[] = {
                &hints.flags,           &hints.x,          &hints.y,          &hints.width,      &hints.height,
                &hints.minWidth,        &hints.minHeight,  &hints.maxWidth,   &hints.maxHeight,  &hints.widthIncrement,
                &hints.heightIncrement, &hints.minAspectX, &hints.minAspectY, &hints.maxAspectX, &hints.maxAspectY,
                &hints.baseWidth,       &hints.baseHeight, &hints.gravity
            };

            // With the fifteen values of an older client the loop ends at maxAspectY, and base
            // size and gravity stay zero.
            for (size_t i = 0; i < stored.size() && i < std::size (order); ++i)
                *order[i] = stored[i];

            return hints;
        }
    } // namespace

    void writeSizeHints (juce::ComponentPeer& peer, const SquareSizeHints& square)
    {
        X11Connection::use (
            [&] (X11Connection& x)
            {
                auto* hints = x.xlib().xAllocSizeHints();

                if (hints == nullptr)
                    return;

                // USPosition and USSize mark the place and size as the user's choice, which window
                // managers tend to honour over a program's own. The other three flags put the
                // limits and the aspect below in force.
                hints->flags = USPosition | USSize | PMinSize | PMaxSize | PAspect;
                hints->x = square.bounds.getX();
                hints->y = square.bounds.getY();
                hints->width = square.bounds.getWidth();
                hints->height = square.bounds.getHeight();
                hints->min_width = hints->min_height = square.minSide;
                hints->max_width = hints->max_height = square.maxSide;
                // With 1:1 as both the smallest and the largest ratio, only squares are left.
                hints->min_aspect.x = hints->min_aspect.y = 1;
                hints->max_aspect.x = hints->max_aspect.y = 1;
                x.setOwnSizeHints ((::Window) peer.getNativeHandle(), *hints);
                // Xlib allocated the struct, so XFree releases it, and only after
                // setOwnSizeHints() has read it.
                x.xlib().xFree (hints);
            });
    }

    bool sizeHintsRewritten (juce::ComponentPeer& peer)
    {
        return X11Connection::use ([&peer] (const X11Connection& x)
                                   { return x.sizeHintsRewritten ((::Window) peer.getNativeHandle()); },
                                   false);
    }

    bool squareSizeHintsInPlace (juce::ComponentPeer& peer, int minSide, int maxSide)
    {
        // Without a display there is nothing to put back.
        return X11Connection::use (
            [&] (const X11Connection& x)
            {
                const auto stored = readStoredSizeHints (x, (::Window) peer.getNativeHandle());

                if (! stored)
                    return false;

                const long wanted = PMinSize | PMaxSize | PAspect;

                // All three flags must be set, not just one. The ratios need only have equal sides
                // above zero, so 1:1 and 2:2 pass and 0:0 does not. Position and size are not
                // compared: they may change as the window moves, and the limits do not depend on
                // them.
                return (stored->flags & wanted) == wanted && stored->minWidth == minSide && stored->minHeight == minSide
                       && stored->maxWidth == maxSide && stored->maxHeight == maxSide && stored->minAspectX > 0
                       && stored->minAspectX == stored->minAspectY && stored->maxAspectX > 0
                       && stored->maxAspectX == stored->maxAspectY;
            },
            true);
    }

    bool isHeldByWindowManager (juce::ComponentPeer& peer)
    {
        return X11Connection::use (
            [&peer] (const X11Connection& x)
            {
                const Atom held[] = { x.existingAtom ("_NET_WM_STATE_MAXIMIZED_VERT"),
                                      x.existingAtom ("_NET_WM_STATE_MAXIMIZED_HORZ"),
                                      x.existingAtom ("_NET_WM_STATE_FULLSCREEN") };
                const auto state =
                    x.property32 ((::Window) peer.getNativeHandle(), x.existingAtom ("_NET_WM_STATE"), 64, XA_ATOM);

                // One of the three states is enough, so a window maximised only in height counts
                // as held.
                return std::any_of (state.begin(), state.end(),
                                    [&held] (long atom) {
                                        // A lookup that found no atom leaves None in held, and a
                                        // zero in the state list must not match it.
                                        return atom != None
                                               && std::find (std::begin (held), std::end (held), (Atom) atom)
                                                      != std::end (held);
                                    });
            },
            false);
    }
} // namespace ot::x11
