#include "core/viewmodel/KeyText.h"

#include <gtest/gtest.h>

// The characters are those keysymdef.h gives each keysym; a key without one,
// or a blank, is told by its name, as a GTK window tells it.
TEST (KeyText, CharacterOrName)
{
    constexpr unsigned shift = 1u, control = 4u, mod2 = 16u;

    struct Case
    {
        unsigned long keysym;
        unsigned state;
        const char* name;
        const char* expected;
    };

    const Case cases[] {
        { 0x61, 0, "a", "a" },
        { 0x41, shift, "A", "A" },
        { 0x61, control, "a", "\x01" },
        { 0x20, 0, "space", "space" },
        { 0xe9, 0, "eacute", "\xc3\xa9" },
        { 0x10020ac, 0, "EuroSign", "\xe2\x82\xac" },
        { 0xffb7, mod2, "KP_7", "7" },
        { 0xffaa, 0, "KP_Multiply", "*" },
        { 0xffaf, 0, "KP_Divide", "/" },
        { 0xff95, 0, "KP_Home", "KP_Home" },
        { 0xff8d, 0, "KP_Enter", "KP_Enter" },
        { 0xff9e, 0, "KP_Insert", "KP_Insert" },
        { 0xff63, 0, "Insert", "Insert" },
        { 0xffe5, 0, "Caps_Lock", "Caps_Lock" },
        { 0xff0d, control, "Return", "Return" },
        { 0xff53, control, "Right", "Right" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ot::access::keyEventString (c.keysym, c.state, c.name), c.expected) << c.name;
}
