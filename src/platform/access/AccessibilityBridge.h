#pragma once

#include "core/viewmodel/AccessibleView.h"

#include <juce_core/juce_core.h>

#include <memory>

// The view for screen readers over the desktop's accessibility bus. The
// libraries are looked for at run time only: without them, or without a
// bus, nothing happens and the program runs as before.
//
// Everything runs on the message thread: the accessibility libraries' own
// main loop is driven from the framework's event loop (their file
// descriptors are watched there), and the objects are brought up to date
// when the view says that what it shows has changed. Nothing is polled.
// The bridge knows the view through AccessibleView alone.
class AccessibilityBridge final : private ot::access::AccessibleView::Listener
{
public:
    explicit AccessibilityBridge (std::unique_ptr<ot::access::AccessibleView> view);
    ~AccessibilityBridge() override;

    // Loads the libraries and joins the bus; false when that is not possible.
    bool start();

private:
    void viewChanged() override;
    void licenceTextChanged (const std::u32string& before, const std::u32string& after) override;
    void licenceClicked() override;

    struct Followers;
    std::unique_ptr<ot::access::AccessibleView> view;
    std::unique_ptr<Followers> followers;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibilityBridge)
};
