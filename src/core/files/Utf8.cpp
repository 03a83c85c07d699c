/*
 * Decodes each sequence by hand in one pass and stops at the first malformed one; the whole-text
 * check searches for a NUL before it decodes anything.
 */
#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace ot::utf8
{
    bool isStrict (const void* data, size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*> (data);
        const auto* end = p + size;

        while (p < end)
        {
            const auto c = *p++;

            if (c < 0x80)
                continue;

            int more = 0;
            std::uint32_t value = 0, least = 0;

            // The lead byte gives the number of continuation bytes, its own payload bits and the
            // smallest value that needs this length: 0xc0 0xaf decodes to 0x2f, below 0x80, and is
            // refused.
            if ((c & 0xe0) == 0xc0)
                more = 1, value = c & 0x1fu, least = 0x80;
            else if ((c & 0xf0) == 0xe0)
                more = 2, value = c & 0x0fu, least = 0x800;
            else if ((c & 0xf8) == 0xf0)
                more = 3, value = c & 0x07u, least = 0x10000;
            else
                return false;

            // Checked before the loop reads p[i], so a sequence cut short at the end fails without
            // a read past it.
            if (end - p < more)
                return false;

            for (int i = 0; i < more; ++i)
            {
                if ((p[i] & 0xc0) != 0x80)
                    return false;
                value = (value << 6) | (p[i] & 0x3fu);
            }

            p += more;

            if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;
        }

        return true;
    }

    bool isWholeText (const void* data, size_t size)
    {
        // No bytes at all is text; memchr must not be handed a null pointer.
        return size == 0 || (std::memchr (data, 0, size) == nullptr && isStrict (data, size));
    }
} // namespace ot::utf8
