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

// Words and the caret's word steps, as a GTK 3 text view (GTK 3.24.38) gave
// them for the same texts: its accessible text's word at each offset, and
// where its Ctrl+Right and Ctrl+Left (move-cursor by words) put the caret.
// Apostrophes, underscores, full stops and hyphens end words; Latin-1's
// letters are letters; before the first word the range starts at the offset.
TEST (TextBoundaries, WordsAsGtkHasThem)
{
    struct Case
    {
        const char* text; // Latin-1
        int offset;
        TextRange word;
        int right, left;
    };

    const char* ascii = "PRODUCT, AND don't 3.0.14 END-USER a_b x.";
    const char* latin1 = "  Hi,  w\xf6.\n\n(c) 2nd \xdf\xa7x ";

    const Case cases[] {
        { ascii, 0, { 0, 9 }, 7, 0 },       { ascii, 7, { 0, 9 }, 12, 0 },      { ascii, 9, { 9, 13 }, 12, 0 },
        { ascii, 10, { 9, 13 }, 12, 9 },    { ascii, 13, { 13, 17 }, 16, 9 },   { ascii, 16, { 13, 17 }, 18, 13 },
        { ascii, 17, { 17, 19 }, 18, 13 },  { ascii, 19, { 19, 21 }, 20, 17 },  { ascii, 21, { 21, 23 }, 22, 19 },
        { ascii, 23, { 23, 26 }, 25, 21 },  { ascii, 29, { 26, 30 }, 34, 26 },  { ascii, 30, { 30, 35 }, 34, 26 },
        { ascii, 36, { 35, 37 }, 38, 35 },  { ascii, 37, { 37, 39 }, 38, 35 },  { ascii, 40, { 39, 41 }, 41, 39 },
        { ascii, 41, { 39, 41 }, 41, 39 },  { latin1, 0, { 0, 2 }, 4, 0 },      { latin1, 1, { 1, 2 }, 4, 1 },
        { latin1, 6, { 2, 7 }, 9, 2 },      { latin1, 8, { 7, 13 }, 9, 7 },     { latin1, 12, { 7, 13 }, 14, 7 },
        { latin1, 13, { 13, 16 }, 14, 7 },  { latin1, 16, { 16, 20 }, 19, 13 }, { latin1, 21, { 20, 22 }, 23, 20 },
        { latin1, 22, { 22, 24 }, 23, 20 }, { latin1, 23, { 22, 24 }, 24, 22 }, { latin1, 24, { 22, 24 }, 24, 22 },
    };

    int checked = 0;

    for (const auto& c : cases)
    {
        const auto t = text (c.text);
        EXPECT_EQ (ot::access::textAround (t, { 0 }, c.offset, TextUnit::word), c.word)
            << "'" << c.text << "' at " << c.offset << ": "
            << piece (t, ot::access::textAround (t, { 0 }, c.offset, TextUnit::word));
        EXPECT_EQ (ot::access::nextWordEnd (t, c.offset), c.right) << "Ctrl+Right from " << c.offset;
        EXPECT_EQ (ot::access::previousWordStart (t, c.offset), c.left) << "Ctrl+Left from " << c.offset;
        ++checked;
    }

    EXPECT_EQ (checked, 27);
}
