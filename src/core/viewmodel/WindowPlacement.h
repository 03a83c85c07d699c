#pragma once

#include <vector>

// Where a new window opens: centred on the monitor under the pointer, as a
// square that fits that monitor's work area with the window manager's frame.
namespace ot::placement
{
    struct Box
    {
        int x = 0, y = 0, width = 0, height = 0;

        bool isEmpty() const { return width <= 0 || height <= 0; }
        bool contains (int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
        bool operator== (const Box& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };

    // What the frame adds on each side of the client area.
    struct Frame
    {
        int left = 0, right = 0, top = 0, bottom = 0;
    };

    struct Desktop
    {
        Box screen;                // the whole root window
        std::vector<Box> monitors; // none: the screen is one monitor
        Box workArea;              // the part no panel reserves; empty: all of it
        bool pointerKnown = false;
        int pointerX = 0, pointerY = 0;
        Frame frame;
    };

    // The window manager's properties as Xlib hands over 32-bit items: in
    // longs, sign-extended. Each item stands for its low 32 bits, unsigned,
    // and none past the 16 bits of X11's coordinates and sizes says
    // anything about a desktop (any client may set these properties).
    inline constexpr unsigned long maxPropertyValue = 0xffff;

    // The work area of the current desktop: _NET_CURRENT_DESKTOP indexes
    // _NET_WORKAREA's four items (x, y, width, height) per desktop, the
    // first without a current desktop. Empty when the index lies past the
    // list or a value is out of range.
    Box workAreaFrom (const std::vector<long>& currentDesktop, const std::vector<long>& workAreas);

    // _NET_FRAME_EXTENTS (left, right, top, bottom); none unless it is four
    // items in range.
    Frame frameFrom (const std::vector<long>& extents);

    // The monitor a window opens on: the smallest one under the pointer,
    // else the first one (the primary), else the screen.
    Box monitorFor (const Desktop&);

    // The client area of a window that wants a square of `side`: centred on
    // monitorFor() within the work area, frame included, shrunk to the
    // largest square that fits but never below minSide.
    Box place (const Desktop&, int side, int minSide);
} // namespace ot::placement
