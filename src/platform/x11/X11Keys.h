#pragma once

namespace ot::x11
{
    // The key (hardware code) that gives this keysym on the display's
    // keyboard map, or 0.
    unsigned hardwareKeycode (unsigned long keysym);
} // namespace ot::x11
