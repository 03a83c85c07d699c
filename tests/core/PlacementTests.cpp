#include "core/viewmodel/WindowPlacement.h"

#include <gtest/gtest.h>

using ot::placement::Box;
using ot::placement::Desktop;
using ot::placement::place;

namespace
{
    // The case that opened a window across two monitors: 3200 by 1080 split
    // into 1280 and 1920, beside the output's own monitor over all of it.
    Desktop twoMonitors (int pointerX, int pointerY)
    {
        Desktop d;
        d.screen = { 0, 0, 3200, 1080 };
        d.monitors = { { 0, 0, 3200, 1080 }, { 0, 0, 1280, 1080 }, { 1280, 0, 1920, 1080 } };
        d.pointerKnown = true;
        d.pointerX = pointerX;
        d.pointerY = pointerY;
        return d;
    }
} // namespace

TEST (Placement, CentredOnTheMonitorUnderThePointer)
{
    struct Case
    {
        int pointerX, pointerY;
        Box expected;
    };

    const Case cases[] = {
        { 10, 10, { 340, 240, 600, 600 } },     // left: (1280 - 600) / 2
        { 1279, 1079, { 340, 240, 600, 600 } }, // its last pixel
        { 1280, 0, { 1940, 240, 600, 600 } },   // right: 1280 + (1920 - 600) / 2
        { 3199, 500, { 1940, 240, 600, 600 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (place (twoMonitors (c.pointerX, c.pointerY), 600, 128), c.expected)
            << "pointer at " << c.pointerX << "," << c.pointerY;

    // Pointer unknown, or on no monitor: the first one listed (the primary).
    auto unknown = twoMonitors (0, 0);
    unknown.pointerKnown = false;
    EXPECT_EQ (place (unknown, 600, 128), (Box { 1300, 240, 600, 600 }));

    // No monitors at all: the screen.
    Desktop bare;
    bare.screen = { 0, 0, 1280, 1024 };
    EXPECT_EQ (place (bare, 600, 128), (Box { 340, 212, 600, 600 }));
}

TEST (Placement, SmallWorkAreaGivesTheLargestSquareThatFitsWithTheFrame)
{
    Desktop d;
    d.screen = { 0, 0, 1024, 600 };
    d.workArea = { 0, 0, 1024, 568 }; // a 32-pixel panel at the bottom
    d.frame = { 1, 1, 22, 4 };

    // 568 - 22 - 4 = 542 pixels of room in height.
    const auto box = place (d, 600, 128);
    EXPECT_EQ (box, (Box { 241, 22, 542, 542 }));
    EXPECT_GE (box.y - d.frame.top, d.workArea.y);
    EXPECT_LE (box.y + box.height + d.frame.bottom, d.workArea.y + d.workArea.height);

    // A work area on the left monitor only narrows that monitor.
    auto two = twoMonitors (100, 100);
    two.workArea = { 0, 40, 3200, 1040 };
    EXPECT_EQ (place (two, 600, 128), (Box { 340, 260, 600, 600 }));

    // Never below the smallest size; the frame's top left stays on screen.
    Desktop tiny;
    tiny.screen = { 0, 0, 120, 100 };
    tiny.frame = { 1, 1, 22, 4 };
    EXPECT_EQ (place (tiny, 600, 128), (Box { 1, 22, 128, 128 }));
}

// The window manager's properties as Xlib hands them over: 32-bit items in
// longs, sign-extended. Any client may set them, to anything; a value the
// server cannot mean (0xFFFFFFFF arrives as -1) leaves the work area or the
// frame unknown, never read from elsewhere.
TEST (Placement, PropertiesAreReadAsUnsignedAndRangeChecked)
{
    using ot::placement::Frame;
    using ot::placement::frameFrom;
    using ot::placement::workAreaFrom;

    const std::vector<long> two { 0, 0, 1024, 768, 10, 30, 1000, 700 };

    struct Case
    {
        const char* name;
        std::vector<long> current, areas;
        Box expected;
    };

    const Case cases[] = {
        { "the current desktop's", { 1 }, two, { 10, 30, 1000, 700 } },
        { "no current desktop: the first", {}, two, { 0, 0, 1024, 768 } },
        { "index 0xFFFFFFFF, no areas", { -1 }, {}, {} },
        { "index 0xFFFFFFFF", { -1 }, two, {} },
        { "index 0x40000000 (4 times it wraps)", { 0x40000000 }, two, {} },
        { "index past the list", { 2 }, two, {} },
        { "an area short of four items", { 0 }, { 0, 0, 1024 }, {} },
        { "a negative origin", { 0 }, { -1, 0, 1024, 768 }, {} },
        { "a size past 16 bits", { 0 }, { 0, 0, 0x10000, 768 }, {} },
        { "a size of 0x80000000", { 0 }, { 0, 0, (long) (int) 0x80000000u, 768 }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (workAreaFrom (c.current, c.areas), c.expected) << c.name;

    // A list cut short in place still has its old items behind its end:
    // they are not the current desktop's.
    std::vector<long> cut { 0, 0, 1024, 768, 10, 30, 1000, 700 };
    cut.resize (4);
    EXPECT_EQ (workAreaFrom ({ 1 }, cut), Box {}) << "index past a list cut short";

    const auto same = [] (const Frame& a, const Frame& b)
    { return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom; };

    EXPECT_TRUE (same (frameFrom ({ 1, 2, 20, 3 }), Frame { 1, 2, 20, 3 }));
    EXPECT_TRUE (same (frameFrom ({ 1, 2, -1, 3 }), Frame {}));
    EXPECT_TRUE (same (frameFrom ({ 1, 2, 0x7fffffff, 3 }), Frame {}));
    EXPECT_TRUE (same (frameFrom ({ 1, 2, 20 }), Frame {}));

    // Placed with what was read: on the screen, whatever the properties said.
    Desktop d;
    d.screen = { 0, 0, 1024, 768 };
    d.workArea = workAreaFrom ({ -1 }, { 0, 0, 1024, 768 });
    d.frame = frameFrom ({ 0x7fffffff, 0x7fffffff, -1, 1 });
    EXPECT_EQ (place (d, 600, 128), (Box { 212, 84, 600, 600 }));
}
