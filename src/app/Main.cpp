/*
 * Starts and ends the program on JUCE's message loop. Start-up takes the launcher's id, probes the
 * X display, then either builds the one window, handing it that id, or leaves with an error line
 * and exit code 1. Closing the window comes back through systemRequestedQuit, which ends the loop
 * and leads to shutdown.
 */
#include "core/formats/Product.h"
#include "platform/x11/DisplayProbe.h"
#include "MainWindow.h"
#include "platform/x11/X11WindowProperties.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>

class ot_installerApplication final : public juce::JUCEApplication
{
public:
    ot_installerApplication() = default;
    ~ot_installerApplication() override = default;

    const juce::String getApplicationName() override { return "ot_installer"; }
    const juce::String getApplicationVersion() override { return ot::product::installerVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Taken before anything can be started that would inherit it.
        const auto startupId = ot::x11::takeStartupId();

        // Started without a desktop (over ssh, from a script): say so and
        // leave before anything is built or written.
        if (const auto problem = ot::display::findProblem(); problem.isNotEmpty())
        {
            std::cerr << getApplicationName() << ": " << problem << std::endl;
            setApplicationReturnValue (1);
            // quit() only asks the message loop to stop, so the return is what keeps the window
            // from being built.
            quit();
            return;
        }

        mainWindow = std::make_unique<MainWindow> (getApplicationName(), startupId);
    }

    // Also runs after a failed start, when the pointer is still null.
    void shutdown() override { mainWindow = nullptr; }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ot_installerApplication)
};

START_JUCE_APPLICATION (ot_installerApplication)
