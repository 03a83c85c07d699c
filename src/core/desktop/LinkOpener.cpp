#include "LinkOpener.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ot
{
    namespace
    {
        // Closes every descriptor from 3 up in a forked child, with
        // async-signal-safe calls only. The release runs on glibc 2.31, which
        // has no closefrom: close_range where the kernel has it (5.9 on),
        // else one close per possible descriptor.
        void closeDescriptorsFrom3()
        {
#ifdef SYS_close_range
            if (::syscall (SYS_close_range, 3u, ~0u, 0u) == 0)
                return;
#endif
            struct rlimit limit = {};
            const rlim_t top =
                ::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;

            for (rlim_t fd = 3; fd < top; ++fd)
                ::close (static_cast<int> (fd));
        }

        // The path of a program, looked up here: after fork only
        // async-signal-safe calls are allowed, and the PATH search of execvp
        // is not one. A name with a slash is taken as it stands.
        std::string findProgram (const char* name)
        {
            if (std::strchr (name, '/') != nullptr)
                return ::access (name, X_OK) == 0 ? std::string (name) : std::string();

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

    const std::vector<const char*>& linkOpeners()
    {
        // The desktop's opener first, then the browsers the framework's own
        // opener falls back to, in its order.
        static const std::vector<const char*> names { "xdg-open",      "/etc/alternatives/x-www-browser",
                                                      "firefox",       "mozilla",
                                                      "google-chrome", "chromium-browser",
                                                      "opera",         "konqueror" };
        return names;
    }

    bool openLink (const juce::URL& link)
    {
        return openLink (link.toString (true));
    }

    bool openLink (const juce::String& link)
    {
        const std::string text = link.toStdString();

        if (text.empty())
            return false;

        std::string opener;
        const char* openerName = nullptr;

        for (const auto* name : linkOpeners())
        {
            opener = findProgram (name);

            if (! opener.empty())
            {
                openerName = name;
                break;
            }
        }

        if (opener.empty())
            return false;

        const auto* base = std::strrchr (openerName, '/');
        char* const argv[] = { const_cast<char*> (base != nullptr ? base + 1 : openerName),
                               const_cast<char*> (text.c_str()), nullptr };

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
                closeDescriptorsFrom3();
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
