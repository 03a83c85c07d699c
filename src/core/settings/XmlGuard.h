#pragma once

#include "core/files/Utf8.h"

#include <juce_core/juce_core.h>

#include <optional>

// What a settings document must be before the XML reader sees it. The reader
// recurses once per nesting level and expands internal entities, so a file
// any program can edit is checked here first.
namespace ot::xmlguard
{
    // Deeper nesting than this is no settings file; it also keeps the
    // recursive XML reader off the end of the stack.
    inline constexpr int maxNestingDepth = 64;

    // True when the text is a document of the XML subset we accept, read
    // by a real lexer that knows quoted values, comments, CDATA sections and
    // processing instructions: one root element, no document type
    // declaration (the reader expands its entities, and one that refers to
    // itself never ends), no processing instruction followed by text inside
    // an element (the reader loops there for ever), no entity but the five predefined ones and
    // references to real characters, matching end tags, elements nested no
    // deeper than maxNestingDepth, and no more work for the reader than a
    // settings file needs: a few thousand attributes, and values whose
    // references times length stay bounded. Element and attribute names are the
    // reader's own name characters, so both see the same tags.
    bool isPlainDocument (const juce::String& text);

    // The text to hand to the reader for a plain document: the same text,
    // but with character references longer than the reader takes (it stops
    // after 12 decimal or 8 hex digits) rewritten without their leading
    // zeros. Nothing for a text that is not plain.
    std::optional<juce::String> readerText (const juce::String& text);

    // True for well-formed UTF-8 (see utf8::isStrict).
    inline bool isStrictUtf8 (const void* data, size_t size)
    {
        return utf8::isStrict (data, size);
    }
} // namespace ot::xmlguard
