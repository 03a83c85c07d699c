/*
 * Decides whether raw bytes and decoded text are acceptable before an XML reader gets them. One
 * check walks the bytes as UTF-8; the other scans the text once from front to back, tracking
 * element depth and skipping comments, CDATA sections and processing instructions whole. Each
 * ampersand outside those skipped parts goes through one shared reference check, which also tells
 * the scan how far to move on. Neither check keeps state between calls, and the first violation
 * ends it with false.
 */
#include "XmlGuard.h"

namespace ot::xmlguard
{
    bool isStrictUtf8 (const void* data, size_t size)
    {
        const auto* p = static_cast<const juce::uint8*> (data);
        const auto* end = p + size;

        while (p < end)
        {
            const auto c = *p++;

            if (c < 0x80)
                continue;

            int more = 0;
            juce::uint32 value = 0, least = 0;

            // The lead byte gives the number of continuation bytes, its own payload bits and the
            // smallest value that needs this length. C0 AF decodes to 0x2f, below the 0x80 a
            // two-byte form must reach, so it fails as overlong.
            if ((c & 0xe0) == 0xc0)
                more = 1, value = c & 0x1fu, least = 0x80;
            else if ((c & 0xf0) == 0xe0)
                more = 2, value = c & 0x0fu, least = 0x800;
            else if ((c & 0xf8) == 0xf0)
                more = 3, value = c & 0x07u, least = 0x10000;
            else
                return false;

            // A sequence cut off by the end of the data must fail here, before p[i] reads past it.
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

    namespace
    {
        // "&...;" at p: one of the five predefined entities, or a reference
        // to a character that may stand in a document.
        bool isPlainReference (juce::String::CharPointerType p, int& length)
        {
            auto end = p;
            length = 0;
            // Counts the characters before the semicolon, ampersand included: 4 for the amp
            // entity, 5 once the semicolon is added below. The limit of 12 keeps a stray ampersand
            // from scanning the rest of the text.
            while (! end.isEmpty() && *end != ';' && length < 12)
                ++end, ++length;

            if (end.isEmpty() || *end != ';')
                return false;

            const auto name = juce::String (p + 1, (size_t) length - 1);
            ++length;

            for (const auto* predefined : { "amp", "lt", "gt", "quot", "apos" })
                if (name == predefined)
                    return true;

            if (! name.startsWithChar ('#') || name.length() < 2)
                return false;

            const bool hex = name[1] == 'x' || name[1] == 'X';
            const auto digits = name.substring (hex ? 2 : 1);
            // Seven digits are enough for 1114111, the highest code point in decimal, and keep the
            // conversion far from overflow.
            if (digits.isEmpty() || digits.length() > 7
                || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
                return false;

            const auto value = hex ? digits.getHexValue64() : digits.getLargeIntValue();
            return (value == 0x9 || value == 0xa || value == 0xd || (value >= 0x20 && value <= 0xd7ff)
                    || (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff));
        }
    } // namespace

    bool isPlainDocument (const juce::String& text)
    {
        // A light scan, deliberately blind to quotes: "<" may not stand in
        // an attribute value anyway, so every "<" opens, closes or declares
        // something.
        int depth = 0;
        auto p = text.getCharPointer();

        const auto skipPast = [&p] (const char* terminator, int length)
        {
            // The index is in characters, and p also advances by characters, so text beyond ASCII
            // does not upset the jump.
            const auto end = p.indexOf (juce::CharPointer_ASCII (terminator));
            if (end < 0)
                return false;
            p += end + length;
            return true;
        };

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (c == '&')
            {
                int length = 0;
                if (! isPlainReference (p, length))
                    return false;
                p += length;
                continue;
            }

            if (c != '<')
            {
                ++p;
                continue;
            }

            // Comments and CDATA sections also begin with the two characters refused further down,
            // so they must be recognised first.
            if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            {
                if (! skipPast ("-->", 3))
                    return false;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            {
                if (! skipPast ("]]>", 3))
                    return false;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
            {
                if (! skipPast ("?>", 2))
                    return false;
                continue;
            }

            // Any other declaration (a document type, an entity) has no
            // place in a settings file.
            if (p.compareUpTo (juce::CharPointer_ASCII ("<!"), 2) == 0)
                return false;

            ++p;

            if (*p == '/')
            {
                // The rest of the closing tag is passed over as ordinary text by the following
                // rounds.
                --depth;
                continue;
            }

            // To the end of the tag: "/>" closes it at once. References in
            // attribute values follow the same rule as in text.
            juce::juce_wchar previous = 0;
            while (! p.isEmpty() && *p != '>' && *p != '<')
            {
                if (*p == '&')
                {
                    int length = 0;
                    if (! isPlainReference (p, length))
                        return false;
                    p += length;
                    previous = ';';
                    continue;
                }

                previous = *p, ++p;
            }

            // An empty element leaves the depth alone, because the increment is not reached after
            // a slash. The 64th open level passes and the 65th fails.
            if (previous != '/' && ++depth > maxNestingDepth)
                return false;
        }

        return true;
    }
} // namespace ot::xmlguard
