// Every cause a failed step can have, produced by a real failing step (a
// read-only mount, a full disk image, a file in the way, chattr, a held lock,
// a damaged archive, another user), told in the words a user reads. The
// expected words are written here, from what the user must be told.
#include "EngineTestSupport.h"
#include "core/install/Reasons.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>

using namespace enginetest;
namespace Engine = ot::install;
using Mode = ot::install::Mode;

namespace
{
    // Each test breaks something inside the temporary home, runs one engine step there through
    // tell or tellAsNobody, and compares the two texts that come back. A step that succeeds is
    // itself a test failure, so every fault must be in place before the step runs.
    class Reasons : public TempHome
    {
    protected:
        void TearDown() override
        {
            // Flags go before the base class has its turn: an immutable or append-only file cannot
            // be deleted even by root, and a test that stopped early may have left one set. The
            // exit code is ignored, as chattr also fails where the user or the file system does
            // not allow flags.
            shell ("chattr -R -i -a " + quoted (home) + " 2>/dev/null");
            TempHome::TearDown();
        }

        // The step's reason as the hint line shows it, and its stderr line.
        struct Told
        {
            // For the same failure, reason shortens the home to "~", while line keeps the full
            // path and adds the errno name and the call, as in "(ENOTDIR at mkdir)".
            juce::String reason, line;
        };

        Told tell (const Engine::Step& s, Mode mode, const juce::String& format,
                   const Engine::EntryObserver& observer = {}) const
        {
            // runStep fills this through the pointer; its Result carries just the message.
            // StepFailure joins both with the format, folder and bundle name, which is all the two
            // text functions are given besides the mode.
            Engine::Cause cause;
            const auto outcome = Engine::runStep (s, mode, observer, &cause);
            EXPECT_TRUE (outcome.failed()) << format;
            const Engine::StepFailure failure { format, s.folder, s.bundleName, cause, outcome.getErrorMessage() };
            // The temporary home is passed as the user's home, which is why the expected reasons
            // can say "~/.clap". technicalLine is not given it.
            return { Engine::reasonFor (failure, mode, home.getFullPathName()),
                     Engine::technicalLine ("ot_installer", failure, mode) };
        }

        // The same, in a child process running as user 65534.
        Told tellAsNobody (const Engine::Step& s, Mode mode, const juce::String& format) const
        {
            // The user is changed in a child because giving up root cannot be undone, and the
            // tests after this one still need it. The child's strings are out of the parent's
            // reach, so they come back through this pipe.
            int pipeEnds[2];
            EXPECT_EQ (::pipe (pipeEnds), 0);
            const auto child = ::fork();

            if (child == 0)
            {
                ::close (pipeEnds[0]);
                // The order matters: groups first, then the group id, the user id last, since a
                // process that has given up root may no longer change its groups. Setting the
                // real, effective and saved ids together leaves no way back. A refused call
                // becomes a reason text that matches no expectation.
                const auto told = ::setgroups (0, nullptr) == 0 && ::setresgid (65534, 65534, 65534) == 0
                                          && ::setresuid (65534, 65534, 65534) == 0
                                      ? tell (s, mode, format)
                                      : Told { "could not become nobody", {} };
                // The reason is the text up to the first newline and the stderr line is the rest,
                // so a reason must not contain a newline. Expectations that fail inside the child
                // are counted in its own copy of the test state; the parent judges by this text.
                const auto text = (told.reason + "\n" + told.line).toStdString();
                (void) ! ::write (pipeEnds[1], text.data(), text.size());
                ::_exit (0);
            }

            ::close (pipeEnds[1]);
            std::string text;
            char buffer[4096];

            // A read may return just a part, so pieces are joined until it gives 0, which comes
            // once no write end is open. That is why the parent closed its own end first. Reading
            // before waitpid also keeps the child from blocking on a full pipe.
            for (ssize_t n; (n = ::read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) n);

            ::close (pipeEnds[0]);
            int status = 0;
            ::waitpid (child, &status, 0);
            const auto s2 = juce::String (text);
            // With no newline in the text, the reason is the whole of it and the line is empty; a
            // child that died before writing gives two empty strings, which fail the caller's
            // comparison.
            return { s2.upToFirstOccurrenceOf ("\n", false, false), s2.fromFirstOccurrenceOf ("\n", false, false) };
        }

