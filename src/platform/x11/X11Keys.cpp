#include "X11Keys.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ot::x11
{
    unsigned hardwareKeycode (unsigned long keysym)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return 0;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xKeysymToKeycode (display, (KeySym) keysym);
    }
} // namespace ot::x11
