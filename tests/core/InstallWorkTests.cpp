#include "EngineTestSupport.h"
#include "TempHome.h"
#include "run/InstallWork.h"

#include <future>

using namespace enginetest;
using ot::install::Mode;
using ot::run::InstallWork;
using ot::run::RunOutcome;
using InstallWorkTest = TempHome;

// A run of CLAP and LV2 whose CLAP folder is a file: the outcome names the
// formats run, in order, and the failed step by its own format, folder and
// bundle; the progress names the format of the step last worked on.
TEST_F (InstallWorkTest, NamesEachStepByItsFormat)
{
    const ot::formats::Folders folders { home.getChildFile ("vst3"), home.getChildFile ("clap"),
                                         home.getChildFile ("lv2") };
    ASSERT_TRUE (folders[1].replaceWithText ("a file where the folder should be"));

    InstallWork work ([] (size_t format, const juce::File& folder) { return step (folder, (int) format); });
    work.recover (folders);
    EXPECT_FALSE (work.getProgress().has_value()) << "progress before any run";

    std::promise<RunOutcome> told;
    auto outcomeTold = told.get_future();
    ASSERT_TRUE (
        work.start ({ 1, 2 }, Mode::install, [&told] (RunOutcome outcome) { told.set_value (std::move (outcome)); }));
    ASSERT_EQ (outcomeTold.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the run never ended";
    const auto outcome = outcomeTold.get();

    EXPECT_EQ (outcome.mode, Mode::install);
    EXPECT_EQ (outcome.formats, (std::vector<size_t> { 1, 2 }));
    ASSERT_EQ (outcome.results.size(), 2u);
    EXPECT_TRUE (outcome.results[0].failed());
    EXPECT_TRUE (outcome.results[1].wasOk()) << outcome.results[1].getErrorMessage();
    ASSERT_EQ (outcome.failures.size(), 1u);
    EXPECT_EQ (outcome.failures[0].format, "CLAP");
    EXPECT_EQ (outcome.failures[0].folder, folders[1]);
    EXPECT_EQ (outcome.failures[0].bundleName, "Pellum.clap");
    EXPECT_TRUE (home.getChildFile ("lv2/Pellum.lv2").isDirectory());
    EXPECT_FALSE (home.getChildFile ("vst3").exists());

    const auto progress = work.getProgress();
    ASSERT_TRUE (progress.has_value());
    EXPECT_EQ (ot::run::describe (*progress), "Installing LV2: 2 of 2, 100%");
}
