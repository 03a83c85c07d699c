#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The view for screen readers over the desktop's accessibility bus. The
// libraries are looked for at run time only: without them, or without a
// bus, nothing happens and the program runs as before.
//
// Everything runs on the message thread: the accessibility libraries' own
// main loop is driven from the framework's event loop (their file
// descriptors are watched there), and the objects are brought up to date
// when the view says that what it shows has changed. Nothing is polled.
class AccessibilityBridge final : private juce::ChangeListener
{
public:
    explicit AccessibilityBridge (MainComponent& view);
    ~AccessibilityBridge() override;

    // Loads the libraries and joins the bus; false when that is not possible.
    bool start();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void follow();

    struct Followers;
    MainComponent& view;
    std::unique_ptr<Followers> followers;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibilityBridge)
};
