#include "TextBoundaries.h"

#include <algorithm>
#include <cwctype>

namespace ot::access
{
    namespace
    {
        bool isWordCharacter (char32_t c)
        {
            return std::iswalnum ((wint_t) c) != 0 || c == U'\'' || c == U'_';
        }

        bool isBlank (char32_t c)
        {
            return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xa0;
        }

        bool startsUnit (const std::u32string& text, size_t i, TextUnit unit)
        {
            if (i == 0)
                return true;

            const auto c = text[i];
            const auto before = text[i - 1];

            switch (unit)
            {
                case TextUnit::word: return isWordCharacter (c) && ! isWordCharacter (before);

                case TextUnit::paragraph: return before == U'\n';

                case TextUnit::sentence:
                {
                    if (isBlank (c))
                        return false;

                    // The first character after a line break, or after a
                    // full stop, question or exclamation mark and a blank.
                    auto j = i;

                    while (j > 0 && isBlank (text[j - 1]))
                        if (text[--j] == U'\n')
                            return true;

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

        auto start = std::min (offset, std::max (0, length - 1));

        while (start > 0 && ! startsUnit (text, (size_t) start, unit))
            --start;

        auto end = offset + 1;

        while (end < length && ! startsUnit (text, (size_t) end, unit))
            ++end;

        return { length == 0 ? 0 : start, std::min (end, length) };
    }
} // namespace ot::access
