#include "LinkOpener.h"

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ot
{
    namespace
    {
        // The opener's path, looked up here: after fork only async-signal-safe
        // calls are allowed, and the PATH search of execvp is not one.
        std::string findOnPath (const char* name)
        {
            const auto* path = std::getenv ("PATH");
            const std::string dirs = path != nullptr && *path != 0 ? path : "/usr/local/bin:/usr/bin:/bin";

            for (size_t start = 0; start <= dirs.size();)
            {
                auto end = dirs.find (':', start);
                if (end == std::string::npos)
                    end = dirs.size();

                const auto dir = end > start ? dirs.substr (start, end - start) : std::string (".");
                const auto candidate = dir + "/" + name;

                if (::access (candidate.c_str(), X_OK) == 0)
                    return candidate;

                start = end + 1;
            }

            return {};
        }
    } // namespace

    bool openLink (const juce::URL& link)
    {
        return openLink (link.toString (true));
    }

    bool openLink (const juce::String& link)
    {
        const auto opener = findOnPath ("xdg-open");
        const std::string text = link.toStdString();

        if (opener.empty() || text.empty())
            return false;

        char* const argv[] = { const_cast<char*> ("xdg-open"), const_cast<char*> (text.c_str()), nullptr };

        const auto child = ::fork();

        if (child < 0)
            return false;

        if (child == 0)
        {
            // The middle process: start the opener in a session of its own
            // and leave at once, so init (or the session's reaper) adopts it.
            const auto opened = ::fork();

            if (opened == 0)
            {
                ::setsid();
                ::closefrom (3);
                ::execve (opener.c_str(), argv, environ);
                ::_exit (127);
            }

            ::_exit (opened < 0 ? 1 : 0);
        }

        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
} // namespace ot
