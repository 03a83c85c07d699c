#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The outcome of one install or uninstall run: a small card in the middle of
// the view, faded out by the view's animator. It takes no input.
class panel_success final : public juce::Component
{
public:
    panel_success();
    ~panel_success() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where the card is drawn, in the panel's coordinates.
    juce::Rectangle<float> getCardArea() const;

    bool operationSucceeded = true;
    float unit = 9.0f;

private:
    std::unique_ptr<juce::Drawable> successIcon;
    std::unique_ptr<juce::Drawable> warningIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_success)
};
