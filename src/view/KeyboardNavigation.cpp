/*
 * Turns key presses, pointer presses and focus changes around a view into three effects: the focus
 * moves along the list the view supplies, a watched button is pressed through its listener, or the
 * focus ring goes on or off. One instance listens on the view and the desktop from construction to
 * destruction, and on each control handed to watch. The ring's state is kept twice, in a member
 * and as a property of the view, where showsRingOn finds it from a control inside. The walk keeps
 * no list of its own, so Tab and the framework's own moves follow the same order.
 */
#include "KeyboardNavigation.h"

#include "core/viewmodel/FocusOrder.h"

namespace
{
    // Asks the callbacks anew at each call, so a panel opened since the last step changes the walk
    // at once. The callbacks are copied, but what they capture must still be alive.
    class OrderedTraverser final : public juce::ComponentTraverser
    {
    public:
        explicit OrderedTraverser (const KeyboardNavigation::Callbacks& c)
            : callbacks (c)
        {
        }

        juce::Component* getDefaultComponent (juce::Component*) override
        {
            if (auto* preferred = callbacks.preferred())
                return preferred;

            const auto all = callbacks.controls();
            return all.empty() ? nullptr : all.front();
        }

        juce::Component* getNextComponent (juce::Component* current) override { return neighbour (current, true); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return neighbour (current, false); }

        std::vector<juce::Component*> getAllComponents (juce::Component*) override { return callbacks.controls(); }

    private:
        juce::Component* neighbour (juce::Component* current, bool forward) const
        {
            const auto all = callbacks.controls();
            const auto found = std::find (all.begin(), all.end(), current);
            // -1 stands for a component outside the list, or for no focus at all; a negative
            // answer from step means there is nowhere to go.
            const auto index = found == all.end() ? -1 : (int) std::distance (all.begin(), found);
            const auto next = ot::focus::step ((int) all.size(), index, forward);
            return next < 0 ? nullptr : all[(size_t) next];
        }

        KeyboardNavigation::Callbacks callbacks;
    };
} // namespace

KeyboardNavigation::KeyboardNavigation (juce::Component& v, Callbacks c)
    : view (v)
    , callbacks (std::move (c))
{
    view.addKeyListener (this);
    view.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardNavigation::~KeyboardNavigation()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    view.removeMouseListener (this);
    view.removeKeyListener (this);
}

void KeyboardNavigation::watch (juce::Button& control, juce::Button::Listener& listener)
{
    watch (static_cast<juce::Component&> (control));
    // The entry stays when its button is destroyed: the safe pointer then reads null and press
    // passes over it, so the listener is used only while its button lives.
    pressable.emplace_back (&control, &listener);
}

void KeyboardNavigation::watch (juce::Component& control)
{
    // A control's own handling comes after its listeners: the text box would
    // take Escape, a button Return (and press it later, when Shift may be up).
    control.setWantsKeyboardFocus (true);
    control.addKeyListener (this);
}

std::unique_ptr<juce::ComponentTraverser> KeyboardNavigation::createTraverser() const
{
    return std::make_unique<OrderedTraverser> (callbacks);
}

bool KeyboardNavigation::showsRingOn (const juce::Component& control)
{
    if (! control.hasKeyboardFocus (false))
        return false;

    // The nearest ancestor that carries the property decides, so the control needs no link to this
    // object.
    for (auto* c = control.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (ringProperty))
            return (bool) c->getProperties()[ringProperty];

    return false;
}

bool KeyboardNavigation::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
    {
        // Taken, so that the framework's own Tab handling moves nothing either.
        if (callbacks.busy && callbacks.busy())
            return true;

        showRing (true);
        move (! key.getModifiers().isShiftDown());
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        if (! callbacks.escape())
            return false;

        showRing (true);
        return true;
    }

    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // Pressed now, with the modifiers of this key press still held.
        if (focused != nullptr && press (*focused))
        {
            showRing (true);
            return true;
        }
    }

    return false;
}

bool KeyboardNavigation::press (juce::Component& control)
{
    for (auto& [button, listener] : pressable)
    {
        if (button == nullptr || button.getComponent() != &control)
            continue;

        // The click may open a panel whose controls are watched in turn, which grows pressable and
        // can invalidate both references; hence the return without another look at them.
        listener->buttonClicked (button.getComponent());
        return true;
    }

    return false;
}

void KeyboardNavigation::move (bool forward)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    OrderedTraverser traverser (callbacks);

    if (auto* next = forward ? traverser.getNextComponent (focused) : traverser.getPreviousComponent (focused))
        next->grabKeyboardFocus();
}

void KeyboardNavigation::mouseDown (const juce::MouseEvent&)
{
    showRing (false);
}

void KeyboardNavigation::globalFocusChanged (juce::Component*)
{
    if (callbacks.focusMoved)
        callbacks.focusMoved();

    // The ring has to leave one control and appear around another, so the whole view is repainted.
    if (ringShown)
        view.repaint();
}

void KeyboardNavigation::showRing (bool shown)
{
    if (ringShown == shown)
        return;

    ringShown = shown;
    view.getProperties().set (ringProperty, shown);
    view.repaint();
}
