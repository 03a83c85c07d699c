// The install transaction between steps: what the recovery makes of what
// interrupted steps left, the folder lock between instances, and mount
// points inside a bundle. Kills, failing system calls, power cuts and two
// real processes are the shell tests' (tests/transaction).

#include "EngineTestSupport.h"
#include "run/RunController.h"
#include "core/install/TrashCollector.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace enginetest;
namespace Engine = ot::install;
using Mode = ot::install::Mode;

namespace
{
    class Transaction : public TempHome
    {
    protected:
        // A small bundle folder with the given marker text.
        static void makeBundle (const juce::File& where, const juce::String& marker)
        {
            ASSERT_TRUE (where.getChildFile ("Contents/x86_64-linux").createDirectory().wasOk());
            ASSERT_TRUE (where.getChildFile ("Contents/x86_64-linux/Pellum.so").replaceWithText (marker));
        }

        static juce::String markerOf (const juce::File& bundle)
        {
            return bundle.getChildFile ("Contents/x86_64-linux/Pellum.so").loadFileAsString();
        }

        static juce::StringArray namesIn (const juce::File& folder, const juce::String& pattern)
        {
            juce::StringArray names;
            for (const auto& e :
                 juce::RangedDirectoryIterator (folder, false, pattern, juce::File::findFilesAndDirectories))
                names.add (e.getFile().getFileName());
            names.sort (false);
            return names;
        }

        static juce::StringArray stagingIn (const juce::File& folder)
        {
            return namesIn (folder, ".Pellum.vst3.staging-*");
        }

        static juce::StringArray trashIn (const juce::File& folder) { return namesIn (folder, ".Pellum.vst3.trash-*"); }

        // chattr on a path; false where the file system has no such flags.
        static bool setAttribute (const juce::File& f, const char* change)
        {
            return shell (juce::String ("chattr ") + change + " " + quoted (f) + " 2>/dev/null") == 0;
        }

        void TearDown() override
        {
            // Pinned files would outlive the temporary HOME.
            shell ("chattr -R -i -a " + quoted (home) + " 2>/dev/null");
            TempHome::TearDown();
        }
    };

    // Holds the folder's lock from a descriptor of its own, as another
    // instance would.
    struct OtherInstance
    {
        explicit OtherInstance (const juce::File& folder)
            : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY))
        {
            EXPECT_EQ (::flock (fd, LOCK_EX), 0);
        }

        ~OtherInstance() { release(); }

        void release()
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }

        int fd;
    };
} // namespace

//==============================================================================
// Leftovers of every kind, with the bundle path empty or holding a bundle.
// Only a complete bundle ("new", or a previous bundle set aside) is put back,
// only into an empty path; every leftover goes; other files stay.
TEST_F (Transaction, RecoveryPutsBackOnlyACompleteBundleIntoAnEmptyPath)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> leftover; // entries made in the staging folder
        bool bundlePresent;
        const char* expected; // marker of the bundle afterwards, "" when absent
    };

    const Case cases[] = {
        { "killed while unpacking", { "partial" }, true, "installed" },
        { "killed while unpacking a first install", { "partial" }, false, "" },
        { "complete, not yet in place, first install", { "new" }, false, "new" },
        { "complete, old bundle still in place", { "new" }, true, "installed" },
        { "killed between the plain renames", { "new", "Pellum.vst3.previous" }, false, "new" },
        { "previous bundle set aside only", { "Pellum.vst3.previous" }, false, "Pellum.vst3.previous" },
        { "killed while uninstalling", { "removed" }, false, "" },
        { "empty staging folder", {}, true, "installed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = home.getChildFile (".vst3");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (".Other.vst3.staging-abcdef/new").createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (".Pellum.vst3.staging-toolong").createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("keep"));

        if (c.bundlePresent)
            makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");

        const auto staging = folder.getChildFile (".Pellum.vst3.staging-Xy12Z9");
        ASSERT_TRUE (staging.createDirectory().wasOk());
        for (const auto* entry : c.leftover)
            makeBundle (staging.getChildFile (entry), entry);

        EXPECT_TRUE (Engine::recover (folder, "Pellum.vst3").wasOk());

        const auto bundle = folder.getChildFile ("Pellum.vst3");
        EXPECT_EQ (bundle.exists() ? markerOf (bundle) : juce::String(), juce::String (c.expected));
        EXPECT_EQ (stagingIn (folder), juce::StringArray (".Pellum.vst3.staging-toolong"));
        EXPECT_EQ (trashIn (folder).size(), 1);

        EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
        EXPECT_TRUE (trashIn (folder).isEmpty());
        EXPECT_EQ (bundle.exists() ? markerOf (bundle) : juce::String(), juce::String (c.expected));
        EXPECT_TRUE (folder.getChildFile (".Other.vst3.staging-abcdef/new").isDirectory());
        EXPECT_EQ (folder.getChildFile ("notes.txt").loadFileAsString(), "keep");
    }

    // Start-up never creates a folder to look into.
    EXPECT_TRUE (Engine::recover (home.getChildFile ("none"), "Pellum.vst3").wasOk());
    EXPECT_FALSE (home.getChildFile ("none").exists());
}

