#include "X11SizeHints.h"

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

        std::optional<StoredSizeHints> readStoredSizeHints (::Display* display, ::Window window)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::XWindowSystemUtilities::GetXProperty stored (display, window, XA_WM_NORMAL_HINTS, 0,
                                                               StoredSizeHints::storedFields, false, XA_WM_SIZE_HINTS);

            if (! stored.success || stored.actualFormat != 32 || stored.data == nullptr
                || stored.numItems < (unsigned long) StoredSizeHints::fieldsUpToAspect)
                return std::nullopt;

            const auto* v = juce::unalignedPointerCast<const long*> (stored.data);
            StoredSizeHints hints;
            long* const order[] = {
                &hints.flags,           &hints.x,          &hints.y,          &hints.width,      &hints.height,
                &hints.minWidth,        &hints.minHeight,  &hints.maxWidth,   &hints.maxHeight,  &hints.widthIncrement,
                &hints.heightIncrement, &hints.minAspectX, &hints.minAspectY, &hints.maxAspectX, &hints.maxAspectY,
                &hints.baseWidth,       &hints.baseHeight, &hints.gravity
            };

            for (unsigned long i = 0; i < stored.numItems && i < (unsigned long) std::size (order); ++i)
                *order[i] = v[i];

            return hints;
        }
    } // namespace

    void writeSizeHints (juce::ComponentPeer& peer, const SquareSizeHints& square)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (x11 == nullptr || display == nullptr)
            return;

        if (auto* hints = x11->xAllocSizeHints())
        {
            hints->flags = USPosition | USSize | PMinSize | PMaxSize | PAspect;
            hints->x = square.bounds.getX();
            hints->y = square.bounds.getY();
            hints->width = square.bounds.getWidth();
            hints->height = square.bounds.getHeight();
            hints->min_width = hints->min_height = square.minSide;
            hints->max_width = hints->max_height = square.maxSide;
            hints->min_aspect.x = hints->min_aspect.y = 1;
            hints->max_aspect.x = hints->max_aspect.y = 1;

            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                x11->xSetWMNormalHints (display, (::Window) peer.getNativeHandle(), hints);
            }

            x11->xFree (hints);
        }
    }

    bool squareSizeHintsInPlace (juce::ComponentPeer& peer, int minSide, int maxSide)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return true;

        const auto stored = readStoredSizeHints (display, (::Window) peer.getNativeHandle());

        if (! stored)
            return false;

        const long wanted = PMinSize | PMaxSize | PAspect;

        return (stored->flags & wanted) == wanted && stored->minWidth == minSide && stored->minHeight == minSide
               && stored->maxWidth == maxSide && stored->maxHeight == maxSide && stored->minAspectX > 0
               && stored->minAspectX == stored->minAspectY && stored->maxAspectX > 0
               && stored->maxAspectX == stored->maxAspectY;
    }

    bool isHeldByWindowManager (juce::ComponentPeer& peer)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return false;

        using juce::XWindowSystemUtilities::Atoms;
        const auto window = (::Window) peer.getNativeHandle();
        const Atom held[] = { Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                              Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                              Atoms::getIfExists (display, "_NET_WM_STATE_FULLSCREEN") };

        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::XWindowSystemUtilities::GetXProperty state (display, window,
                                                          Atoms::getIfExists (display, "_NET_WM_STATE"), 0, 64, false,
                                                          XA_ATOM);

        if (! state.success || state.actualFormat != 32 || state.data == nullptr)
            return false;

        const auto* atoms = juce::unalignedPointerCast<const long*> (state.data);
        const auto* end = atoms + state.numItems;

        return std::any_of (atoms, end,
                            [&held] (long atom) {
                                return atom != None
                                       && std::find (std::begin (held), std::end (held), (Atom) atom)
                                              != std::end (held);
                            });
    }
} // namespace ot::x11
