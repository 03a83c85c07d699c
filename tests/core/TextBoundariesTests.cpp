#include "core/viewmodel/TextBoundaries.h"

#include <gtest/gtest.h>

using ot::access::TextRange;
using ot::access::TextUnit;

namespace
{
    std::u32string text (const char* s)
    {
        std::u32string out;
        for (; *s != 0; ++s)
            out += (char32_t) (unsigned char) *s;
        return out;
    }

    std::string piece (const std::u32string& t, TextRange r)
    {
        std::string out;
        for (auto i = r.start; i < r.end; ++i)
            out += (char) t[(size_t) i];
        return out;
    }
} // namespace

// What a reader gets at an offset, as a GTK text view gives it: each unit
// runs from its start to the next unit's start.
TEST (TextBoundaries, UnitsAroundAnOffset)
{
    // Displayed as three lines: "One two. Three? ", "Four five\n", "Six."
    const auto t = text ("One two. Three? Four five\nSix.");
    const std::vector<int> lines { 0, 16, 26 };

    struct Case
    {
        int offset;
        TextUnit unit;
        const char* expected;
    };

    const Case cases[] = {
        { 0, TextUnit::character, "O" },
        { 4, TextUnit::character, "t" },
        { 30, TextUnit::character, "" },
        { 0, TextUnit::word, "One " },
        { 5, TextUnit::word, "two. " },
        { 7, TextUnit::word, "two. " },
        { 9, TextUnit::word, "Three? " },
        { 23, TextUnit::word, "five\n" },
        { 27, TextUnit::word, "Six." },
        { 2, TextUnit::sentence, "One two. " },
        { 10, TextUnit::sentence, "Three? " },
        { 17, TextUnit::sentence, "Four five\n" },
        { 28, TextUnit::sentence, "Six." },
        { 0, TextUnit::line, "One two. Three? " },
        { 15, TextUnit::line, "One two. Three? " },
        { 16, TextUnit::line, "Four five\n" },
        { 25, TextUnit::line, "Four five\n" },
        { 26, TextUnit::line, "Six." },
        { 30, TextUnit::line, "Six." },
        { 3, TextUnit::paragraph, "One two. Three? Four five\n" },
        { 29, TextUnit::paragraph, "Six." },
    };

    int checked = 0;

    for (const auto& c : cases)
    {
        EXPECT_EQ (piece (t, ot::access::textAround (t, lines, c.offset, c.unit)), c.expected)
            << "offset " << c.offset << ", unit " << (int) c.unit;
        ++checked;
    }

    EXPECT_EQ (checked, 21);
}

// Offsets outside the text are held to it; an empty text has nothing.
TEST (TextBoundaries, OutOfRangeAndEmpty)
{
    const auto t = text ("Ab.\n");
    EXPECT_EQ (ot::access::textAround (t, { 0, 4 }, -5, TextUnit::line), (TextRange { 0, 4 }));
    EXPECT_EQ (ot::access::textAround (t, { 0, 4 }, 99, TextUnit::line), (TextRange { 0, 4 }));
    EXPECT_EQ (ot::access::textAround ({}, { 0 }, 0, TextUnit::word), (TextRange { 0, 0 }));
    EXPECT_EQ (ot::access::textAround ({}, { 0 }, 0, TextUnit::line), (TextRange { 0, 0 }));
}