// Every step recovers first: an uninstall after a first install was killed
// with its bundle complete finds the bundle, and removes it with the rest.
TEST_F (Transaction, EveryStepRecoversFirst)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile (".Pellum.vst3.staging-Ab12Cd/new"), "new");

    EXPECT_TRUE (runStepThenEmptyTrash (step (folder, 0), Mode::uninstall).wasOk());
    EXPECT_FALSE (folder.getChildFile ("Pellum.vst3").exists());
    EXPECT_TRUE (stagingIn (folder).isEmpty());

    makeBundle (folder.getChildFile (".Pellum.vst3.staging-Ab12Cd/partial"), "half");
    EXPECT_TRUE (runStepThenEmptyTrash (step (folder, 0), Mode::install).wasOk());
    EXPECT_TRUE (stagingIn (folder).isEmpty());
    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
    EXPECT_EQ (snapshot (folder),
               plainUnpack (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize, home.getChildFile ("reference")));
}

//==============================================================================
// While another instance holds the folder, the start-up's recovery leaves its
// staging folder alone, and a step waits, then runs in full.
TEST_F (Transaction, AnotherInstancesFolderIsLeftAloneAndWaitedFor)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile (".Pellum.vst3.staging-Ab12Cd/partial"), "in use");
    const auto before = snapshot (folder);

    OtherInstance other (folder);
    EXPECT_TRUE (Engine::recover (folder, "Pellum.vst3").wasOk());
    EXPECT_EQ (snapshot (folder), before);

    using Clock = std::chrono::steady_clock;
    const auto wait = std::chrono::milliseconds (400);
    const auto start = Clock::now();
    std::thread releaser (
        [&other, wait]
        {
            std::this_thread::sleep_for (wait);
            other.release();
        });

    const auto outcome = runStepThenEmptyTrash (step (folder, 0), Mode::install);
    const auto took = Clock::now() - start;
    releaser.join();

    EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
    EXPECT_GE (took, wait);
    EXPECT_TRUE (stagingIn (folder).isEmpty());
    EXPECT_TRUE (folder.getChildFile ("Pellum.vst3/Contents/x86_64-linux/Pellum.so").existsAsFile());
}

