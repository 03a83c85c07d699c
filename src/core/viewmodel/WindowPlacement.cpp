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

        // The item's own 32 bits, or nothing past the range.
        bool inRange (long item, int& value)
        {
            const auto bits = (unsigned long) item & 0xffffffffUL;

            if (bits > maxPropertyValue)
                return false;

            value = (int) bits;
            return true;
        }
    } // namespace

    Box workAreaFrom (const std::vector<long>& currentDesktop, const std::vector<long>& workAreas)
    {
        // Without a current desktop, the first one's.
        int index = 0;

        if (! currentDesktop.empty() && ! inRange (currentDesktop[0], index))
            return {};

        if ((size_t) index >= workAreas.size() / 4)
            return {};

        Box area;
        const auto* item = workAreas.data() + 4 * (size_t) index;

        if (! inRange (item[0], area.x) || ! inRange (item[1], area.y) || ! inRange (item[2], area.width)
            || ! inRange (item[3], area.height))
            return {};

        return area;
    }

    Frame frameFrom (const std::vector<long>& extents)
    {
        Frame frame;

        if (extents.size() != 4 || ! inRange (extents[0], frame.left) || ! inRange (extents[1], frame.right)
            || ! inRange (extents[2], frame.top) || ! inRange (extents[3], frame.bottom))
            return {};

        return frame;
    }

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
