#pragma once

#include <functional>
#include <string>

namespace ot::x11
{
    // A key event as the X server sent it to one of the program's windows.
    struct KeyEvent
    {
        bool pressed = true;
        unsigned long keysym = 0; // from the keycode with the event's own state
        unsigned keycode = 0;     // the hardware code
        unsigned state = 0;       // the modifier mask as X reports it
        unsigned long time = 0;   // the server's, in milliseconds
        std::string name;         // the keysym's name ("KP_Enter"), or empty
    };

    // From now on every key event goes to snooper before the framework reads
    // it; one the snooper keeps (returns true for) never reaches the
    // framework. An empty function stops. Without a display, nothing.
    void snoopKeys (std::function<bool (const KeyEvent&)> snooper);
} // namespace ot::x11