//==============================================================================
// A file system mounted at the bundle path or inside the bundle: both modes
// fail before anything is removed, and the mounted data stays. A bind mount
// of the same file system (same device, another mount) and a tmpfs.
TEST_F (Transaction, MountPointInTheBundleFailsTheStepAndKeepsEverything)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    struct Case
    {
        const char* name;
        const char* mountPoint; // below the format folder
        bool bind;
    };

    const Case cases[] = {
        { "bind mount at the bundle path", "Pellum.vst3", true },
        { "bind mount inside the bundle", "Pellum.vst3/Contents/x86_64-linux", true },
        { "tmpfs at the bundle path", "Pellum.vst3", false },
        { "tmpfs inside the bundle", "Pellum.vst3/Contents", false },
    };

    for (const auto mode : { Mode::uninstall, Mode::install })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == Mode::install ? ", install" : ", uninstall"));
            const auto folder = home.getChildFile (".vst3");
            folder.deleteRecursively();
            makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");
            const auto point = folder.getChildFile (c.mountPoint);

            if (c.bind)
            {
                const auto data = home.getChildFile ("data");
                data.deleteRecursively();
                makeBundle (data, "mounted");
                ASSERT_EQ (::mount (data.getFullPathName().toRawUTF8(), point.getFullPathName().toRawUTF8(), nullptr,
                                    MS_BIND, nullptr),
                           0)
                    << std::strerror (errno);
            }
            else
            {
                const auto why = mountSmallDisk (point, 1 << 20);
                ASSERT_TRUE (why.isEmpty()) << why;
                makeBundle (point, "mounted");
            }

            ScopedMount mounted (point);
            const auto before = snapshot (folder);

            const auto outcome = runStepThenEmptyTrash (step (folder, 0), mode);

            EXPECT_FALSE (outcome.wasOk());
            EXPECT_TRUE (outcome.getErrorMessage().contains ("mount")) << outcome.getErrorMessage();
            EXPECT_EQ (snapshot (folder), before);
            EXPECT_TRUE (stagingIn (folder).isEmpty());
        }
    }
}

//==============================================================================
// An old bundle that could not be removed completely: an immutable or
// append-only file, an immutable folder. Both modes fail before anything
// changes: the old bundle as it was, and no staging or trash left.
TEST_F (Transaction, UnremovableOldBundleFailsBothModesBeforeAnythingChanges)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chattr needs root";

    struct Case
    {
        const char* name;
        const char* path; // below the bundle
        const char* change;
    };

    const Case cases[] = {
        { "immutable file", "Contents/x86_64-linux/Pellum.so", "+i" },
        { "append-only file", "Contents/x86_64-linux/Pellum.so", "+a" },
        { "immutable folder", "Contents", "+i" },
    };

    int checked = 0;

    for (const auto mode : { Mode::install, Mode::uninstall })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == Mode::install ? ", install" : ", uninstall"));
            const auto folder = home.getChildFile (".vst3");
            shell ("chattr -R -i -a " + quoted (folder) + " 2>/dev/null");
            folder.deleteRecursively();
            makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");

            if (! setAttribute (folder.getChildFile ("Pellum.vst3").getChildFile (c.path), c.change))
                GTEST_SKIP() << "this file system has no chattr " << c.change;

            const auto before = snapshot (folder);
            const auto outcome = runStepThenEmptyTrash (step (folder, 0), mode);
            Engine::emptyTrash (folder, "Pellum.vst3");

            EXPECT_FALSE (outcome.wasOk());
            EXPECT_EQ (snapshot (folder), before);
            EXPECT_TRUE (stagingIn (folder).isEmpty());
            EXPECT_TRUE (trashIn (folder).isEmpty());
            ++checked;
        }
    }

    EXPECT_EQ (checked, 6);
}

// A leftover that cannot be removed (an immutable file in it) blocks no step:
// install, uninstall and install again all succeed, and it stays aside.
TEST_F (Transaction, LeftoverThatCannotBeRemovedBlocksNoStep)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chattr needs root";

    const auto folder = home.getChildFile (".vst3");
    const auto leftover = folder.getChildFile (".Pellum.vst3.staging-Ab12Cd/partial");
    makeBundle (leftover, "half");

    if (! setAttribute (leftover.getChildFile ("Contents/x86_64-linux/Pellum.so"), "+i"))
        GTEST_SKIP() << "this file system has no immutable flag";

    for (const auto mode : { Mode::install, Mode::uninstall, Mode::install })
    {
        const auto outcome = runStepThenEmptyTrash (step (folder, 0), mode);
        EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        EXPECT_FALSE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
        EXPECT_EQ (folder.getChildFile ("Pellum.vst3").isDirectory(), mode == Mode::install);
    }

    EXPECT_TRUE (stagingIn (folder).isEmpty());
    EXPECT_EQ (trashIn (folder).size(), 1);
}

