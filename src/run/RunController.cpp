/*
 * Runs install steps one after another on a worker thread, with progress, cancelling and
 * callbacks. start() makes a Worker, which calls run() and then reports the end; callbacks are
 * called on that worker. The two threads share the running and cancelled flags and the progress,
 * which has a lock of its own. start() belongs to one thread, and a new run begins only once the
 * previous worker has exited.
 */
#include "RunController.h"

#include <cstdio>
#include <cstdlib>

namespace ot::run
{
    int Progress::percent() const noexcept
    {
        if (bytesTotal <= 0)
            return 0;

        // Rounds down: 2 of 3 bytes gives 66. The limit holds the result at 100 should more bytes
        // be done than the total foretold.
        return (int) juce::jlimit<juce::int64> (0, 100, bytesDone * 100 / bytesTotal);
    }

    juce::String describe (const Progress& progress, install::Mode mode, const juce::String& formatName)
    {
        const auto install = mode == install::Mode::install;
        // Steps count from zero, so step 1 with a count of 3 reads "2 of 3".
        auto text = juce::String (install ? "Installing " : "Uninstalling ") + formatName + ": "
                    + juce::String ((int) progress.step + 1) + " of " + juce::String ((int) progress.count);

        if (install)
            text << ", " << progress.percent() << "%";

        return text;
    }

    //==============================================================================
    class RunController::Worker final : public juce::Thread
    {
    public:
        Worker (RunController& c, std::vector<install::Step> s, install::Mode m, Callbacks cb)
            : juce::Thread ("install run")
            , controller (c)
            , steps (std::move (s))
            , mode (m)
            , callbacks (std::move (cb))
        {
        }

        void run() override
        {
            // Taken out of callbacks so that run() does not call it too. It has to come after
            // running is cleared, or a start() made in answer to it on another thread could be
            // refused.
            auto finished = std::move (callbacks.runFinished);
            const auto results = controller.run (std::move (steps), mode, callbacks);
            controller.running = false;

            if (finished)
                finished (results);
        }

    private:
        RunController& controller;
        std::vector<install::Step> steps;
        const install::Mode mode;
        Callbacks callbacks;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Worker)
    };

    //==============================================================================
    RunController::RunController() = default;

    RunController::~RunController()
    {
        cancel();

        // Every long wait of a step looks at the cancel, so the worker ends
        // soon; only a system call that cannot be interrupted (an fsync on a
        // failing disk) holds it longer. The bundle paths hold the old or the
        // new bundle at every instant and the next start recovers the rest,
        // so ending the process then is as safe as a kill, and the user, who
        // closed the window, is not kept waiting for the disk.
        if (worker != nullptr && ! worker->waitForThreadToExit (endWaitMs))
        {
            // _Exit runs no destructors, so nothing the worker still uses is torn down under it.
            std::fputs ("the disk did not answer in time: ended without waiting for it\n", stderr);
            std::_Exit (1);
        }
    }

    std::vector<juce::Result> RunController::run (std::vector<install::Step> steps, install::Mode mode,
                                                  const Callbacks& callbacks)
    {
        std::vector<juce::Result> results;
        // One deadline, set before the first step, serves every step that brings none of its own,
        // so waits for locks do not add up from step to step.
        const auto deadline = std::chrono::steady_clock::now() + install::lockWait;

        for (size_t i = 0; i < steps.size(); ++i)
        {
            auto& step = steps[i];

            if (step.lockDeadline == std::chrono::steady_clock::time_point {})
                step.lockDeadline = deadline;

            step.cancelled = [this] { return cancelled.load(); };

            setProgress ({ i, steps.size(), 0, 0 });

            const auto observer = [this, &callbacks, i, count = steps.size()] (juce::int64 done, juce::int64 total)
            {
                const Progress now { i, count, done, total };
                setProgress (now);

                if (callbacks.progressed)
                    callbacks.progressed (now);

                // False after a cancel, which is how the step hears of it while it reports
                // progress.
                return ! cancelled;
            };

            install::Cause cause;

            if (cancelled)
                cause = install::Cause::of (install::Cause::Kind::cancelled);

            // After a cancel the remaining steps are not run, but each still gets a failed result,
            // so results has one entry for each step, in order.
            results.push_back (cancelled ? juce::Result::fail ("cancelled")
                                         : install::runStep (step, mode, observer, &cause));

            if (results.back().failed() && callbacks.stepFailed)
                callbacks.stepFailed (i, results.back(), cause);

            if (callbacks.stepFinished)
                callbacks.stepFinished (i, results.back());
        }

        // Reached with a function only when run() is called directly; a Worker has taken it out
        // beforehand.
        if (callbacks.runFinished)
            callbacks.runFinished (results);

        return results;
    }

    bool RunController::start (std::vector<install::Step> steps, install::Mode mode, Callbacks callbacks)
    {
        if (running)
            return false;

        // running is cleared before the old worker has made its last callback, so the thread may
        // still be alive here. For the same reason start() must not be called from inside
        // runFinished: the worker would wait for itself.
        if (worker != nullptr)
            worker->waitForThreadToExit (-1);

        cancelled = false;
        // Set before the thread starts, since a short run could clear it before startThread()
        // returns. The step count below is likewise read before steps is moved away.
        running = true;
        setProgress ({ 0, steps.size(), 0, 0 });
        worker = std::make_unique<Worker> (*this, std::move (steps), mode, std::move (callbacks));

        if (! worker->startThread())
        {
            // Without this every later start() would be refused, as no worker is there to clear
            // the flag.
            running = false;
            return false;
        }

        return true;
    }

    void RunController::cancel() noexcept
    {
        cancelled = true;
    }

    bool RunController::waitForEnd (int ms)
    {
        // True as well when no run was ever started; otherwise the wait includes the runFinished
        // callback.
        return worker == nullptr || worker->waitForThreadToExit (ms);
    }

    Progress RunController::getProgress() const
    {
        // The worker writes while another thread reads; the lock keeps step, count and bytes from
        // the same moment together.
        const juce::SpinLock::ScopedLockType lock (progressLock);
        return progress;
    }

    void RunController::setProgress (const Progress& p)
    {
        const juce::SpinLock::ScopedLockType lock (progressLock);
        progress = p;
    }
} // namespace ot::run
