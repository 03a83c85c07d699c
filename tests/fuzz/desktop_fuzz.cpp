// The window's placement from what any client on the display may set on the
// root window (_NET_CURRENT_DESKTOP, _NET_WORKAREA, _NET_FRAME_EXTENTS, as
// Xlib hands over 32-bit items: sign-extended longs) and what the server
// says of its screen, monitors and pointer (16-bit values).
//
// The input, read from the front (what is missing reads as zeros): for each
// property a count byte and that many 32-bit little-endian items; the
// screen's size; a pointer flag byte and its position; a monitor count byte
// and the monitors; the side wanted and the smallest one.
#include "Check.h"
#include "core/viewmodel/WindowPlacement.h"

#include <cstdint>

namespace
{
    class Reader final
    {
    public:
        Reader (const unsigned char* d, size_t s)
            : data (d)
            , size (s)
        {
        }

        std::uint32_t bytes (int n)
        {
            std::uint32_t value = 0;
            for (int i = 0; i < n; ++i, ++at)
                value |= (std::uint32_t) (at < size ? data[at] : 0) << (8 * i);
            return value;
        }

        std::vector<long> items (unsigned most)
        {
            std::vector<long> out (bytes (1) % (most + 1));

            // The server's 32 bits, sign-extended as Xlib does.
            for (auto& item : out)
                item = (long) (std::int32_t) bytes (4);

            return out;
        }

        int i16() { return (std::int16_t) bytes (2); }
        int u16() { return (int) bytes (2); }

    private:
        const unsigned char* data;
        size_t size, at = 0;
    };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    using namespace ot::placement;
    Reader in (data, size);

    const auto current = in.items (2);
    const auto areas = in.items (40);
    const auto extents = in.items (5);

    Desktop desktop;
    desktop.screen = { 0, 0, in.u16(), in.u16() };
    desktop.workArea = workAreaFrom (current, areas);
    desktop.frame = frameFrom (extents);
    desktop.pointerKnown = (in.bytes (1) & 1) != 0;
    desktop.pointerX = in.i16();
    desktop.pointerY = in.i16();

    for (auto n = in.bytes (1) % 5; n > 0; --n)
        desktop.monitors.push_back ({ in.i16(), in.i16(), in.u16(), in.u16() });

    // Every value taken from a property is one the server could hold.
    for (const auto v : { desktop.workArea.x, desktop.workArea.y, desktop.workArea.width, desktop.workArea.height,
                          desktop.frame.left, desktop.frame.right, desktop.frame.top, desktop.frame.bottom })
        OT_FUZZ_CHECK (v >= 0 && (unsigned long) v <= maxPropertyValue);

    const auto side = 1 + (int) (in.bytes (2) % 4096);
    const auto placed = place (desktop, side, 1 + (int) (in.bytes (2) % (unsigned) side));
    OT_FUZZ_CHECK (placed.width == placed.height && placed.width >= 1);
    return 0;
}
