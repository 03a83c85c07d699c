#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The view for screen readers over the desktop's accessibility bus. The
// libraries are looked for at run time only: without them, or without a
// bus, nothing happens and the program runs as before.
class AccessibilityBridge final : private juce::Timer
{
public:
    explicit AccessibilityBridge (MainComponent& view);
    ~AccessibilityBridge() override;

    // Loads the libraries and joins the bus; false when that is not possible.
    bool start();

private:
    void timerCallback() override;

    MainComponent& view;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibilityBridge)
};
