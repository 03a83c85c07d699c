#include "DisplayProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ot::display
{
    juce::String findProblem()
    {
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

        // The framework falls back to ":0.0" when DISPLAY is unset or empty.
        const juce::String named (std::getenv ("DISPLAY"));
        auto problem = named.isEmpty() ? juce::String ("cannot open the X display \":0.0\" (DISPLAY is not set)")
                                       : "cannot open the X display \"" + named + "\" named by DISPLAY";

        if (reason.isNotEmpty())
            problem << ": " << reason;

        return problem;
    }
} // namespace ot::display
