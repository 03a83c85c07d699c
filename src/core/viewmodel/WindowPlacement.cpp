#include "WindowPlacement.h"

#include <algorithm>

namespace ot::placement
{
    namespace
    {
        Box intersection (const Box& a, const Box& b)
        {
            const auto left = std::max (a.x, b.x);
            const auto top = std::max (a.y, b.y);
            const auto right = std::min (a.x + a.width, b.x + b.width);
            const auto bottom = std::min (a.y + a.height, b.y + b.height);

            if (right <= left || bottom <= top)
                return {};

            return { left, top, right - left, bottom - top };
        }
    } // namespace

    Box monitorFor (const Desktop& desktop)
    {
        // Monitors may overlap (one that spans the screen beside those that
        // split it): the smallest one under the pointer is where it is.
        const Box* under = nullptr;

        if (desktop.pointerKnown)
            for (const auto& monitor : desktop.monitors)
                if (monitor.contains (desktop.pointerX, desktop.pointerY)
                    && (under == nullptr
                        || (long long) monitor.width * monitor.height < (long long) under->width * under->height))
                    under = &monitor;

        if (under != nullptr)
            return *under;

        for (const auto& monitor : desktop.monitors)
            if (! monitor.isEmpty())
                return monitor;

        return desktop.screen;
    }

    Box place (const Desktop& desktop, int side, int minSide)
    {
        const auto monitor = monitorFor (desktop);

        // _NET_WORKAREA covers the whole root window: on one monitor, the part
        // of it that lies there. A work area that misses the monitor says
        // nothing about it.
        auto area = monitor;
        if (! desktop.workArea.isEmpty())
            if (const auto usable = intersection (monitor, desktop.workArea); ! usable.isEmpty())
                area = usable;

        const auto& frame = desktop.frame;
        const auto roomX = area.width - frame.left - frame.right;
        const auto roomY = area.height - frame.top - frame.bottom;
        const auto fitted = std::max (minSide, std::min ({ side, roomX, roomY }));

        // Centred in the room; where even the smallest square does not fit,
        // the top left of the frame stays on the monitor, with the title bar.
        const auto x = area.x + frame.left + std::max (0, (roomX - fitted) / 2);
        const auto y = area.y + frame.top + std::max (0, (roomY - fitted) / 2);

        return { x, y, fitted, fitted };
    }
} // namespace ot::placement
