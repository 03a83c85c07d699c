#pragma once

#include "core/desktop/DesktopLook.h"
#include "platform/access/AccessibilityBridge.h"
#include "platform/x11/X11ConnectionPump.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <future>

// The one top-level window: native title bar, square, resizable from a corner.
// Its files: MainWindow.cpp (made, closed, the keyboard), MainWindowPlacement
// (placement, squaring, size hints), MainWindowDesktopLook (text size and
// contrast) and MainWindowStartUp (the work after the first frame).
class MainWindow final : public juce::DocumentWindow, private juce::ChangeListener
{
public:
    // startupId: the launcher's DESKTOP_STARTUP_ID, told when the window is up.
    MainWindow (const juce::String& name, const juce::String& startupId);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;

    static constexpr int minimumSide = 128;
    static constexpr int maximumSide = 32768;
    // The side at 96 dpi, before the desktop's text scale.
    static constexpr int startSide = 600;

private:
    void placeOnDesktop();
    // Reads what the desktop publishes about text size and contrast and
    // follows it: the look at once, the size when the window already shows.
    void followDesktop();
    void applyLook();
    double frameworkScale() const;
    // A page opening reads the desktop again.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // The work that waits for the first frame: the view's, the
    // accessibility bridge and the icon. Posted once, where the first frame
    // is forced.
    void startUp();
    void squareUp();
    void takeOverSizeHints();
    bool isHeldByWindowManager() const;

    // The desktop's text scale the window was sized for, and whether a page
    // was open at the view's last change.
    double textScale = 1.0;
    bool pageWasOpen = false;

    // Beside the view's square in the normal look: the framework's own.
    juce::Colour normalBackground;

    // The settings portal's contrast, once it has answered.
    std::optional<std::uint32_t> portalContrast;

    // Waited for when the window goes, so it never outlives it.
    std::future<void> iconDrawing;

    // Frames out and events in at every display tick.
    std::unique_ptr<ot::x11::ConnectionPump> connectionPump;

    // Joins the accessibility bus once the first frame is out.
    std::unique_ptr<AccessibilityBridge> accessibility;

    // Where the window opens, in physical pixels: the top left of the frame
    // and the client area's size. The position the size hints carry.
    juce::Rectangle<int> placement;

    // The last square size, so a resize from outside keeps the side the
    // user changed most.
    int squareSide = 0;

    // The oblong size last squared from, and when: seeing it again soon
    // after means the window manager put it back (a size that it holds).
    juce::Rectangle<int> squaredFrom;
    juce::uint32 squaredAt = 0;
    int squareSideBefore = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
