// Resolves the settings folders from hostile settings files, each in a child
// process of its own with a fresh temporary HOME, and prints the time the
// resolution took and the child's peak resident size above that of an empty
// run. The files are the worst of each kind within the 16 MiB limit.
//
//   ot_bench_settings [part of a case name]

#include "core/settings/SharedSettings.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // One row of the table. The home path is passed in as well because most cases write paths
    // below it into the file.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& file, const juce::File& home)> make;
    };

    juce::String repeated (const char* text, int count)
    {
        return juce::String::repeatedString (text, count);
    }

    // The text goes out as UTF-8 without a byte order mark, and the null line ending leaves its
    // line breaks as they are, so an ASCII text takes one byte per character. The size sums in the
    // cases rely on that.
    void write (const juce::File& file, const juce::String& text)
    {
        file.replaceWithText (text, false, false, nullptr);
    }

    // Starts with a space, so that it can follow either an element name or the closing quote of
    // another attribute.
    juce::String attributes (const juce::File& home)
    {
        const auto h = home.getFullPathName();
        return " VST3_Path=\"" + h + "/v\" CLAP_Path=\"" + h + "/c\" LV2_Path=\"" + h + "/l\"";
    }

    // The numbered names keep the attributes distinct, as XML forbids repeats. The three paths
    // come on top of count: 4093 gives 4,096 attributes.
    juce::String manyAttributes (const juce::File& home, int count)
    {
        juce::MemoryOutputStream out;
        out << "<r" << attributes (home);
        for (int i = 0; i < count; ++i)
            out << " a" << i << "=\"x\"";
        out << "/>";
        return out.toString();
    }

    // The name is both the printed label and what the command-line filter searches. Sizes stay
    // below 16,777,216 bytes: 3,000,000 references of 5 bytes are 15,000,000. The last two cases
    // are no regular files: opening a FIFO for reading normally blocks until a writer comes, and
    // /dev/zero has no end.
    const Case cases[] = {
        { "nothing at the name", [] (const juce::File&, const juce::File&) {} },
        { "plain file", [] (const juce::File& f, const juce::File& h) { write (f, "<r" + attributes (h) + "/>"); } },
        { "16 MiB note",
          [] (const juce::File& f, const juce::File& h)
          {
              // The markup around the note is 9 characters and the attributes cancel out, so the
              // file ends 191 bytes below 16 MiB.
              write (f, "<r n=\"" + repeated ("n", 16 * 1024 * 1024 - 200 - attributes (h).length()) + "\""
                            + attributes (h) + "/>");
          } },
        { "16 refs in a 16 MiB value",
          [] (const juce::File& f, const juce::File& h)
          {
              // 80 bytes of references, 9 of markup and the 300 held back leave 211 for the
              // attributes, enough for a home path of up to 55 characters.
              write (f, "<r n=\"" + repeated ("&amp;", 16) + repeated ("n", 16 * 1024 * 1024 - 300) + "\""
                            + attributes (h) + "/>");
          } },
        { "3 M refs in a value", [] (const juce::File& f, const juce::File& h)
          { write (f, "<r n=\"" + repeated ("&amp;", 3000000) + "\"" + attributes (h) + "/>"); } },
        { "6,600 refs in a 39 KiB value", [] (const juce::File& f, const juce::File& h)
          { write (f, "<r n=\"" + repeated ("&#233;", 6600) + "\"" + attributes (h) + "/>"); } },
        { "4,096 attributes", [] (const juce::File& f, const juce::File& h) { write (f, manyAttributes (h, 4093)); } },
        { "200,000 attributes",
          [] (const juce::File& f, const juce::File& h) { write (f, manyAttributes (h, 200000)); } },
        { "30,000 <a x=\"/>\">", [] (const juce::File& f, const juce::File& h)
          { write (f, "<r" + attributes (h) + ">" + repeated ("<a x=\"/>\">", 30000)); } },
        { "64 levels, 250,000 times",
          [] (const juce::File& f, const juce::File& h)
          {
              // The 63 nested elements sit inside the root, which makes 64 levels. 250000 / 63 is
              // 3968 rounds, or 249,984 elements in about 1.75 MB.
              write (f, "<r" + attributes (h) + ">"
                            + repeated ((repeated ("<a>", 63) + repeated ("</a>", 63)).toRawUTF8(), 250000 / 63)
                            + "</r>");
          } },
        { "\"/x\" + 1 M \"/.\"", [] (const juce::File& f, const juce::File& h)
          { write (f, "<r VST3_Path=\"" + h.getFullPathName() + "/x" + repeated ("/.", 1000000) + "\"/>"); } },
        { "1,024 steps, made",
          [] (const juce::File& f, const juce::File& h)
          {
              const auto base = h.getFullPathName();
              // One slash per step: a home of /tmp/x has 2, so 1022 more steps bring the path to
              // 1024.
              const auto have = base.retainCharacters ("/").length();
              write (f, "<r VST3_Path=\"" + base + repeated ("/s", 1024 - have) + "\"/>");
          } },
        { "1 MB of 254-byte steps",
          [] (const juce::File& f, const juce::File& h)
          {
              // Each step is 255 bytes with its slash, so 4100 of them make 1,045,500 bytes.
              write (f, "<r VST3_Path=\"" + h.getFullPathName()
                            + repeated (("/" + repeated ("c", 254)).toRawUTF8(), 4100) + "\"/>");
          } },
        { "FIFO", [] (const juce::File& f, const juce::File&) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); } },
        { "link to /dev/zero", [] (const juce::File& f, const juce::File&)
          { (void) ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()); } },
    };

    // A high-water mark in KB on Linux that does not fall again, so only the difference of two
    // readings in one process tells what the work between them added.
    long peakKb()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    bool inChild (const std::function<void()>& work)
    {
        const auto pid = ::fork();

        if (pid == 0)
        {
            work();
            // _exit does not flush stdio, so without this the child's result line would be lost
            // whenever stdout is a pipe or a file.
            std::fflush (stdout);
            ::_exit (0);
        }

        int status = 0;
        ::waitpid (pid, &status, 0);
        // A child killed by a signal counts as failed too, so a crash in one case does not end the
        // bench.
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // One child makes the file, a fresh one resolves it, so that the peak is
    // the resolution's own.
    void runCase (const Case& c)
    {
        const auto home = juce::File::createTempFile ("bench-home");
        // createTempFile only picks a name; this call creates the home folder along with the
        // folders below it.
        home.getChildFile ("Music/Orvane Tessik").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Asked for only after HOME is set. Both children inherit the variable and this value
        // through fork.
        const auto folder = ot::settings::settingsFolder();

        const auto ok =
            inChild ([&] { c.make (ot::settings::settingsFile (folder), home); })
            && inChild (
                [&]
                {
                    // Read before the default folders are built, so the memory figure includes
                    // them, while the clock starts after them and times resolve alone.
                    const auto before = peakKb();
                    auto folders = ot::formats::defaultFolders (ot::paths::homeFolder());
                    const auto start = std::chrono::steady_clock::now();
                    ot::settings::resolve (folder, folders);
                    const auto ms =
                        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
                    std::printf ("%-32s %9.1f ms %9.1f MB\n", c.name, ms, (double) (peakKb() - before) / 1024.0);
                });

        if (! ok)
            std::printf ("%-32s failed\n", c.name);

        // Without following links, so the link to /dev/zero is itself removed.
        home.deleteRecursively (false);
    }
} // namespace

int main (int argc, char** argv)
{
    std::printf ("%-32s %12s %12s\n", "settings file", "resolve", "peak above");
    // Needed before the first fork: a header still in the buffer would be copied into each child
    // and printed again by its flush.
    std::fflush (stdout);

    // The filter is a case-sensitive substring: "refs" runs three cases, and no argument runs them
    // all.
    for (const auto& c : cases)
        if (argc < 2 || juce::String (c.name).contains (argv[1]))
            runCase (c);

    return 0;
}
