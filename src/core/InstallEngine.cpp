#include "InstallEngine.h"

// TEMPORARY: the plain remove-then-unpack, until the staged install lands.
namespace ot
{
    InstallEngine::Outcome InstallEngine::runStep (const Step& step, Mode mode)
    {
        juce::MemoryBlock archive (step.archiveData, step.archiveSize);
        const auto bundle = step.folder.getChildFile (step.bundleName);
        Outcome outcome;
        outcome.succeeded = bundle.deleteRecursively (false);

        if (mode == Mode::install)
        {
            juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
            outcome.succeeded = outcome.succeeded && zip.uncompressTo (step.folder, true).wasOk();
        }

        return outcome;
    }

    std::vector<InstallEngine::Outcome> InstallEngine::run (const std::vector<Step>& steps, Mode mode)
    {
        std::vector<Outcome> outcomes;
        for (const auto& step : steps)
            outcomes.push_back (runStep (step, mode));
        return outcomes;
    }

    bool InstallEngine::allSucceeded (const std::vector<Outcome>& outcomes)
    {
        if (outcomes.empty())
            return false;
        for (const auto& o : outcomes)
            if (! o.succeeded)
                return false;
        return true;
    }
} // namespace ot
