#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The one top-level window: native title bar, square, resizable from a corner.
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void moved() override;

    static constexpr int minimumSide = 128;
    static constexpr int maximumSide = 32768;

private:
    void squareUp();
    void applySquareHints();

    // The last square size, so a resize from outside keeps the side the
    // user changed most.
    int squareSide = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