        // May be called again for a bundle that is already there: the folders are kept and old.so
        // is rewritten. The lock test relies on this in its second round.
        juce::File makeOldBundle (const juce::File& folder, const juce::String& bundleName) const
        {
            const auto bundle = folder.getChildFile (bundleName);
            EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").createDirectory().wasOk());
            EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/old.so").replaceWithText ("old library"));
            return bundle;
        }

        juce::String path (const juce::String& relative) const
        {
            return home.getChildFile (relative).getFullPathName();
        }
    };
} // namespace

//==============================================================================
// A file where the folder, or a parent of it, should be.
TEST_F (Reasons, AFileInTheWay)
{
    ASSERT_TRUE (home.getChildFile (".clap").replaceWithText ("a file"));
    const auto told = tell (step (home.getChildFile (".clap"), 1), Mode::install, "CLAP");
    EXPECT_EQ (told.reason, "CLAP not installed: ~/.clap is a file, not a folder");
    EXPECT_EQ (told.line,
               "ot_installer: CLAP not installed: " + path (".clap") + " is a file, not a folder (ENOTDIR at mkdir)");

    ASSERT_TRUE (home.getChildFile ("plug-ins").replaceWithText ("a file"));
    // The blocking file is the parent here, and the reason must name that parent, not the .lv2
    // folder asked for.
    EXPECT_EQ (tell (step (home.getChildFile ("plug-ins/.lv2"), 2), Mode::install, "LV2").reason,
               "LV2 not installed: ~/plug-ins is a file, not a folder");
}

// Any other system error: its own text and the path.
TEST_F (Reasons, AnyOtherSystemErrorSaysItsTextAndPath)
{
    // 300 characters are more than the 255 bytes Linux file systems commonly allow for one name,
    // so the first stat of the folder already fails.
    const auto name = juce::String::repeatedString ("n", 300);
    const auto told = tell (step (home.getChildFile (name), 0), Mode::install, "VST3");
    EXPECT_EQ (told.reason, "VST3 not installed: ~/" + name + ": file name too long");
    EXPECT_TRUE (told.line.endsWith ("(ENAMETOOLONG at stat)")) << told.line;
}

// The archive inside the program is damaged: a wrong checksum, a cut-off
// archive.
TEST_F (Reasons, ADamagedArchive)
{
    const auto badCrc = makeZip ({ { "Pellum.vst3/", {}, ZipItem::Kind::folder },
                                   { "Pellum.vst3/a.txt", "some text", ZipItem::Kind::file, 0x1234u } });
    const auto shipped = payload (0);
    // A zip's directory of entries is at its end, so the first half has none and cannot even be
    // listed. The archive with the bad checksum can be listed and fails on its content; both must
    // give the same words.
    const juce::MemoryBlock cut (shipped.data, (size_t) shipped.size / 2);

    for (const auto* archive : { &badCrc, &cut })
    {
        const auto told = tell (step (home.getChildFile (".vst3"), "Pellum.vst3", *archive), Mode::install, "VST3");
        EXPECT_EQ (told.reason, "VST3 not installed: the installer file is damaged; download it again");
        EXPECT_TRUE (told.line.startsWith ("ot_installer: VST3 not installed: the installer file is damaged"))
            << told.line;
    }
}

// Another instance holds the folder until the step's deadline.
TEST_F (Reasons, TheLockWaitRunsOut)
{
    const auto folder = makeFolder (".vst3");
    // A flock belongs to the open file description, so a second open of the folder conflicts with
    // this one even within the same process. That lets the test play the other instance without
    // starting one.
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    for (const auto mode : { Mode::install, Mode::uninstall })
    {
        auto s = step (folder, 0);
        // The deadline is a point in time, not a duration, so it is set anew for each mode; 200 ms
        // keeps the wait short.
        s.lockDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
        makeOldBundle (folder, "Pellum.vst3");
        const auto told = tell (s, mode, "VST3");
        EXPECT_EQ (told.reason, mode == Mode::install
                                    ? "VST3 not installed: another installer is working in ~/.vst3; try again"
                                    : "VST3 not uninstalled: another installer is working in ~/.vst3; try again");
        // Both names have the same number on Linux, so either may be printed for it.
        EXPECT_TRUE (told.line.endsWith ("(EWOULDBLOCK at flock)") || told.line.endsWith ("(EAGAIN at flock)"))
            << told.line;
    }

    ::close (fd);
}

