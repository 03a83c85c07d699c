#pragma once

#include <string>

// What a key event says to a screen reader, as a GTK window hands it over:
// the character the key types (UTF-8) when it is a visible one or Control is
// held, else the keysym's own name ("KP_Enter", "Caps_Lock", "space").
namespace ot::access
{
    // The character of an X keysym, or 0: Latin-1 and Unicode keysyms, and
    // the keypad's characters (KP_7 types "7"; KP_Home none).
    char32_t keysymCharacter (unsigned long keysym) noexcept;

    // state is the X modifier mask of the event; keysymName what X calls the
    // keysym.
    std::string keyEventString (unsigned long keysym, unsigned state, const std::string& keysymName);
} // namespace ot::access
