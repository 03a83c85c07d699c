// Installs three archives into an empty temporary HOME through the install
// engine (fsyncs and all), and unpacks the same archives into the same
// folders with Info-ZIP's "unzip -o -q" followed by "sync" (so that both
// have the bytes on disk), several times each, then prints the medians side
// by side with the engine's idle and peak memory. Without a folder, two
// scales in one run: the archives the build packs, and synthetic archives of
// about 15 MB each (45 MB in all), made here for the bench only.
//
//   ot_bench_install [repetitions] [archive-folder [work-folder]]
//       (default 7 and the build's archive folder with the synthetic set;
//       a folder given is compared alone, installed into a folder below
//       work-folder when one is given)
//
// Each engine run happens in a child process of its own (this executable with
// --engine), so that its peak RSS is that of one install and nothing else. It
// maps each archive file read-only, as the installer's own archives are
// mapped pages of its executable.

#include "core/formats/Formats.h"
#include "core/install/InstallEngine.h"
#include "run/RunController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    struct Format
    {
        juce::String bundleName;
        juce::String folderName;
        juce::String archiveName;
    };

    // The formats, from the format table.
    const std::vector<Format> formats = []
    {
        std::vector<Format> all;
        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            const auto& row = ot::formats::rows[i];
            all.push_back ({ ot::formats::bundleName (i), row.defaultFolder,
                             juce::String (row.extension).substring (1) + ".zip" });
        }
        return all;
    }();

    // A field of /proc/self/status in KB, such as "VmRSS" or "VmHWM".
    long statusKb (const char* field)
    {
        const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith (juce::String (field) + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return 0;
    }

    // getrusage's peak keeps the pages the process had before its exec (a
    // fork of this bench), so the child resets its own peak and reads it
    // from /proc instead.
    void resetPeakRss()
    {
        const auto fd = ::open ("/proc/self/clear_refs", O_WRONLY);

        if (fd >= 0)
        {
            (void) ::write (fd, "5", 1);
            ::close (fd);
        }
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
    // figures of this process before and after. The archive files are
    // mapped, and the engine gives back the pages it has read as it goes.
    int runEngineOnce (const juce::File& home, const juce::File& archives)
    {
        resetPeakRss();
        const auto idle = statusKb ("VmRSS");
        std::vector<std::unique_ptr<juce::MemoryMappedFile>> mapped;
        std::vector<ot::install::Step> steps;

        for (const auto& f : formats)
        {
            mapped.push_back (std::make_unique<juce::MemoryMappedFile> (archives.getChildFile (f.archiveName),
                                                                        juce::MemoryMappedFile::readOnly));
            ot::install::Step step;
            step.folder = home.getChildFile (f.folderName);
            step.bundleName = f.bundleName;
            step.archiveData = mapped.back()->getData();
            step.archiveSize = mapped.back()->getSize();
            steps.push_back (step);
        }

        const auto start = now();
        ot::run::RunController controller;
        const auto outcomes = controller.run (steps, ot::install::Mode::install);
        const auto seconds = now() - start;

        for (const auto& o : outcomes)
            if (o.failed())
                std::cerr << "install failed: " << o.getErrorMessage() << std::endl;

        std::printf ("%ld %ld %.6f %d\n", idle, statusKb ("VmHWM"), seconds,
                     ot::install::allSucceeded (outcomes) ? 1 : 0);
        return 0;
    }

    struct EngineRun
    {
        long idleKb = 0, peakKb = 0;
        double seconds = 0;
        bool ok = false;
    };

    EngineRun runEngineChild (const juce::File& home, const juce::File& archives)
    {
        juce::ChildProcess child;
        EngineRun run;

        if (! child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                   .getFullPathName(),
                                               "--engine", home.getFullPathName(), archives.getFullPathName() },
                           juce::ChildProcess::wantStdOut))
            return run;

        const auto fields = juce::StringArray::fromTokens (child.readAllProcessOutput().trim(), " ", {});

        if (fields.size() == 4)
            run = { fields[0].getLargeIntValue(), fields[1].getLargeIntValue(), fields[2].getDoubleValue(),
                    fields[3] == "1" };

        return run;
    }

    juce::int64 totalSize (const juce::File& dir, const juce::String& pattern = "*")
    {
        juce::int64 total = 0;
        for (const auto& e : juce::RangedDirectoryIterator (dir, true, pattern, juce::File::findFiles))
            total += e.getFileSize();
        return total;
    }

    //==============================================================================
    // A plug-in library's worth of bytes: about two parts that deflate does
    // not shrink (machine code, tables) to one part that it does (symbols,
    // text), so that the archive comes out near its target size.
    void writeLibrary (const juce::File& file, size_t bytes, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock block (bytes);
        auto* p = static_cast<juce::uint8*> (block.getData());
        constexpr size_t chunk = 3 << 12;

        for (size_t at = 0; at < bytes; ++at)
        {
            const auto inChunk = at % chunk;
            p[at] = inChunk < chunk * 2 / 3
                        ? (juce::uint8) random.nextInt (256)
                        : (juce::uint8) ((size_t) "_ZN6pellum3dsp7Process"[(at / 7) % 22] + (at / chunk) % 3);
        }

        file.getParentDirectory().createDirectory();
        file.replaceWithData (block.getData(), block.getSize());
    }

    // The three bundles at the real archives' scale, zipped like the shipped
    // ones (one bundle, folders stored, files deflated).
    bool makeRealScaleArchives (const juce::File& into, size_t libraryBytes)
    {
        const auto source = into.getChildFile ("source");
        into.createDirectory();

        const auto vst3 = source.getChildFile (formats[0].bundleName);
        vst3.getChildFile ("Contents/Resources/moduleinfo.json").create();
        vst3.getChildFile ("Contents/Resources/moduleinfo.json").replaceWithText ("{ \"Name\": \"Pellum\" }\n");
        writeLibrary (vst3.getChildFile ("Contents/x86_64-linux/Pellum.so"), libraryBytes, 1);

        writeLibrary (source.getChildFile (formats[1].bundleName), libraryBytes, 2);

        const auto lv2 = source.getChildFile (formats[2].bundleName);
        for (const auto* ttl : { "dsp.ttl", "manifest.ttl", "ui.ttl" })
        {
            lv2.getChildFile (ttl).create();
            lv2.getChildFile (ttl).replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
        }
        writeLibrary (lv2.getChildFile ("libPellum.so"), libraryBytes, 3);

        for (const auto& f : formats)
        {
            juce::ChildProcess zip;
            const auto command = "cd " + source.getFullPathName().quoted ('\'') + " && zip -q -r -X "
                                 + into.getChildFile (f.archiveName).getFullPathName().quoted ('\'') + " "
                                 + f.bundleName.quoted ('\'');

            if (! zip.start (juce::StringArray { "sh", "-c", command }) || ! zip.waitForProcessToFinish (120000)
                || zip.getExitCode() != 0)
                return false;
        }

        source.deleteRecursively();
        return true;
    }

    //==============================================================================
    // Engine and unzip, repetitions times each, on the archives in one folder;
    // prints one block of figures. False when any run failed.
    bool compare (const juce::String& title, const juce::File& archives, const juce::File& home, int repetitions)
    {
        juce::int64 archiveBytes = 0;

        for (const auto& f : formats)
            archiveBytes += archives.getChildFile (f.archiveName).getSize();

        std::vector<double> engineTimes, unzipTimes;
        std::vector<long> idle, peak;
        long unzipPeakKb = 0; // not shown: a spawned child's peak starts from this process's
        juce::int64 unpackedBytes = 0;
        bool allOk = true;

        for (int rep = 0; rep < repetitions; ++rep)
        {
            home.deleteRecursively();
            home.createDirectory();
            const auto run = runEngineChild (home, archives);
            allOk = allOk && run.ok;
            engineTimes.push_back (run.seconds);
            idle.push_back (run.idleKb);
            peak.push_back (run.peakKb);
            unpackedBytes = totalSize (home);

            home.deleteRecursively();
            home.createDirectory();
            const auto start = now();

            for (const auto& f : formats)
                allOk = spawnAndWait ({ "unzip", "-o", "-q",
                                        archives.getChildFile (f.archiveName).getFullPathName().toStdString(), "-d",
                                        home.getChildFile (f.folderName).getFullPathName().toStdString() },
                                      unzipPeakKb)
                            == 0
                        && allOk;

            allOk = spawnAndWait ({ "sync" }, unzipPeakKb) == 0 && allOk;

            unzipTimes.push_back (now() - start);
        }

        home.deleteRecursively();

        const auto engine = median (engineTimes);
        const auto unzip = median (unzipTimes);
        const auto idleKb = *std::max_element (idle.begin(), idle.end());
        const auto peakKb = *std::max_element (peak.begin(), peak.end());
        constexpr long budgetKb = 64 * 1024;

        std::printf ("%s: install of three formats, %d repetitions, medians (archives %.1f MB, unpacked %.1f MB)\n",
                     title.toRawUTF8(), repetitions, (double) archiveBytes / 1e6, (double) unpackedBytes / 1e6);
        std::printf ("  %-28s %10s %10s %10s\n", "", "median s", "min s", "max s");
        std::printf ("  %-28s %10.3f %10.3f %10.3f\n", "InstallEngine (with fsyncs)", engine,
                     *std::min_element (engineTimes.begin(), engineTimes.end()),
                     *std::max_element (engineTimes.begin(), engineTimes.end()));
        std::printf ("  %-28s %10.3f %10.3f %10.3f\n", "unzip -o -q (3) + sync", unzip,
                     *std::min_element (unzipTimes.begin(), unzipTimes.end()),
                     *std::max_element (unzipTimes.begin(), unzipTimes.end()));
        std::printf ("  time ratio engine/(unzip+sync): %.2f (goal <= 0.60) %s\n", engine / unzip,
                     engine <= 0.6 * unzip ? "ok" : "OVER");
        std::printf ("  engine process memory (VmRSS, VmHWM): idle %ld KB, peak %ld KB, growth %ld KB; "
                     "budget idle + 64 MB = %ld KB %s\n",
                     idleKb, peakKb, peakKb - idleKb, budgetKb, peakKb - idleKb <= budgetKb ? "ok" : "OVER");

        if (! allOk)
            std::printf ("  SOME RUNS FAILED\n");

        return allOk;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--engine")
        return runEngineOnce (juce::File (argv[2]), juce::File (argv[3]));

    const auto repetitions = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 7;
    const juce::File shipped (argc > 2 ? juce::String (argv[2]) : juce::String (OT_BENCH_ARCHIVE_DIR));

    for (const auto& f : formats)
    {
        if (! shipped.getChildFile (f.archiveName).existsAsFile())
        {
            std::fprintf (stderr, "no %s in %s\n", f.archiveName.toRawUTF8(), shipped.getFullPathName().toRawUTF8());
            return 2;
        }
    }

    // A third argument names the folder to install into (a mounted image).
    const auto root =
        argc > 3 ? juce::File (argv[3]).getChildFile ("ot-bench") : juce::File::createTempFile ("ot-bench");
    const auto real = root.getChildFile ("real-scale");
    const auto home = root.getChildFile ("home");

    if (argc > 2)
    {
        const auto ok = compare ("Archives in " + shipped.getFullPathName(), shipped, home, repetitions);
        root.deleteRecursively();
        return ok ? 0 : 1;
    }

    // About 15 MB an archive, as the shipped product's.
    if (! makeRealScaleArchives (real, 22u << 20))
    {
        std::fprintf (stderr, "could not make the real-scale archives (is zip installed?)\n");
        root.deleteRecursively();
        return 2;
    }

    auto ok = compare ("Archives of this build", shipped, home, repetitions);
    ok = compare ("Real-scale synthetic archives", real, home, repetitions) && ok;

    root.deleteRecursively();
    return ok ? 0 : 1;
}
