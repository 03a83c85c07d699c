// What leftovers of interrupted installs cost the user: time from exec to the
// first painted frame, and from a click on INSTALL to the result card, with
// the three bundles installed, once with no leftovers and once with many
// full-size ones (copies of the installed VST3 bundle, named as staging
// folders) in the VST3 folder. Both cases interleaved in one run, a fresh HOME
// each; the click comes right after the first frame, while the leftovers are
// still being deleted.
//
// Usage: ot_bench_leftovers <ot_installer> <ot_install_tool> [leftovers] [repetitions]
#include "XProbe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace xprobe;
    using Clock = std::chrono::steady_clock;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    bool run (const std::string& command)
    {
        return std::system (command.c_str()) == 0;
    }

    // The result card's disc, green or amber, at one of a few points clear
    // of the mark drawn on it.
    bool cardShows (Display* d, Window w)
    {
        for (const auto [x, y] : { std::pair { 310, 285 }, std::pair { 326, 300 }, std::pair { 310, 316 } })
        {
            const auto pixel = windowPixel (d, w, x, y);

            if (pixel < 0)
                continue;

            const int r = (int) (pixel >> 16) & 0xff, g = (int) (pixel >> 8) & 0xff, b = (int) pixel & 0xff;

            if ((g - r > 25 && g - b > 25) || (r - g > 15 && g - b > 25))
                return true;
        }

        return false;
    }

    struct Times
    {
        double firstFrame = -1, clickToCard = -1;
    };

    Times measure (Display* d, const std::string& exe, const std::string& home)
    {
        Times times;
        ::sync();
        const auto start = Clock::now();
        const pid_t pid = fork();

        if (pid == 0)
        {
            setenv ("HOME", home.c_str(), 1);
            execl (exe.c_str(), exe.c_str(), (char*) nullptr);
            _exit (127);
        }

        const auto root = DefaultRootWindow (d);
        Window w = 0;

        while (msSince (start) < 60000 && times.firstFrame < 0)
        {
            w = findWindow (d, root, "ot_installer", pid);

            if (w != 0 && windowPixel (d, w, 300, 2) == 0x0094d8)
                times.firstFrame = msSince (start);
            else
                usleep (500);
        }

        Window child;
        int x = 0, y = 0;

        // INSTALL's hit area at 600 by 600 pixels is (516, 441) to (576, 501).
        if (times.firstFrame >= 0 && XTranslateCoordinates (d, w, root, 546, 471, &x, &y, &child))
        {
            usleep (200000);
            const auto click = Clock::now();

            if (run ("xdotool mousemove " + std::to_string (x) + " " + std::to_string (y) + " click 1"))
            {
                while (msSince (click) < 60000 && ! cardShows (d, w))
                    usleep (500);

                if (cardShows (d, w))
                    times.clickToCard = msSince (click);
            }
        }

        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        return times;
    }

} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <ot_installer> <ot_install_tool> [leftovers] [repetitions]\n", argv[0]);
        return 2;
    }

    const std::string installer = argv[1], tool = argv[2];
    const int leftovers = argc > 3 ? std::max (1, std::atoi (argv[3])) : 1000;
    const int repetitions = argc > 4 ? std::max (1, std::atoi (argv[4])) : 3;
    Display* d = XOpenDisplay (nullptr);

    if (d == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 2;
    }

    XSetErrorHandler (ignoreErrors);

    char scratchName[] = "/tmp/ot-bench-leftovers.XXXXXX";

    if (mkdtemp (scratchName) == nullptr)
        return 1;

    const std::string scratch = scratchName, installed = scratch + "/installed";

    if (! run ("'" + tool + "' engine install " + installed + "/.vst3 " + installed + "/.clap " + installed
               + "/.lv2 >/dev/null"))
    {
        std::fprintf (stderr, "cannot install the reference bundles\n");
        return 1;
    }

    std::printf ("one leftover: the installed VST3 bundle, ");
    std::fflush (stdout);
    run ("du -sh --apparent-size " + installed + "/.vst3/Pellum.vst3 | cut -f1");

    std::vector<double> frame[2], card[2];

    for (int i = 0; i < repetitions; ++i)
    {
        for (int withLeftovers = 0; withLeftovers < 2; ++withLeftovers)
        {
            const auto home = scratch + "/home";
            run ("rm -rf " + home + " && cp -a " + installed + " " + home);

            if (withLeftovers != 0
                && ! run (
                    "cd " + home + "/.vst3 && for i in $(seq 100001 " + std::to_string (100000 + leftovers)
                    + "); do mkdir .Pellum.vst3.staging-$i && cp -a Pellum.vst3 .Pellum.vst3.staging-$i/new; done"))
                return 1;

            const auto times = measure (d, installer, home);

            if (times.firstFrame < 0 || times.clickToCard < 0)
            {
                std::fprintf (stderr, "no first frame or no card (%s leftovers)\n", withLeftovers ? "with" : "no");
                return 1;
            }

            frame[withLeftovers].push_back (times.firstFrame);
            card[withLeftovers].push_back (times.clickToCard);
        }
    }

    run ("rm -rf " + scratch);

    const auto f0 = median (frame[0]), f1 = median (frame[1]), c0 = median (card[0]), c1 = median (card[1]);
    std::printf ("median of %d, %d leftovers in the VST3 folder\n", repetitions, leftovers);
    std::printf ("  %-26s %12s %14s %9s\n", "", "no leftovers", "with leftovers", "ratio");
    std::printf ("  %-26s %9.1f ms %11.1f ms %8.2fx  (goal: at most 1.50x)\n", "start-up to first frame", f0, f1,
                 f1 / f0);
    std::printf ("  %-26s %9.1f ms %11.1f ms %8.2fx  (goal: at most 1.50x)\n", "click to card (3 formats)", c0, c1,
                 c1 / c0);
    XCloseDisplay (d);
    return 0;
}