// The run is stopped (the window closed) between two archive entries.
TEST_F (Reasons, ACancelledStep)
{
    // The observer refuses at its first call, which is enough to end the step as cancelled.
    const auto told = tell (step (home.getChildFile (".lv2"), 2), Mode::install, "LV2",
                            [] (juce::int64, juce::int64) { return false; });
    EXPECT_EQ (told.reason, "LV2 not installed: cancelled, the window was closed");
}

// A file of the old bundle is immutable or append-only: both modes.
TEST_F (Reasons, AnUnremovableFileInTheOldBundle)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chattr needs root";

    const auto folder = makeFolder (".vst3");
    const auto bundle = makeOldBundle (folder, "Pellum.vst3");
    int checked = 0;

    for (const auto* flag : { "+i", "+a" })
    {
        // Clears what the round before set, so that "+a" is tested alone and not on top of "+i".
        // In the first round there is nothing to clear.
        shell ("chattr -i -a " + quoted (bundle.getChildFile ("Contents/x86_64-linux/old.so")) + " 2>/dev/null");

        if (shell (juce::String ("chattr ") + flag + " " + quoted (bundle.getChildFile ("Contents/x86_64-linux/old.so"))
                   + " 2>/dev/null")
            != 0)
            continue;

        EXPECT_EQ (tell (step (folder, 0), Mode::install, "VST3").reason,
                   "VST3 not installed: ~/.vst3/Pellum.vst3 has immutable or append-only files");
        // Works on the same bundle as the install above: that step failed, so the flagged file is
        // still there to stop the uninstall.
        EXPECT_EQ (tell (step (folder, 0), Mode::uninstall, "VST3").reason,
                   "VST3 not uninstalled: ~/.vst3/Pellum.vst3 has immutable or append-only files");
        ++checked;
    }

    if (checked == 0)
        GTEST_SKIP() << "this file system has no immutable or append-only flag";
    // Reached with 1 or 2 flags tested. A file system that takes just one of them fails here,
    // whereas one that takes neither was skipped above.
    EXPECT_EQ (checked, 2);
}

