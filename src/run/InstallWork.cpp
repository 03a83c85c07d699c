/*
 * Turns a choice of formats into install steps and runs them on the RunController's worker thread.
 * A format is an index that picks its folder, bundle name and table row alike, so recover() has to
 * set the folders before a run or a trash pass uses them. Steps keep the order of the chosen
 * formats, which lets a step number lead back to its format.
 */
#include "InstallWork.h"

#include <cstdio>
#include <memory>

namespace ot::run
{
    juce::String describe (const FormatProgress& now)
    {
        return describe (now.progress, now.mode, now.format);
    }

    InstallWork::InstallWork (StepMaker maker)
        : makeStep (std::move (maker))
    {
    }

    InstallWork::~InstallWork()
    {
        // The members go in reverse order: the trash stops first, then the
        // controller waits for the run it cancels.
        controller.cancel();
    }

    void InstallWork::recover (const formats::Folders& formatFolders)
    {
        folders = formatFolders;

        for (size_t i = 0; i < folders.size(); ++i)
            install::recover (folders[i], formats::bundleName (i));
    }

    void InstallWork::collectTrash()
    {
        install::TrashCollector::Folders trash;

        for (size_t i = 0; i < folders.size(); ++i)
            trash.emplace_back (folders[i], formats::bundleName (i));

        trashCollector.collect (std::move (trash));
    }

    bool InstallWork::start (std::vector<size_t> selected, install::Mode mode,
                             std::function<void (RunOutcome)> finished)
    {
        std::vector<install::Step> steps;

        for (const auto format : selected)
            steps.push_back (makeStep (format, folders[format]));

        runFormats = selected;
        runMode = mode;

        // Shared by the two callbacks below: failed fills it on the worker and told reads it there
        // after the last step, so it needs no lock.
        auto failures = std::make_shared<std::vector<install::StepFailure>>();
        // Holds copies of the folders and the selection, because it runs on the worker while the
        // members stay with the thread that starts runs.
        const auto failed =
            [failures, mode, selected, folders = folders,
             program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName()] (
                size_t step, const juce::Result& result, const install::Cause& cause)
        {
            // With selected {2, 0}, step 1 is format 0.
            const auto format = selected[step];
            failures->push_back ({ formats::rows[format].name, folders[format], formats::bundleName (format), cause,
                                   result.getErrorMessage() });
            std::fprintf (stderr, "%s\n", install::technicalLine (program, failures->back(), mode).toRawUTF8());
            std::fflush (stderr);
        };

        const auto told = [failures, mode, selected, finished = std::move (finished)] (const auto& results) {
            finished ({ mode, selected, results, *failures });
        };

        return controller.start (std::move (steps), mode, { {}, {}, told, failed });
    }

    std::optional<FormatProgress> InstallWork::getProgress() const
    {
        const auto progress = controller.getProgress();

        // Before the first run runFormats is empty, so even step 0 is out of range.
        if (progress.step >= runFormats.size())
            return std::nullopt;

        return FormatProgress { runMode, formats::rows[runFormats[progress.step]].name, progress };
    }
} // namespace ot::run
