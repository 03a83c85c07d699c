#include "EngineTestSupport.h"
#include "TempHome.h"
#include "run/RunController.h"

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace enginetest;
using ot::install::Mode;
using ot::run::Progress;
using ot::run::RunController;

namespace
{
    class RunControllerTest : public TempHome
    {
    protected:
        // A bundle archive of many small files, so that a step reports often.
        static juce::MemoryBlock manyFiles (int count)
        {
            std::vector<ZipItem> items { { "Pellum.vst3/", {}, ZipItem::Kind::folder } };

            for (int i = 0; i < count; ++i)
                items.push_back (
                    { "Pellum.vst3/preset" + juce::String (i) + ".txt", std::string (1000, 'a' + i % 26) });

            return makeZip (items);
        }
    };

    // Waits up to ms for a condition: a fault fails the test instead of
    // hanging it.
    template <typename Condition>
    bool within (int ms, Condition&& holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

        while (! holds())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    // Holds a folder's lock from a descriptor of its own, as another
    // instance would.
    struct OtherInstance
    {
        explicit OtherInstance (const juce::File& folder)
            : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY))
        {
            EXPECT_EQ (::flock (fd, LOCK_EX), 0);
        }

        ~OtherInstance() { ::close (fd); }

        int fd;
    };
} // namespace

//==============================================================================
// Steps in order, each told as it ends, with its outcome; the run succeeds
// only when there was a step and every one did. Progress counts each step's
// bytes up to its whole archive.
TEST_F (RunControllerTest, RunsTheStepsInOrderAndTellsEachOutcomeAndItsProgress)
{
    const auto blocked = home.getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder should be"));
    const auto archive = manyFiles (40);

    RunController controller;
    EXPECT_FALSE (ot::install::allSucceeded (controller.run ({}, Mode::install)));

    std::vector<Progress> reports;
    std::vector<std::pair<size_t, bool>> told;
    std::vector<juce::Result> finished;
    const auto outcomes = controller.run ({ step (home.getChildFile ("a"), "Pellum.vst3", archive), step (blocked, 1),
                                            step (home.getChildFile ("c"), 1) },
                                          Mode::install,
                                          { [&] (const Progress& p) { reports.push_back (p); },
                                            [&] (size_t i, const juce::Result& r) { told.emplace_back (i, r.wasOk()); },
                                            [&] (const std::vector<juce::Result>& r) { finished = r; } });

    ASSERT_EQ (outcomes.size(), 3u);
    EXPECT_EQ (told, (std::vector<std::pair<size_t, bool>> { { 0, true }, { 1, false }, { 2, true } }));
    ASSERT_EQ (finished.size(), 3u);
    EXPECT_FALSE (ot::install::allSucceeded (outcomes));
    EXPECT_TRUE (home.getChildFile ("a/Pellum.vst3/preset39.txt").existsAsFile());
    EXPECT_TRUE (home.getChildFile ("c/Pellum.clap").existsAsFile());

    // One report at least for each of the 41 entries of the first step, and
    // the bytes only ever grow, to 40,000, the archive's whole content.
    const auto first = std::count_if (reports.begin(), reports.end(), [] (const Progress& p) { return p.step == 0; });
    EXPECT_GE (first, 41);

    for (size_t i = 1; i < reports.size(); ++i)
    {
        EXPECT_GE (reports[i].step, reports[i - 1].step);
        if (reports[i].step == reports[i - 1].step)
            EXPECT_GE (reports[i].bytesDone, reports[i - 1].bytesDone);
    }

    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.front().count, 3u);
    const auto lastOfFirst = *std::find_if (reports.rbegin(), reports.rend(), [] (auto& p) { return p.step == 0; });
    EXPECT_EQ (lastOfFirst.bytesDone, 40000);
    EXPECT_EQ (lastOfFirst.bytesTotal, 40000);
    EXPECT_EQ (lastOfFirst.percent(), 100);
    EXPECT_EQ (reports.back().step, 2u);
    EXPECT_EQ (reports.back().percent(), 100);
}

//==============================================================================
// A cancel between two entries: the step under way fails and keeps the old
// bundle, no staging folder stays, later steps do nothing, and the steps
// already done stay done.
TEST_F (RunControllerTest, CancelStopsBetweenEntriesAndKeepsWhatWasThere)
{
    const auto done = home.getChildFile ("done");
    const auto cut = home.getChildFile ("cut");
    const auto never = home.getChildFile ("never");
    ASSERT_TRUE (cut.getChildFile ("Pellum.vst3/old.txt").create());
    ASSERT_TRUE (cut.getChildFile ("Pellum.vst3/old.txt").replaceWithText ("old bundle"));
    const auto before = snapshot (cut);
    const auto archive = manyFiles (200);

    RunController controller;
    int reportsOfCut = 0;
    const auto outcomes =
        controller.run ({ step (done, 1), step (cut, "Pellum.vst3", archive), step (never, 1) }, Mode::install,
                        { [&] (const Progress& p)
                          {
                              if (p.step == 1 && ++reportsOfCut == 20)
                                  controller.cancel();
                          },
                          {},
                          {} });

    ASSERT_EQ (outcomes.size(), 3u);
    EXPECT_TRUE (outcomes[0].wasOk()) << outcomes[0].getErrorMessage();
    EXPECT_TRUE (outcomes[1].failed());
    EXPECT_TRUE (outcomes[2].failed());
    EXPECT_EQ (reportsOfCut, 20) << "the step went on after the cancel";
    EXPECT_TRUE (done.getChildFile ("Pellum.clap").existsAsFile());
    // The cut unpack went into the trash, which the window empties later.
    EXPECT_TRUE (ot::install::emptyTrash (cut, "Pellum.vst3").wasOk());
    EXPECT_EQ (snapshot (cut), before);
    EXPECT_FALSE (never.exists());
}