// A thousand leftovers: the recovery only moves them, all into one trash
// folder, and leaves the bundle alone; the collector deletes them after.
TEST_F (Transaction, ThousandLeftoversGoIntoOneTrashFolder)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");
    constexpr int count = 1000;

    for (int i = 0; i < count; ++i)
    {
        const auto name = ".Pellum.vst3.staging-" + juce::String (100000 + i);
        ASSERT_TRUE (folder.getChildFile (name + "/partial").createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (name + "/partial/Pellum.so").replaceWithText ("half"));
    }

    EXPECT_TRUE (Engine::recover (folder, "Pellum.vst3").wasOk());
    EXPECT_TRUE (stagingIn (folder).isEmpty());
    const auto trash = trashIn (folder);
    ASSERT_EQ (trash.size(), 1);
    EXPECT_EQ (namesIn (folder.getChildFile (trash[0]), "*").size(), count);
    EXPECT_EQ (markerOf (folder.getChildFile ("Pellum.vst3")), "installed");

    {
        ot::install::TrashCollector collector;
        collector.collect ({ { folder, "Pellum.vst3" } });

        for (int i = 0; i < 600 && ! collector.isIdle(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        EXPECT_TRUE (collector.isIdle());
    }

    EXPECT_EQ (namesIn (folder, "*"), juce::StringArray ("Pellum.vst3"));
}

// Another instance that holds the folder and does not let go (a stopped
// process) holds a step up until the step's deadline only; the step then
// fails with nothing changed.
TEST_F (Transaction, AStuckInstanceHoldsAStepUpUntilItsDeadlineOnly)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");
    makeBundle (folder.getChildFile (".Pellum.vst3.staging-Ab12Cd/partial"), "in use");
    const auto before = snapshot (folder);
    OtherInstance other (folder);

    for (const auto mode : { Mode::install, Mode::uninstall })
    {
        using Clock = std::chrono::steady_clock;
        auto s = step (folder, 0);
        const auto start = Clock::now();
        s.lockDeadline = start + std::chrono::milliseconds (800);

        const auto outcome = runStepThenEmptyTrash (s, mode);
        const auto took = Clock::now() - start;

        EXPECT_FALSE (outcome.wasOk());
        EXPECT_GE (took, std::chrono::milliseconds (800));
        EXPECT_LT (took, std::chrono::milliseconds (3000));
        EXPECT_EQ (snapshot (folder), before);
    }
}

// Other instances that hold all three folders and never let go: a whole run
// of three steps gives up after five seconds, the time the window may hang
// at most, and changes nothing.
TEST_F (Transaction, AWholeRunWaitsFiveSecondsAtMostForOtherInstances)
{
    std::vector<ot::install::Step> steps;
    std::vector<std::unique_ptr<OtherInstance>> others;
    const juce::File folders[] = { home.getChildFile (".vst3"), home.getChildFile (".clap"),
                                   home.getChildFile (".lv2") };

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (folders[i].createDirectory().wasOk());
        steps.push_back (step (folders[i], i));
        others.push_back (std::make_unique<OtherInstance> (folders[i]));
    }

    const auto before = snapshot (home);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto outcomes = ot::run::RunController().run (steps, Mode::install);
    const auto took = Clock::now() - start;

    EXPECT_FALSE (Engine::allSucceeded (outcomes));
    EXPECT_GE (took, std::chrono::milliseconds (5000));
    // The deadline's own polling adds milliseconds; the rest covers a busy
    // machine.
    EXPECT_LT (took, std::chrono::milliseconds (7000));
    EXPECT_EQ (snapshot (home), before);
}

