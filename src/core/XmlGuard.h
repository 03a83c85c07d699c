#pragma once

#include <juce_core/juce_core.h>

// What a settings document must be before the XML reader sees it. The reader
// recurses once per nesting level and expands internal entities, so a file
// any program can edit is checked here first.
namespace ot::xmlguard
{
    // Deeper nesting than this is no settings file; it also keeps the
    // recursive XML reader off the end of the stack.
    inline constexpr int maxNestingDepth = 64;

    // True when the text is plain enough to hand to the XML reader: no
    // document type declaration (the reader expands its entities, and one
    // that refers to itself never ends), no entity but the five predefined
    // ones and character references to real characters, and elements nested
    // no deeper than maxNestingDepth.
    bool isPlainDocument (const juce::String& text);

    // True for well-formed UTF-8: no overlong forms, surrogates or values
    // past U+10FFFF, which the string decoder would turn into other
    // characters (an overlong "/" among them).
    bool isStrictUtf8 (const void* data, size_t size);
} // namespace ot::xmlguard