//==============================================================================
// On its worker: start returns at once, a second start is refused while the
// run goes on, the end is told from the worker, and the controller going away
// cancels the run and waits for it.
TEST_F (RunControllerTest, RunsOnItsWorkerAndStopsWhenItGoes)
{
    const auto folder = home.getChildFile ("held");
    ASSERT_TRUE (folder.createDirectory());
    auto other = std::make_unique<OtherInstance> (folder);

    std::atomic<bool> ended { false };
    std::thread::id endedOn;
    {
        RunController controller;
        ASSERT_TRUE (controller.start ({ step (folder, 1) }, Mode::install,
                                       { {},
                                         {},
                                         [&] (const std::vector<juce::Result>&)
                                         {
                                             endedOn = std::this_thread::get_id();
                                             ended = true;
                                         } }));
        EXPECT_TRUE (controller.isRunning());
        EXPECT_FALSE (controller.start ({ step (home.getChildFile ("x"), 1) }, Mode::install, {}));
        other.reset();
        EXPECT_TRUE (controller.waitForEnd (30000));
        EXPECT_TRUE (ended);
        EXPECT_FALSE (controller.isRunning());
        EXPECT_NE (endedOn, std::this_thread::get_id());
        EXPECT_TRUE (folder.getChildFile ("Pellum.clap").existsAsFile());
        EXPECT_FALSE (home.getChildFile ("x").exists());
    }

    // Gone mid-run: the run is cancelled at its next entry and waited for.
    const auto cut = home.getChildFile ("cut");
    ASSERT_TRUE (cut.getChildFile ("Pellum.vst3/old.txt").create());
    const auto before = snapshot (cut);
    std::atomic<int> reports { 0 };
    const auto archive = manyFiles (2000); // read by the worker: it outlives the controller
    {
        RunController controller;
        ASSERT_TRUE (controller.start ({ step (cut, "Pellum.vst3", archive) }, Mode::install,
                                       { [&] (const Progress&)
                                         {
                                             ++reports;
                                             std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                         },
                                         {},
                                         {} }));
        ASSERT_TRUE (within (30000, [&] { return reports >= 5; })) << "the run never reported";
    }
    EXPECT_LT (reports.load(), 1000) << "the run went on after its controller went";
    EXPECT_TRUE (ot::install::emptyTrash (cut, "Pellum.vst3").wasOk());
    EXPECT_EQ (snapshot (cut), before);
}

// The run's cancel reaches a step waiting for another instance's lock: it
// ends "cancelled" at once, not when the lock wait runs out.
TEST_F (RunControllerTest, CancelReachesTheLockWait)
{
    const auto folder = home.getChildFile ("held");
    ASSERT_TRUE (folder.createDirectory());
    OtherInstance other (folder);

    RunController controller;
    std::vector<juce::Result> outcomes;
    ASSERT_TRUE (controller.start ({ step (folder, 1) }, Mode::install,
                                   { {}, {}, [&] (const std::vector<juce::Result>& r) { outcomes = r; } }));
    // Time for the step to get into its wait: the outcome is the same
    // should it not have, only the check of the wait's cancel is lost then.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    controller.cancel();
    ASSERT_TRUE (controller.waitForEnd (30000));
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].getErrorMessage(), "cancelled");
    EXPECT_FALSE (folder.getChildFile ("Pellum.clap").exists());
}

// A worker held where no cancel point is (here its own callback, as an
// fsync on a dying disk would hold it): the controller going away waits a
// bounded time, then ends the process with status 1, as safe as a kill.
TEST_F (RunControllerTest, GoingAwayWaitsForAHeldWorkerOnlySoLong)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto folder = home.getChildFile ("held");

    EXPECT_EXIT (
        {
            RunController controller;
            std::atomic<bool> entered { false };
            controller.start ({ step (folder, 1) }, Mode::install,
                              { [&] (const Progress&)
                                {
                                    entered = true;
                                    std::this_thread::sleep_for (std::chrono::seconds (60));
                                },
                                {},
                                {} });

            while (! entered)
                std::this_thread::yield();
        },
        ::testing::ExitedWithCode (1), "did not answer");
}

//==============================================================================
// The end of a run on the worker is told once, and only once the controller
// says it has stopped (a listener that starts the next run from there must
// not be refused).
TEST_F (RunControllerTest, TellsTheEndOnceAfterItHasStopped)
{
    RunController controller;
    std::atomic<int> told { 0 }, toldWhileRunning { 0 };

    ASSERT_TRUE (controller.start ({ step (home.getChildFile ("first"), 1) }, Mode::install,
                                   { {},
                                     {},
                                     [&] (const std::vector<juce::Result>&)
                                     {
                                         ++told;
                                         if (controller.isRunning())
                                             ++toldWhileRunning;
                                     } }));
    ASSERT_TRUE (controller.waitForEnd (30000));

    EXPECT_EQ (told.load(), 1) << "the end was told more than once";
    EXPECT_EQ (toldWhileRunning.load(), 0) << "the end was told while the controller still said it ran";
    EXPECT_FALSE (controller.isRunning());
}

//==============================================================================
TEST (RunProgress, DescribesTheStepUnderWay)
{
    EXPECT_EQ (ot::run::describe ({ 0, 3, 50, 200 }, Mode::install, "VST3"), "Installing VST3: 1 of 3, 25%");
    EXPECT_EQ (ot::run::describe ({ 2, 3, 0, 0 }, Mode::install, "LV2"), "Installing LV2: 3 of 3, 0%");
    EXPECT_EQ (ot::run::describe ({ 1, 2, 0, 0 }, Mode::uninstall, "CLAP"), "Uninstalling CLAP: 2 of 2");
}
