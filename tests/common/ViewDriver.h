#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Drives components the way a user and the framework do, for the view tests
// and the install tool alike: finds children by name, delivers clicks,
// reads pixels and moves the real pointer. Failures come back as values, so
// that each caller reports them its own way.
namespace ot::driver
{
    // Runs the message loop for a while: repaints, timers, posted messages.
    inline void pump (int ms = 150)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Runs the message loop until done() is true, for at most ms; false when
    // it never was.
    template <typename Done>
    bool pumpUntil (Done&& done, int ms = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pump (5);
        }

        return true;
    }

    // The first direct child of parent with that component name.
    inline juce::Component* find (const juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    // The first direct child of parent that is a button with that name.
    inline juce::Button* findButton (const juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getName() == name)
                return b;
        return nullptr;
    }

    // Clicks the named button of parent the way the framework delivers a
    // click to the parent, which listens to its own buttons: straight into
    // buttonClicked, on the calling (message) thread, before returning.
    inline juce::Result click (juce::Component& parent, const juce::String& name)
    {
        auto* button = findButton (parent, name);
        if (button == nullptr)
            return juce::Result::fail ("no button " + name + " in " + parent.getName());

        auto* listener = dynamic_cast<juce::Button::Listener*> (&parent);
        if (listener == nullptr)
            return juce::Result::fail ("the parent of " + name + " does not listen to its buttons");

        listener->buttonClicked (button);
        return juce::Result::ok();
    }

    // One pixel of what c paints, in c's own coordinates.
    inline juce::Colour pixel (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }

    // Within tolerance on each of red, green and blue.
    inline bool near (juce::Colour got, juce::Colour want, int tolerance = 3)
    {
        const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
        return d (got.getRed(), want.getRed()) <= tolerance && d (got.getGreen(), want.getGreen()) <= tolerance
               && d (got.getBlue(), want.getBlue()) <= tolerance;
    }

    // A translucent colour as it shows over an opaque background.
    inline juce::Colour over (juce::Colour background, juce::Colour top)
    {
        return background.overlaidWith (top);
    }

    //==============================================================================
    // The real pointer, through xdotool: the X server delivers the events.
    inline juce::Result xdotool (const juce::String& args)
    {
        const auto command = "xdotool " + args;
        if (std::system (command.toRawUTF8()) != 0)
            return juce::Result::fail ("failed: " + command);
        pump();
        return juce::Result::ok();
    }

    // Moves the pointer to a point given in c's own coordinates.
    inline juce::Result pointAt (const juce::Component& c, juce::Point<int> local)
    {
        const auto screen = c.localPointToGlobal (local);
        return xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y));
    }

    inline juce::Result pointAtCentreOf (const juce::Component& c)
    {
        return pointAt (*c.getParentComponent(), c.getBounds().getCentre());
    }

    inline juce::Result press()
    {
        return xdotool ("mousedown 1");
    }
    inline juce::Result release()
    {
        return xdotool ("mouseup 1");
    }

    // Parks the pointer in the screen's far corner, away from every test window.
    inline juce::Result park()
    {
        return xdotool ("mousemove 1270 1010");
    }
} // namespace ot::driver