// Names that are not this bundle's own leftovers stay, whatever the steps
// and the recovery do: another bundle's staging and trash folders (of the
// same length as ours), and ours with a suffix of another length.
TEST_F (Transaction, OnlyThisBundlesOwnLeftoversAreTouched)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile ("Pellum.vst3"), "installed");
    const char* foreign[] = { ".Pellum.clap.staging-Ab12Cd", ".Pellum.clap.trash-Ab12Cd", ".Pellum.vst3.trash-toolong",
                              ".Pellum.vst3.trash-Ab12C", ".Pellum.vst3Xstaging-Ab12Cd" };

    for (const auto* name : foreign)
        makeBundle (folder.getChildFile (name).getChildFile ("new"), name);

    const auto others = [&]
    {
        juce::StringArray all;
        for (const auto* name : foreign)
            all.addArray (snapshot (folder.getChildFile (name)));
        return all;
    };
    const auto before = others();

    EXPECT_TRUE (Engine::recover (folder, "Pellum.vst3").wasOk());
    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
    EXPECT_TRUE (runStepThenEmptyTrash (step (folder, 0), Mode::install).wasOk());
    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
    EXPECT_TRUE (runStepThenEmptyTrash (step (folder, 0), Mode::uninstall).wasOk());
    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());

    EXPECT_EQ (others(), before);
    for (const auto* name : foreign)
        EXPECT_TRUE (folder.getChildFile (name).getChildFile ("new").isDirectory()) << name;
}

// A bundle name is one entry of the format folder: a name that reaches
// elsewhere is refused, and nothing anywhere changes.
TEST_F (Transaction, ABundleNameThatLeavesTheFolderIsRefused)
{
    const auto folder = home.getChildFile (".vst3");
    makeBundle (folder.getChildFile ("sub/Pellum.vst3"), "elsewhere");
    makeBundle (home.getChildFile ("Pellum.vst3"), "above");
    // Where such a name's staging folder would go, so that a step that took
    // the name could get as far as moving the bundle.
    ASSERT_TRUE (folder.getChildFile (".sub").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("...").createDirectory().wasOk());
    const auto before = snapshot (home);

    for (const auto* name : { "sub/Pellum.vst3", "../Pellum.vst3", "/Pellum.vst3" })
    {
        SCOPED_TRACE (name);
        auto s = step (folder, 0);
        s.bundleName = name;

        EXPECT_FALSE (runStepThenEmptyTrash (s, Mode::uninstall).wasOk());
        EXPECT_FALSE (runStepThenEmptyTrash (s, Mode::install).wasOk());
        EXPECT_FALSE (Engine::recover (folder, name).wasOk());
        EXPECT_EQ (snapshot (home), before);
    }
}