// Mounts: a read-only file system, and a full disk image.
TEST_F (Reasons, AReadOnlyFileSystemAndAFullDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    const auto disk = home.getChildFile ("disk");
    if (const auto why = mountSmallDisk (disk, 1 << 20); why.isNotEmpty())
        GTEST_SKIP() << why;

    {
        ScopedMount mounted (disk);
        // The bundle has to be written before the remount, after which nothing can be created
        // here.
        makeOldBundle (disk.getChildFile (".lv2"), "Pellum.lv2");
        ASSERT_EQ (shell ("mount -o remount,ro " + quoted (disk)), 0);

        for (const auto mode : { Mode::install, Mode::uninstall })
        {
            const auto told = tell (step (disk.getChildFile (".lv2"), 2), mode, "LV2");
            EXPECT_EQ (told.reason, juce::String (mode == Mode::install ? "LV2 not installed" : "LV2 not uninstalled")
                                        + ": ~/disk/.lv2 is on a read-only file system");
            EXPECT_TRUE (told.line.contains ("(EROFS at ")) << told.line;
        }

        // A folder to create on it.
        EXPECT_EQ (tell (step (disk.getChildFile ("new/.clap"), 1), Mode::install, "CLAP").reason,
                   "CLAP not installed: ~/disk/new/.clap is on a read-only file system");
    }

    // A loop-mounted ext4 image, filled up first.
    if (shell ("command -v mkfs.ext4 >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.ext4 is not installed";

    const auto image = home.getChildFile ("disk.img");
    // truncate makes a sparse 8 MB file, -F lets mkfs format a plain file without asking, and -m 0
    // holds no blocks back for root.
    ASSERT_EQ (shell ("truncate -s 8M " + quoted (image) + " && mkfs.ext4 -q -F -m 0 " + quoted (image)), 0);
    if (shell ("mount -o loop " + quoted (image) + " " + quoted (disk)) != 0)
        GTEST_SKIP() << "loop devices are not available here";

    ScopedMount mounted (disk);
    makeOldBundle (disk.getChildFile (".vst3"), "Pellum.vst3");
    // dd writes until the disk has no room left, so its failure is the aim and its exit code is
    // not checked. The old bundle comes first because it would no longer fit afterwards.
    shell ("dd if=/dev/zero of=" + quoted (disk.getChildFile ("filler")) + " bs=64k 2>/dev/null");
    const auto told = tell (step (disk.getChildFile (".vst3"), 0), Mode::install, "VST3");
    EXPECT_EQ (told.reason, "VST3 not installed: the disk is full at ~/disk/.vst3; free some space");
    EXPECT_TRUE (told.line.contains ("(ENOSPC at ")) << told.line;
}

// Another user: no permission to write in the folder, and another user's
// bundle in a sticky shared folder.
TEST_F (Reasons, NoPermissionAndAnotherUsersBundle)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a step as another user";

    // User 65534 must be able to pass through the home to reach the folder; otherwise the step
    // would be stopped on the way and not at the folder under test.
    ASSERT_EQ (shell ("chmod 755 " + quoted (home)), 0);
    const auto folder = makeFolder (".vst3");
    makeOldBundle (folder, "Pellum.vst3");
    ASSERT_EQ (shell ("chmod -R 755 " + quoted (folder)), 0);

    for (const auto mode : { Mode::install, Mode::uninstall })
    {
        const auto told = tellAsNobody (step (folder, 0), mode, "VST3");
        EXPECT_EQ (told.reason, juce::String (mode == Mode::install ? "VST3 not installed" : "VST3 not uninstalled")
                                    + ": no permission to write in ~/.vst3");
        EXPECT_TRUE (told.line.contains ("(EACCES at ")) << told.line;
    }

    // A shared folder anyone may write in, sticky: nobody may not remove
    // root's bundle there.
    ASSERT_EQ (shell ("chmod 1777 " + quoted (folder)), 0);
    // Now that anyone may write in the folder, the step gets past the refusal seen above, and the
    // reason moves from the folder to the bundle in it.
    EXPECT_EQ (tellAsNobody (step (folder, 0), Mode::install, "VST3").reason,
               "VST3 not installed: ~/.vst3/Pellum.vst3 belongs to another user");
}

// With nothing selected.
TEST_F (Reasons, NothingSelected)
{
    EXPECT_STREQ (Engine::nothingSelected, "No format selected: select VST3, CLAP or LV2 first.");
}

// What a run says after its outcome, and the hint line's count of the rest.
TEST_F (Reasons, DoneLinesAndTheRestCounted)
{
    // Two names are joined by "and" alone; with three, a comma separates the first two and none
    // stands before "and".
    EXPECT_EQ (Engine::doneLine (Mode::uninstall, { "VST3", "LV2" }), "Uninstalled VST3 and LV2.");
    EXPECT_EQ (Engine::doneLine (Mode::install, { "VST3", "CLAP", "LV2" }), "Installed VST3, CLAP and LV2.");
    EXPECT_EQ (Engine::doneLine (Mode::install, { "CLAP" }), "Installed CLAP.");
    // The first reason is kept whole and the others are just counted: two reasons give "(and 1
    // more)", a single one gets no suffix.
    EXPECT_EQ (Engine::firstReason ({ "CLAP not installed: ~/.clap is a file, not a folder", "LV2 not installed: x" }),
               "CLAP not installed: ~/.clap is a file, not a folder (and 1 more)");
    EXPECT_EQ (Engine::firstReason ({ "CLAP not installed: x" }), "CLAP not installed: x");
}
