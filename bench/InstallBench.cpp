// Installs the three shipped formats into an empty temporary HOME through the
// install engine, and unpacks the same three archives into the same folders
// with Info-ZIP's "unzip -o -q", several times each, then prints the medians
// side by side with the engine's idle and peak memory.
//
//   ot_bench_install [repetitions]     (default 7)
//
// Each engine run happens in a child process of its own (this executable with
// --engine), so that its peak RSS is that of one install and nothing else.
// The archives for unzip are written out by another child, for the same reason.

#include "EmbeddedResources.h"
#include "core/InstallEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    struct Format
    {
        const char* data;
        int size;
        juce::String bundleName;
        juce::String folderName;
        juce::String archiveName;
    };

    // The shipped formats, from the format table.
    const std::vector<Format> formats = []
    {
        std::vector<Format> all;
        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            const auto archive = ot::embedded::archive (i);
            const auto& row = ot::formats::rows[i];
            all.push_back ({ archive.data, archive.size, ot::formats::bundleName (i), row.defaultFolder,
                             juce::String (row.extension).substring (1) + ".zip" });
        }
        return all;
    }();

    long peakRssKb()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
    }

    // Runs a program to its end; its peak RSS is added to maxRssKb.
    int spawnAndWait (const std::vector<std::string>& args, long& maxRssKb)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        pid_t pid = 0;
        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;

        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);
        maxRssKb = std::max (maxRssKb, usage.ru_maxrss);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // The child: one install of all three formats, timed, with the memory
    // figures of this process before and after.
    int runEngineOnce (const juce::File& home)
    {
        const auto idle = peakRssKb();
        std::vector<ot::install::Step> steps;

        for (const auto& f : formats)
        {
            ot::install::Step step;
            step.folder = home.getChildFile (f.folderName);
            step.bundleName = f.bundleName;
            step.archiveData = f.data;
            step.archiveSize = (size_t) f.size;
            steps.push_back (step);
        }

        const auto start = now();
        const auto outcomes = ot::install::run (steps, ot::install::Mode::install);
        const auto seconds = now() - start;

        for (const auto& o : outcomes)
            if (o.failed())
                std::cerr << "install failed: " << o.getErrorMessage() << std::endl;

        std::printf ("%ld %ld %.6f %d\n", idle, peakRssKb(), seconds, ot::install::allSucceeded (outcomes) ? 1 : 0);
        return 0;
    }

    struct EngineRun
    {
        long idleKb = 0, peakKb = 0;
        double seconds = 0;
        bool ok = false;
    };

    EngineRun runEngineChild (const juce::File& home)
    {
        juce::ChildProcess child;
        EngineRun run;

        if (! child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                               "--engine", home.getFullPathName() },
                           juce::ChildProcess::wantStdOut))
            return run;

        const auto fields = juce::StringArray::fromTokens (child.readAllProcessOutput().trim(), " ", {});

        if (fields.size() == 4)
            run = { fields[0].getLargeIntValue(), fields[1].getLargeIntValue(), fields[2].getDoubleValue(), fields[3] == "1" };

        return run;
    }

    juce::int64 totalSize (const juce::File& dir)
    {
        juce::int64 total = 0;
        for (const auto& e : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFiles))
            total += e.getFileSize();
        return total;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--engine")
        return runEngineOnce (juce::File (argv[2]));

    if (argc == 3 && juce::String (argv[1]) == "--write-archives")
    {
        for (const auto& f : formats)
            juce::File (argv[2]).getChildFile (f.archiveName).replaceWithData (f.data, (size_t) f.size);
        return 0;
    }

    const auto repetitions = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 7;
    const auto root = juce::File::createTempFile ("ot-bench");
    const auto archives = root.getChildFile ("archives");
    const auto home = root.getChildFile ("home");
    archives.createDirectory();

    size_t largestArchive = 0;
    juce::int64 archiveBytes = 0;

    // Written by a child: pages of the archives that this process touched
    // would be shared with the engine's child and so could not leave its RSS.
    long ignored = 0;
    spawnAndWait ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                    "--write-archives", archives.getFullPathName().toStdString() },
                  ignored);

    for (const auto& f : formats)
    {
        largestArchive = std::max (largestArchive, (size_t) f.size);
        archiveBytes += f.size;
    }

    std::vector<double> engineTimes, unzipTimes;
    std::vector<long> idle, peak;
    long unzipPeakKb = 0;
    juce::int64 unpackedBytes = 0;
    bool allOk = true;

    for (int rep = 0; rep < repetitions; ++rep)
    {
        home.deleteRecursively();
        home.createDirectory();
        const auto run = runEngineChild (home);
        allOk = allOk && run.ok;
        engineTimes.push_back (run.seconds);
        idle.push_back (run.idleKb);
        peak.push_back (run.peakKb);
        unpackedBytes = totalSize (home);

        home.deleteRecursively();
        home.createDirectory();
        const auto start = now();

        for (const auto& f : formats)
            allOk = spawnAndWait ({ "unzip", "-o", "-q", archives.getChildFile (f.archiveName).getFullPathName().toStdString(),
                                    "-d", home.getChildFile (f.folderName).getFullPathName().toStdString() },
                                  unzipPeakKb)
                        == 0
                    && allOk;

        unzipTimes.push_back (now() - start);
    }

    root.deleteRecursively();

    const auto engine = median (engineTimes);
    const auto unzip = median (unzipTimes);
    const auto idleKb = *std::max_element (idle.begin(), idle.end());
    const auto peakKb = *std::max_element (peak.begin(), peak.end());
    const auto budgetKb = (long) (largestArchive / 1024) + 10 * 1024;

    std::printf ("Install of three formats, %d repetitions, medians (archives %.1f MB, unpacked %.1f MB)\n",
                 repetitions, (double) archiveBytes / 1e6, (double) unpackedBytes / 1e6);
    std::printf ("  %-28s %10s %10s %10s\n", "", "median s", "min s", "max s");
    std::printf ("  %-28s %10.3f %10.3f %10.3f\n", "InstallEngine (staged)", engine,
                 *std::min_element (engineTimes.begin(), engineTimes.end()), *std::max_element (engineTimes.begin(), engineTimes.end()));
    std::printf ("  %-28s %10.3f %10.3f %10.3f\n", "unzip -o -q (3 processes)", unzip,
                 *std::min_element (unzipTimes.begin(), unzipTimes.end()), *std::max_element (unzipTimes.begin(), unzipTimes.end()));
    std::printf ("  time ratio engine/unzip: %.2f (goal <= 1.00) %s\n", engine / unzip, engine <= unzip ? "ok" : "OVER");
    std::printf ("Memory of the engine process (ru_maxrss)\n");
    std::printf ("  idle %ld KB, peak %ld KB, growth %ld KB; budget one archive + 10 MB = %ld KB %s\n", idleKb, peakKb,
                 peakKb - idleKb, budgetKb, peakKb - idleKb <= budgetKb ? "ok" : "OVER");
    std::printf ("  unzip's own peak RSS: %ld KB\n", unzipPeakKb);

    if (! allOk)
        std::printf ("SOME RUNS FAILED\n");

    return allOk ? 0 : 1;
}
