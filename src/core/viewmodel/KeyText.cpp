/*
 * Turns an X key event into the string a screen reader is told. keyEventString gets the character
 * from keysymCharacter, applies Control to it, then either encodes it as UTF-8 or falls back to
 * the keysym's name.
 */
#include "KeyText.h"

namespace ot::access
{
    namespace
    {
        constexpr unsigned controlMask = 1u << 2; // X's ControlMask

        // The lead byte takes the top bits and each further byte six more: U+00E9 becomes 0xc3
        // 0xa9.
        void appendUtf8 (std::string& out, char32_t c)
        {
            if (c < 0x80)
            {
                out += (char) c;
            }
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        // Visible: neither a blank nor a control character.
        bool isVisible (char32_t c)
        {
            return c > 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0) && c != 0xa0;
        }
    } // namespace

    char32_t keysymCharacter (unsigned long keysym) noexcept
    {
        if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
            return (char32_t) keysym;

        // Unicode keysyms hold the code point in the low 24 bits: 0x010020ac gives U+20AC.
        if ((keysym & 0xff000000ul) == 0x01000000ul)
            return (char32_t) (keysym & 0x00fffffful);

        // The keypad's characters (keysymdef.h: KP_Space, KP_Multiply to
        // KP_Divide, KP_0 to KP_9, KP_Equal).
        if (keysym == 0xff80)
            return U' ';

        // These codes run in ASCII order from '*' to '9', so one offset serves: 0xffb7 is 13 past
        // 0xffaa, and '*' plus 13 is '7'.
        if (keysym >= 0xffaa && keysym <= 0xffb9)
            return (char32_t) (keysym - 0xffaa + U'*');

        if (keysym == 0xffbd)
            return U'=';

        return 0;
    }

    std::string keyEventString (unsigned long keysym, unsigned state, const std::string& keysymName)
    {
        auto c = keysymCharacter (keysym);

        // Control turns the character into its control code, as Xlib does.
        if ((state & controlMask) != 0 && ((c >= U'@' && c < 0x7f) || c == U' '))
            c &= 0x1f;

        // With Control held the visibility test is skipped, so Ctrl+C yields the character 0x03.
        // Ctrl+Space becomes 0 and so gives the keysym's name.
        if (c != 0 && ((state & controlMask) != 0 || isVisible (c)))
        {
            std::string out;
            appendUtf8 (out, c);
            return out;
        }

        return keysymName;
    }
} // namespace ot::access
