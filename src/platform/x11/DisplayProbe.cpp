#include "DisplayProbe.h"

#include "X11Connection.h"
#include "platform/LateLibrary.h"

#include <cstdlib>

namespace ot::display
{
    namespace
    {
        // The framework opens the X11 client libraries at run time, and without
        // these two it has no display at all: a missing one would otherwise read
        // as a display that cannot be opened.
        juce::String findMissingLibrary()
        {
            for (const auto* name : { "libX11.so.6", "libXext.so.6" })
                if (const platform::LateLibrary library (name); ! library.isOpen())
                    return juce::String ("cannot load ") + name + ": " + library.getError()
                           + " (the X11 client libraries are needed)";

            return {};
        }

        bool isSet (const char* variable)
        {
            const auto* value = std::getenv (variable);
            return value != nullptr && *value != 0;
        }

        // A Wayland session without Xwayland names no X display: say what is
        // there, and that it is not one this program can draw on.
        juce::String waylandNote()
        {
            if (! isSet ("WAYLAND_DISPLAY"))
                return {};

            return "; this is a Wayland session (WAYLAND_DISPLAY is \"" + juce::String (std::getenv ("WAYLAND_DISPLAY"))
                   + "\"), and the installer needs an X server such as Xwayland";
        }
    } // namespace

    juce::String findProblem()
    {
        if (auto missing = findMissingLibrary(); missing.isNotEmpty())
            return missing;

        // The framework would fall back to ":0.0", which on a shared machine
        // is somebody else's desktop: without a display named, open none.
        if (! isSet ("DISPLAY"))
            return juce::String ("no X display to open: DISPLAY is ")
                   + (std::getenv ("DISPLAY") == nullptr ? "not set" : "empty") + waylandNote();

        const auto [opened, reason] = x11::X11Connection::open();

        if (opened)
            return {};

        auto problem = "cannot open the X display \"" + juce::String (std::getenv ("DISPLAY")) + "\" named by DISPLAY";

        if (reason.isNotEmpty())
            problem << ": " << reason;

        return problem;
    }
} // namespace ot::display
