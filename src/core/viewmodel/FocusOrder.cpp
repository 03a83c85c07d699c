/*
 * Steps through a ring of places by index, wrapping at both ends.
 */
#include "FocusOrder.h"

namespace ot::focus
{
    int step (int count, int current, bool forward) noexcept
    {
        if (count <= 0)
            return -1;

        if (current < 0 || current >= count)
            return forward ? 0 : count - 1;

        // Adding count first avoids a negative remainder: back from 0 of 9 is 8.
        return forward ? (current + 1) % count : (current + count - 1) % count;
    }
} // namespace ot::focus
