#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Keyboard use of a view of drawn controls: Tab and Shift+Tab walk the
// controls the view names (a panel's own while one is open), Space and Return
// press the focused one, Escape asks the view to close its panel. The focus
// ring shows only once the keyboard has been used, until the next pointer
// press, so that pointer users see the view as it always was.
class KeyboardNavigation final : private juce::KeyListener,
                                 private juce::MouseListener,
                                 private juce::FocusChangeListener
{
public:
    struct Callbacks
    {
        // The controls that take the focus now, in order.
        std::function<std::vector<juce::Component*>()> controls;
        // Where the focus goes when nothing in the view has it.
        std::function<juce::Component*()> preferred;
        // Escape: closes what is open; true when something was.
        std::function<bool()> escape;
        // The focus moved, anywhere (from one control of the view to
        // another too, which the view's own focus callback does not hear).
        std::function<void()> focusMoved;
        // While true (a run under way), Tab and Shift+Tab do nothing, as
        // every other key: the focus and the ring stay as they are.
        std::function<bool()> busy;
    };

    KeyboardNavigation (juce::Component& view, Callbacks callbacks);
    ~KeyboardNavigation() override;

    // A control that Space and Return press, through its listener.
    void watch (juce::Button& control, juce::Button::Listener& listener);
    // A control that only takes the focus (Tab, Escape pass through it).
    void watch (juce::Component& control);

    bool isRingShown() const noexcept { return ringShown; }

    // Presses a watched control as a click would; false for any other.
    bool press (juce::Component& control);

    // The walk for the framework's own focus moves (a control that leaves,
    // a window that gets the focus back).
    std::unique_ptr<juce::ComponentTraverser> createTraverser() const;

    // Whether the focus ring is drawn around this control: it has the focus
    // and the keyboard moved it there.
    static bool showsRingOn (const juce::Component& control);

    static constexpr const char* ringProperty = "keyboardFocusRing";

private:
    bool keyPressed (const juce::KeyPress&, juce::Component* originating) override;
    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component*) override;

    void showRing (bool shown);
    void move (bool forward);

    juce::Component& view;
    Callbacks callbacks;
    bool ringShown = false;
    std::vector<std::pair<juce::Component::SafePointer<juce::Button>, juce::Button::Listener*>> pressable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardNavigation)
};
