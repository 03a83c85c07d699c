#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Ctrl+Left and Ctrl+Right in a text editor, by the words a GTK text view
// has (letters and digits), so that a screen reader reads the same word
// after the same key as it does in other programs. Attached to the editor as
// a key listener, which it hears before its own keys.
class WordCaretKeys final : public juce::KeyListener
{
public:
    WordCaretKeys() = default;

    bool keyPressed (const juce::KeyPress&, juce::Component* originating) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WordCaretKeys)
};
