#include "XmlGuard.h"

#include <cstring>
#include <vector>

namespace ot::xmlguard
{
    namespace
    {
        bool isNameChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        }

        // References times bytes in one attribute value, at most: a fraction
        // of a second of the reader's time. A 16 MiB value may hold 16
        // references; one of nothing but "&#233;", about 6,600.
        constexpr juce::uint64 maxValueWork = juce::uint64 (1) << 28;

        // The reader keeps each attribute name in one global sorted pool,
        // inserting in the middle: its work grows with the square of the
        // number of names. A settings document has four attributes.
        constexpr int maxAttributes = 4096;

        bool isSpace (char c)
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }

        bool isCharacter (juce::uint32 value)
        {
            return value == 0x9 || value == 0xa || value == 0xd || (value >= 0x20 && value <= 0xd7ff)
                   || (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff);
        }

        // One pass over the UTF-8 text; every syntax character is ASCII, so
        // the bytes of other characters are only ever skipped. No recursion.
        class Lexer final
        {
        public:
            struct Rewrite
            {
                const char* start; // of the "&#...;" reference
                const char* end;   // just past its ";"
                juce::uint32 value;
            };

            Lexer (const char* text, size_t size)
                : p (text)
                , end (text + size)
            {
            }

            bool document()
            {
                if (! misc())
                    return false;

                if (! startTag())
                    return false;

                while (! open.empty())
                {
                    if (p == end)
                        return false;

                    if (*p == '&')
                    {
                        if (! reference())
                            return false;
                    }
                    else if (*p != '<')
                    {
                        ++p;
                    }
                    else if (startsWith ("<!--") || startsWith ("<?"))
                    {
                        const auto before = instructions;

                        if (! misc())
                            return false;

                        // The reader skips an instruction only on its way
                        // to a tag: before text, it steps back in front of
                        // the instruction and stays there for ever.
                        if (instructions != before && (p == end || *p != '<'))
                            return false;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast (9, "]]>"))
                            return false;
                    }
                    else if (startsWith ("</"))
                    {
                        if (! endTag())
                            return false;
                    }
                    else if (! startTag())
                    {
                        return false;
                    }
                }

                return misc() && p == end;
            }

            std::vector<Rewrite> rewrites;

        private:
            bool startsWith (const char* s) const
            {
                const auto n = std::strlen (s);
                return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
            }

            // Past the terminator, searched from skip bytes on (as the
            // reader searches).
            bool skipPast (size_t skip, const char* terminator)
            {
                const auto n = std::strlen (terminator);
                p += skip;

                for (; (size_t) (end - p) >= n; ++p)
                {
                    if (std::memcmp (p, terminator, n) == 0)
                    {
                        p += n;
                        return true;
                    }
                }

                return false;
            }

            void skipSpace()
            {
                while (p < end && isSpace (*p))
                    ++p;
            }

            // White space, comments and processing instructions: all the
            // reader skips between elements.
            bool misc()
            {
                for (;;)
                {
                    skipSpace();

                    if (startsWith ("<!--"))
                    {
                        if (! skipPast (4, "-->"))
                            return false;
                    }
                    else if (startsWith ("<?"))
                    {
                        if (! skipPast (2, "?>"))
                            return false;
                        ++instructions;
                    }
                    else
                    {
                        return true;
                    }
                }
            }

            bool name (const char*& start, size_t& length)
            {
                start = p;
                while (p < end && isNameChar (*p))
                    ++p;
                length = (size_t) (p - start);
                return length > 0;
            }

            bool startTag()
            {
                if (p == end || *p != '<')
                    return false;

                ++p;
                const char* tag;
                size_t tagLength;
                if (! name (tag, tagLength))
                    return false;

                for (;;)
                {
                    const auto spaced = p < end && isSpace (*p);
                    skipSpace();

                    if (p == end)
                        return false;

                    if (startsWith ("/>"))
                    {
                        p += 2;
                        return true;
                    }

                    if (*p == '>')
                    {
                        ++p;
                        open.emplace_back (tag, tagLength);
                        return (int) open.size() <= maxNestingDepth;
                    }

                    const char* attribute;
                    size_t attributeLength;
                    if (! spaced || ! name (attribute, attributeLength) || ++attributes > maxAttributes)
                        return false;

                    skipSpace();
                    if (p == end || *p != '=')
                        return false;
                    ++p;
                    skipSpace();

                    if (! quotedValue())
                        return false;
                }
            }

            bool quotedValue()
            {
                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p++;
                const auto* start = p;
                juce::uint64 references = 0;

                while (p < end && *p != quote)
                {
                    if (*p == '<')
                        return false;

                    if (*p == '&')
                    {
                        if (! reference())
                            return false;
                        ++references;
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (p == end)
                    return false;

                // The reader appends a value piece by piece around each
                // reference, measuring and copying what it has so far each
                // time: its work grows with references times length.
                if (references * (juce::uint64) (p - start) > maxValueWork)
                    return false;

                ++p;
                return true;
            }

            bool endTag()
            {
                p += 2;
                const char* tag;
                size_t tagLength;
                if (! name (tag, tagLength))
                    return false;

                skipSpace();
                if (p == end || *p != '>')
                    return false;
                ++p;

                const auto [openTag, openLength] = open.back();
                open.pop_back();
                return tagLength == openLength && std::memcmp (tag, openTag, tagLength) == 0;
            }

            // "&...;" at p: one of the five predefined entities, or a
            // reference to a character that may stand in a document, with
            // any number of leading zeros.
            bool reference()
            {
                const auto* start = p++;

                for (const char* predefined : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                {
                    if (startsWith (predefined))
                    {
                        p += std::strlen (predefined);
                        return true;
                    }
                }

                if (p == end || *p++ != '#')
                    return false;

                const bool hex = p < end && (*p == 'x' || *p == 'X');
                if (hex)
                    ++p;

                juce::uint32 value = 0;
                int digits = 0, significant = 0;

                for (; p < end && *p != ';'; ++p, ++digits)
                {
                    const auto d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *p);

                    if (d < 0 || (! hex && d > 9))
                        return false;

                    if (value != 0 || d != 0)
                        ++significant;

                    // Past U+10FFFF in either base; stop before it overflows.
                    if (significant > 7)
                        return false;

                    value = value * (hex ? 16u : 10u) + (juce::uint32) d;
                }

                if (p == end || digits == 0 || ! isCharacter (value))
                    return false;

                ++p;

                if (digits > (hex ? 8 : 12))
                    rewrites.push_back ({ start, p, value });

                return true;
            }

            const char* p;
            const char* const end;
            int attributes = 0;
            int instructions = 0;                             // processing instructions passed
            std::vector<std::pair<const char*, size_t>> open; // the names of the open elements

            JUCE_DECLARE_NON_COPYABLE (Lexer)
        };
    } // namespace

    std::optional<juce::String> readerText (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        Lexer lexer (bytes, text.getNumBytesAsUTF8());

        if (! lexer.document())
            return std::nullopt;

        if (lexer.rewrites.empty())
            return text;

        juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8());
        const auto* from = bytes;

        for (const auto& r : lexer.rewrites)
        {
            out.write (from, (size_t) (r.start - from));
            out << "&#" << (int) r.value << ";";
            from = r.end;
        }

        out.write (from, (size_t) (bytes + text.getNumBytesAsUTF8() - from));
        return out.toUTF8();
    }

    bool isPlainDocument (const juce::String& text)
    {
        return readerText (text).has_value();
    }
} // namespace ot::xmlguard
