/*
 * Moves a text editor's caret by a word on Ctrl+Left or Ctrl+Right and claims the key, while other
 * keys return false and stay with the editor.
 */
#include "WordCaretKeys.h"

#include "core/viewmodel/TextBoundaries.h"

bool WordCaretKeys::keyPressed (const juce::KeyPress& key, juce::Component* originating)
{
    auto* editor = dynamic_cast<juce::TextEditor*> (originating);
    const auto forward = key.getKeyCode() == juce::KeyPress::rightKey;

    // Shift+Ctrl (selecting) stays the editor's own.
    if (editor == nullptr || key.getModifiers() != juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)
        || (! forward && key.getKeyCode() != juce::KeyPress::leftKey))
        return false;

    const auto source = editor->getText();
    std::u32string text;

    for (auto p = source.getCharPointer(); ! p.isEmpty();)
        text += (char32_t) p.getAndAdvance();

    const auto caret = editor->getCaretPosition();
    const auto target = forward ? ot::access::nextWordEnd (text, caret) : ot::access::previousWordStart (text, caret);
    // An empty region at the target drops any selection, so that the move leaves no text
    // highlighted.
    editor->setHighlightedRegion ({ target, target });
    editor->setCaretPosition (target);
    return true;
}
