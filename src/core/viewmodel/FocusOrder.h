#pragma once

// The keyboard's walk round a ring of controls (the view's order is the
// control table's).
namespace ot::focus
{
    // The place after (or before) current in a ring of count places; from
    // nowhere (-1) forward is the first place and back the last.
    int step (int count, int current, bool forward) noexcept;
} // namespace ot::focus
