#pragma once

#include "WordCaretKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The licence agreement, laid over the whole installer view.
class panel_eula final : public juce::Component, public juce::Button::Listener
{
public:
    explicit panel_eula (juce::String text);
    ~panel_eula() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    float unit = 9.0f;

    // Takes the colours of the look drawn now.
    void applyLook();

    juce::TextEditor& getEditor() noexcept { return *eulaEditor; }
    juce::Button& getCloseButton() noexcept { return *closeButton; }

private:
    juce::String licenceText;
    WordCaretKeys wordKeys; // outlives the editor it listens to
    std::unique_ptr<juce::TextEditor> eulaEditor;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_eula)
};
