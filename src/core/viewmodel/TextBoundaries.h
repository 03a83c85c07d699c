#pragma once

#include <string>
#include <vector>

// The pieces of a text that a screen reader reads at a time: the character,
// word, sentence, line or paragraph around an offset. Offsets count
// characters (code points). Lines are as the text is displayed, wrapped,
// and given by the index of each line's first character.
namespace ot::access
{
    enum class TextUnit
    {
        character,
        word,
        sentence,
        line,
        paragraph
    };

    struct TextRange
    {
        int start = 0;
        int end = 0;

        bool operator== (const TextRange& other) const noexcept { return start == other.start && end == other.end; }
    };

    // From the start of the unit at or before offset to the start of the
    // next one (the text's end for the last): a word takes the blanks and
    // marks after it, a line its line break. Words are runs of letters and
    // digits; before the first word, the range starts at offset itself, as
    // a GTK text view reports it.
    TextRange textAround (const std::u32string& text, const std::vector<int>& lineStarts, int offset, TextUnit unit);

    // Where the caret goes by a word, as in a GTK text view: forward to the
    // next word's end (the text's end after the last), back to the previous
    // word's start (nowhere before the first).
    int nextWordEnd (const std::u32string& text, int offset);
    int previousWordStart (const std::u32string& text, int offset);
} // namespace ot::access