// The collector asked to stop (the window closes) stops between two
// leftovers: it does not delete the rest of a large trash first.
TEST_F (Transaction, TheTrashCollectorStopsWhenAsked)
{
    const auto folder = home.getChildFile (".vst3");
    const auto trash = folder.getChildFile (".Pellum.vst3.trash-Ab12Cd");
    constexpr int count = 4000;

    ASSERT_TRUE (trash.createDirectory().wasOk());

    for (int i = 0; i < count; ++i)
    {
        const auto leftover = trash.getChildFile ("leftover-" + juce::String (i)).getFullPathName();
        ASSERT_EQ (::mkdir (leftover.toRawUTF8(), 0700), 0);
        ASSERT_TRUE (::close (::creat ((leftover + "/file").toRawUTF8(), 0600)) == 0);
    }

    const auto left = [&] { return namesIn (trash, "*").size(); };

    {
        ot::install::TrashCollector collector;
        collector.collect ({ { folder, "Pellum.vst3" } });

        // Under way: the first leftovers are gone.
        for (int i = 0; i < 6000 && left() == count; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_LT (left(), count);
    }

    EXPECT_GT (left(), 0);
}

// One large leftover (a whole bundle moved into the trash by a step): the
// deletion stops within it, file by file, not once the leftover is gone.
TEST_F (Transaction, TheTrashDeletionStopsWithinOneLeftover)
{
    const auto folder = home.getChildFile (".vst3");
    const auto leftover = folder.getChildFile (".Pellum.vst3.trash-Ab12Cd/.Pellum.vst3.staging-Ab12Cd/new");
    constexpr int count = 2000;
    ASSERT_TRUE (leftover.createDirectory().wasOk());

    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (
            ::close (::creat (leftover.getChildFile ("file-" + juce::String (i)).getFullPathName().toRawUTF8(), 0600))
            == 0);

    int asked = 0;
    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3", [&] { return ++asked > 100; }).wasOk());

    const auto left = namesIn (leftover, "*").size();
    EXPECT_GT (left, count - 200) << "the deletion went on after the stop";
    EXPECT_EQ (trashIn (folder).size(), 1);

    EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
    EXPECT_TRUE (trashIn (folder).isEmpty());
}

//==============================================================================
// A step deletes nothing itself: after an install over an old bundle, and
// after an uninstall, the old bundle sits whole in a trash folder beside the
// path, moved there in one rename; emptyTrash then leaves nothing.
TEST_F (Transaction, StepsMoveWhatTheyLeaveIntoTheTrash)
{
    int checked = 0;

    for (const auto mode : { Mode::install, Mode::uninstall })
    {
        SCOPED_TRACE (mode == Mode::install ? "install" : "uninstall");
        const auto folder = home.getChildFile (".vst3");
        folder.deleteRecursively();
        makeBundle (folder.getChildFile ("Pellum.vst3"), "old bundle");

        const auto outcome = Engine::runStep (step (folder, 0), mode);
        ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        EXPECT_EQ (folder.getChildFile ("Pellum.vst3").exists(), mode == Mode::install);
        EXPECT_TRUE (stagingIn (folder).isEmpty());

        const auto trash = trashIn (folder);
        ASSERT_EQ (trash.size(), 1);
        juce::StringArray markers;

        for (const auto& e : juce::RangedDirectoryIterator (folder.getChildFile (trash[0]), true, "Pellum.so"))
            markers.add (e.getFile().loadFileAsString());

        EXPECT_EQ (markers, juce::StringArray ("old bundle"));

        EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
        EXPECT_TRUE (trashIn (folder).isEmpty());
        ++checked;
    }

    EXPECT_EQ (checked, 2);
}

// The run's cancel stops a step at the lock wait (another instance holding
// the folder, the deadline far off) and at the sync (nothing contended, the
// unpack done): each fails with "cancelled", the old bundle as it was, and
// after emptyTrash nothing of the step is left.
TEST_F (Transaction, CancelStopsTheLockWaitAndTheSync)
{
    struct Case
    {
        const char* name;
        bool held;
    };

    int checked = 0;

    for (const auto& c : { Case { "lock wait", true }, Case { "sync", false } })
    {
        SCOPED_TRACE (c.name);
        const auto folder = home.getChildFile (".vst3");
        folder.deleteRecursively();
        makeBundle (folder.getChildFile ("Pellum.vst3"), "old bundle");
        const auto before = snapshot (folder);

        const int other = c.held ? ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY) : -1;

        if (c.held)
            ASSERT_EQ (::flock (other, LOCK_EX), 0);

        auto s = step (folder, 0);
        s.lockDeadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        s.cancelled = [] { return true; };
        const auto outcome = Engine::runStep (s, Mode::install);

        if (other >= 0)
            ::close (other);

        EXPECT_EQ (outcome.getErrorMessage(), "cancelled");
        EXPECT_TRUE (Engine::emptyTrash (folder, "Pellum.vst3").wasOk());
        EXPECT_EQ (snapshot (folder), before);
        ++checked;
    }

    EXPECT_EQ (checked, 2);
}
