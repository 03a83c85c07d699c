// Time from exec to the first painted frame, for the installer and for a
// minimal window app of the same JUCE build, measured the same way in one
// run: a fresh HOME per start, then the screen is read until the window's
// top row shows the installer's blue.
//
// Usage: ot_bench_startup <ot_installer> <ot_minimal_app> [repetitions] [other ot_installer ...]
// Other installers (builds around larger archives) are timed in the same
// rounds and shown against the first.
#include "XProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace xprobe;
    using Clock = std::chrono::steady_clock;

    // Milliseconds from exec until pixel (300, 2) of the named window is blue.
    double timeToFirstFrame (Display* d, const std::string& exe, const char* title, const char* argument = nullptr)
    {
        char home[] = "/tmp/ot-bench-home.XXXXXX";
        if (mkdtemp (home) == nullptr)
            return -1;

        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home, 1);
            execl (exe.c_str(), exe.c_str(), argument, (char*) nullptr);
            _exit (127);
        }

        double ms = -1;
        const auto root = DefaultRootWindow (d);

        while (Clock::now() - start < std::chrono::seconds (20))
        {
            if (const auto w = findWindow (d, root, title, pid); w != 0 && windowPixel (d, w, 300, 2) == 0x0094d8)
            {
                ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                break;
            }
            usleep (500);
        }

        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        std::system ((std::string ("rm -rf ") + home).c_str());
        return ms;
    }

} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <ot_installer> <ot_minimal_app> [repetitions] [other ot_installer ...]\n",
                      argv[0]);
        return 2;
    }

    const int repetitions = argc > 3 ? std::max (1, std::atoi (argv[3])) : 9;
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 2;
    }

    XSetErrorHandler (ignoreErrors);

    const std::vector<std::string> others (argv + std::min (argc, 4), argv + argc);
    std::vector<double> installer, minimal, blank;
    std::vector<std::vector<double>> other (others.size());
    for (int i = 0; i < repetitions; ++i)
    {
        // Interleaved, so all see the same machine load.
        minimal.push_back (timeToFirstFrame (d, argv[2], "ot_minimal", "--text"));
        blank.push_back (timeToFirstFrame (d, argv[2], "ot_minimal"));
        installer.push_back (timeToFirstFrame (d, argv[1], "ot_installer"));
        for (size_t k = 0; k < others.size(); ++k)
            other[k].push_back (timeToFirstFrame (d, others[k], "ot_installer"));
    }

    std::vector<const std::vector<double>*> all { &installer, &minimal, &blank };
    for (const auto& v : other)
        all.push_back (&v);

    for (const auto* v : all)
    {
        if (std::count (v->begin(), v->end(), -1.0) > 0)
        {
            std::fprintf (stderr, "a window never showed its first frame\n");
            return 1;
        }
    }

    const auto a = median (installer), b = median (minimal), c = median (blank);
    std::printf ("start-up to first painted frame, median of %d\n", repetitions);
    std::printf ("  %-34s %9s %9s\n", "program", "ms", "ratio");
    std::printf ("  %-34s %9.1f %9s\n", "ot_installer", a, "");
    std::printf ("  %-34s %9.1f %8.2fx  (goal: at most 1.00x)\n", "minimal JUCE app (Hello World!)", b, a / b);
    std::printf ("  %-34s %9.1f %8.2fx  (no text: no font scan)\n", "minimal JUCE window, no text", c, a / c);
    for (size_t k = 0; k < others.size(); ++k)
    {
        const auto m = median (other[k]);
        std::printf ("  %-34s %9.1f %8.2fx  against the first installer (goal: at most 1.05x)\n", others[k].c_str(), m,
                     m / a);
    }
    XCloseDisplay (d);
    return 0;
}
