#pragma once

#include "view/MainComponent.h"
#include "TempHome.h"
#include "ViewDriver.h"

#include <stdexcept>

// A fresh HOME, and components shown in their own window on the test display
// when a test wants them there, driven with a real pointer (ViewDriver.h);
// the driver's failures become test failures here.
class OnScreen : public TempHome
{
protected:
    static void pump (int ms = 150) { ot::driver::pump (ms); }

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

    static void expectOk (const juce::Result& r) { EXPECT_TRUE (r.wasOk()) << r.getErrorMessage(); }

    // A named child that must be there.
    static juce::Component& child (const juce::Component& parent, const juce::String& name)
    {
        auto* c = ot::driver::find (parent, name);
        if (c == nullptr)
            throw std::runtime_error (("no child " + name).toStdString());
        return *c;
    }

    // A click on the view lasts until the run it started has shown its
    // card, as a user sees it.
    static void click (juce::Component& parent, const juce::String& name)
    {
        expectOk (ot::driver::click (parent, name));

        if (auto* view = dynamic_cast<MainComponent*> (&parent))
            EXPECT_TRUE (ot::driver::pumpUntil ([view] { return ! view->isRunning(); })) << "the run never ended";
    }

    static void xdotool (const juce::String& args) { expectOk (ot::driver::xdotool (args)); }
    static void pointAt (const juce::Component& c, juce::Point<int> local)
    {
        expectOk (ot::driver::pointAt (c, local));
    }
    static void pointAtCentreOf (const juce::Component& c) { expectOk (ot::driver::pointAtCentreOf (c)); }
    static void press() { expectOk (ot::driver::press()); }
    static void release() { expectOk (ot::driver::release()); }
    static void pointAway() { expectOk (ot::driver::park()); }

    static juce::Colour pixel (juce::Component& c, int x, int y) { return ot::driver::pixel (c, x, y); }
    static juce::Colour over (juce::Colour background, juce::Colour top) { return ot::driver::over (background, top); }

    static ::testing::AssertionResult near (juce::Colour got, juce::Colour want, int tolerance = 3)
    {
        if (ot::driver::near (got, want, tolerance))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "got #" << got.toDisplayString (false) << ", want #" << want.toDisplayString (false);
    }
};
