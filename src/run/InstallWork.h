#pragma once

#include "RunController.h"
#include "core/formats/Formats.h"
#include "core/install/Reasons.h"
#include "core/install/TrashCollector.h"

#include <functional>
#include <optional>
#include <vector>

namespace ot::run
{
    // A run under way as the hint line tells it: the format of the step being
    // worked on, that step's place among the run's count, and its per cent.
    struct FormatProgress
    {
        install::Mode mode = install::Mode::install;
        juce::String format; // "CLAP"
        Progress progress;
    };

    // "Installing CLAP: 2 of 3, 40%", as describe() has it.
    juce::String describe (const FormatProgress&);

    // What a run of formats did, for its card: the formats in the order run,
    // each step's outcome (none when nothing ran) and every failed step.
    struct RunOutcome
    {
        install::Mode mode = install::Mode::install;
        std::vector<size_t> formats;
        std::vector<juce::Result> results;
        std::vector<install::StepFailure> failures;
    };

    // The window's one door to install work: the start-up's recovery of the
    // format folders, runs of their steps on the controller's worker, and
    // the trash, emptied on a thread of its own. Going away, the trash stops
    // first, between two leftovers, then the controller cancels a run still
    // going on and waits for it, at most RunController::endWaitMs.
    class InstallWork final
    {
    public:
        // The step of a format into its folder, with its archive.
        using StepMaker = std::function<install::Step (size_t format, const juce::File& folder)>;

        explicit InstallWork (StepMaker);
        ~InstallWork();

        // Resolves what a killed or cut-off install left in each folder
        // before the rows show what is installed: a bundle put back, the
        // rest moved into the trash (renames only). A folder it cannot mend
        // now is mended by the next step there, which reports the outcome.
        // The folders are the ones every later run and trash pass works in.
        void recover (const formats::Folders&);

        // Deletes what is in the trash of the folders, on a thread of its own.
        void collectTrash();

        // Runs the steps of these formats, in order, on the worker. Each
        // failed step is told on stderr as it ends, so that a run cut off by
        // closing the window still says so; finished is called from the
        // worker with the outcome. False (and nothing done) when the run
        // could not start.
        bool start (std::vector<size_t> selected, install::Mode, std::function<void (RunOutcome)> finished);

        // Asks a run under way to stop at its next archive entry.
        void cancel() noexcept { controller.cancel(); }

        // The step under way (or, after the run, its last); nothing before
        // the first run. Asked from the thread that starts the runs.
        std::optional<FormatProgress> getProgress() const;

        // What the last run started does (install before the first run).
        install::Mode getRunMode() const noexcept { return runMode; }

    private:
        const StepMaker makeStep;
        formats::Folders folders;

        // What the last run started is of, for its progress.
        std::vector<size_t> runFormats;
        install::Mode runMode = install::Mode::install;

        RunController controller;

        // Last, so that it stops first, between two leftovers.
        install::TrashCollector trashCollector;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallWork)
    };
} // namespace ot::run
