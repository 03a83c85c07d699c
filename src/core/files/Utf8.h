#pragma once

#include <cstddef>

// Bytes from outside the program (settings values, archive entry names, the
// environment) checked before a juce::String is made of them: the string
// decoder turns malformed UTF-8 into other characters, and some of its
// searches read past the end of a sequence cut short.
namespace ot::utf8
{
    // True for well-formed UTF-8: no overlong forms, surrogates or values
    // past U+10FFFF, which the string decoder would turn into other
    // characters (an overlong "/" among them).
    bool isStrict (const void* data, size_t size);

    // Strict UTF-8 with no NUL: text a juce::String holds whole, as it was
    // (the string would end at the NUL).
    bool isWholeText (const void* data, size_t size);
} // namespace ot::utf8
