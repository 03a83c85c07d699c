#include "DisplayProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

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
            {
                if (auto* handle = ::dlopen (name, RTLD_LAZY | RTLD_LOCAL))
                {
                    ::dlclose (handle);
                    continue;
                }

                const auto* error = ::dlerror();
                return juce::String ("cannot load ") + name + ": " + (error != nullptr ? error : "not found")
                       + " (the X11 client libraries are needed)";
            }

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

        // Xlib tells why a display would not open on stderr, once per attempt
        // and over several lines: catch that, to give the reason in one line.
        juce::String reason;
        int caught[2] = { -1, -1 };
        const auto savedStderr = ::dup (STDERR_FILENO);

        // Non-blocking: Xlib has written all it will by the time the display is
        // known, and a child started meanwhile may still hold the pipe.
        if (savedStderr >= 0 && ::pipe2 (caught, O_CLOEXEC | O_NONBLOCK) == 0)
            ::dup2 (caught[1], STDERR_FILENO);

        const auto opened = juce::XWindowSystem::getInstance()->getDisplay() != nullptr;

        if (caught[0] >= 0)
        {
            std::fflush (stderr);
            ::dup2 (savedStderr, STDERR_FILENO);
            ::close (caught[1]);

            juce::MemoryBlock text;
            char buffer[512];
            for (ssize_t n; (n = ::read (caught[0], buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) n);

            ::close (caught[0]);
            for (const auto& line : juce::StringArray::fromLines (text.toString()))
            {
                if (line.trim().isNotEmpty())
                {
                    reason = line.trim();
                    break;
                }
            }
        }

        if (savedStderr >= 0)
            ::close (savedStderr);

        if (opened)
            return {};

        auto problem = "cannot open the X display \"" + juce::String (std::getenv ("DISPLAY")) + "\" named by DISPLAY";

        if (reason.isNotEmpty())
            problem << ": " << reason;

        return problem;
    }
} // namespace ot::display
