#pragma once

#include "TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// A component shown in its own window on the test display, driven with a
// real pointer: xdotool moves and presses it, the X server delivers the events.
class OnScreen : public TempHome
{
protected:
    static void pump (int ms = 150) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Shows c as the content of a window, at the window's origin, as the
    // main window holds the view.
    void show (juce::Component& c, juce::Point<int> topLeft = { 40, 40 })
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (c.getBounds().withPosition (topLeft));
        c.setTopLeftPosition (0, 0);
        window->addAndMakeVisible (c);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        pump (300);
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            window->removeAllChildren();
            window = nullptr;
        }
        TempHome::TearDown();
    }

    std::unique_ptr<juce::Component> window;

    static void xdotool (const juce::String& args)
    {
        const auto command = "xdotool " + args;
        ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    }

    // Moves the pointer to a point given in c's own coordinates.
    static void pointAt (const juce::Component& c, juce::Point<int> local)
    {
        const auto screen = c.localPointToGlobal (local);
        xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y));
        pump();
    }

    static void pointAtCentreOf (const juce::Component& c) { pointAt (*c.getParentComponent(), c.getBounds().getCentre()); }

    static void press() { xdotool ("mousedown 1"), pump(); }
    static void release() { xdotool ("mouseup 1"), pump(); }

    // Far away from every test window.
    static void pointAway() { xdotool ("mousemove 1270 1010"), pump(); }

    static juce::Colour pixel (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }

    static ::testing::AssertionResult near (juce::Colour got, juce::Colour want, int tolerance = 3)
    {
        const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
        if (d (got.getRed(), want.getRed()) <= tolerance && d (got.getGreen(), want.getGreen()) <= tolerance
            && d (got.getBlue(), want.getBlue()) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got #" << got.toDisplayString (false) << ", want #"
                                             << want.toDisplayString (false);
    }

    // A translucent palette colour as it shows over the view's background.
    static juce::Colour over (juce::Colour background, juce::Colour top) { return background.overlaidWith (top); }
};
