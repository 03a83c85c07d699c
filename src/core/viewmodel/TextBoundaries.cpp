/*
 * Finds the stretch of text around an offset, and the nearest word edges, for a screen reader
 * moving through a text. textAround clamps the offset, then takes lines from the given line
 * starts, words from startsWord, and sentences and paragraphs from startsUnit. Ranges exclude
 * their end, and a word, sentence or paragraph runs up to the start of the next, so the blanks
 * after it belong to it.
 */
#include "TextBoundaries.h"

#include <algorithm>

namespace ot::access
{
    namespace
    {
        // Letters and digits, whatever the locale: apostrophes, underscores
        // and every other mark end a word. Latin-1's letters and digits, and
        // above it everything but punctuation and symbol blocks.
        bool isWordCharacter (char32_t c)
        {
            if (c < 0x80)
                return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');

            if (c < 0x100)
                return (c >= 0xc0 && c != 0xd7 && c != 0xf7) || c == 0xaa || c == 0xb5 || c == 0xba || c == 0xb2
                       || c == 0xb3 || c == 0xb9 || (c >= 0xbc && c <= 0xbe);

            const auto within = [c] (char32_t first, char32_t last) { return c >= first && c <= last; };
            return ! (within (0x2000, 0x2bff) || within (0x2e00, 0x2e7f) || within (0x3000, 0x303f)
                      || within (0xfe30, 0xfe6f) || within (0xff01, 0xff0f) || within (0xff1a, 0xff20)
                      || within (0xfff0, 0xffff) || within (0x1f000, 0x1faff));
        }

        bool startsWord (const std::u32string& text, size_t i)
        {
            return i < text.size() && isWordCharacter (text[i]) && (i == 0 || ! isWordCharacter (text[i - 1]));
        }

        // Here i is the position just after a word's last character, so text.size() can be an end
        // and 0 cannot: "ab cd" has ends at 2 and 5.
        bool endsWord (const std::u32string& text, size_t i)
        {
            return i > 0 && i <= text.size() && isWordCharacter (text[i - 1])
                   && (i == text.size() || ! isWordCharacter (text[i]));
        }

        bool isBlank (char32_t c)
        {
            return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xa0;
        }

        // Reads text[i], so any i but 0 must be below text.size().
        bool startsUnit (const std::u32string& text, size_t i, TextUnit unit)
        {
            if (i == 0)
                return true;

            const auto c = text[i];
            const auto before = text[i - 1];

            switch (unit)
            {
                case TextUnit::paragraph: return before == U'\n';

                case TextUnit::sentence:
                {
                    // A blank never starts a sentence, which leaves the blanks after a full stop
                    // with the sentence before.
                    if (isBlank (c))
                        return false;

                    // The first character after a line break, or after a
                    // full stop, question or exclamation mark and a blank.
                    auto j = i;

                    while (j > 0 && isBlank (text[j - 1]))
                        if (text[--j] == U'\n')
                            return true;

                    // At least one blank must lie between the mark and i: the Y in "Hi. Yes"
                    // starts a sentence, the 5 in "3.5" does not.
                    return j < i && j > 0 && (text[j - 1] == U'.' || text[j - 1] == U'?' || text[j - 1] == U'!');
                }

                case TextUnit::character:
                case TextUnit::line: break;
            }

            return true;
        }
    } // namespace

    TextRange textAround (const std::u32string& text, const std::vector<int>& lineStarts, int offset, TextUnit unit)
    {
        const auto length = (int) text.size();
        offset = std::clamp (offset, 0, length);

        if (unit == TextUnit::character)
            return { offset, std::min (offset + 1, length) };

        // The search needs lineStarts in ascending order. With starts 0, 10 and 20, offset 12
        // gives 10 to 20. An empty list makes the whole text one line, and starts beyond the text
        // are cut to its length.
        if (unit == TextUnit::line)
        {
            // The last line starting at or before offset.
            const auto next = std::upper_bound (lineStarts.begin(), lineStarts.end(), offset);
            const auto start = next == lineStarts.begin() ? 0 : std::min (*(next - 1), length);
            const auto end = next == lineStarts.end() ? length : std::min (*next, length);

            // At the very end, after a final line break, there is an empty
            // last line; read the one before it.
            if (start == end && start == length && next - lineStarts.begin() > 1)
                return { std::min (*(next - 2), length), length };

            return { start, end };
        }

        if (unit == TextUnit::word)
        {
            // The last word starting at or before offset, or offset itself.
            auto start = offset;

            // Backs up from inside a word, or from the gap after it, to its first character: in
            // "ab, cd" offset 3 gives 0 to 4.
            while (start > 0 && ! startsWord (text, (size_t) start))
                --start;

            // No word starts this early, so the range begins at offset itself: in "  ab" offset 0
            // gives the blanks, 0 to 2.
            if (! startsWord (text, (size_t) start))
                start = offset;

            auto end = start + 1;

            while (end < length && ! startsWord (text, (size_t) end))
                ++end;

            // At the end of a text without words, end is one past length, so both ends are cut
            // back.
            return { std::min (start, length), std::min (std::max (end, offset), length) };
        }

        // An offset at the very end moves to the last character, since startsUnit must not read
        // past the text. The inner max covers an empty text.
        auto start = std::min (offset, std::max (0, length - 1));

        while (start > 0 && ! startsUnit (text, (size_t) start, unit))
            --start;

        auto end = offset + 1;

        while (end < length && ! startsUnit (text, (size_t) end, unit))
            ++end;

        return { length == 0 ? 0 : start, std::min (end, length) };
    }

    // Looks from offset + 1 on, so an offset already at a word's end moves to the next: in "ab cd"
    // 2 gives 5. With no further word the result is the text's length.
    int nextWordEnd (const std::u32string& text, int offset)
    {
        const auto length = (int) text.size();
        auto i = std::clamp (offset, 0, length) + 1;

        while (i < length && ! endsWord (text, (size_t) i))
            ++i;

        return std::min (i, length);
    }

    // Looks strictly before offset, so a word's own start leads to the word before. With none
    // there, the clamped offset comes back, not 0.
    int previousWordStart (const std::u32string& text, int offset)
    {
        offset = std::clamp (offset, 0, (int) text.size());

        for (auto i = offset - 1; i >= 0; --i)
            if (startsWord (text, (size_t) i))
                return i;

        return offset;
    }
} // namespace ot::access
