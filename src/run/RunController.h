#pragma once

#include "core/install/InstallEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace ot::run
{
    // Where a run stands: which of its steps, and how far into its archive.
    struct Progress
    {
        size_t step = 0;  // the step being worked on, from 0
        size_t count = 0; // the run's steps
        juce::int64 bytesDone = 0, bytesTotal = 0;

        // Whole per cent of the step's bytes, 0 to 100; 0 for a step that
        // unpacks nothing (an uninstall).
        int percent() const noexcept;
    };

    // The hint line's account of a run under way, such as "Installing CLAP:
    // 2 of 3, 40%" (an uninstall has no percentage: it unpacks nothing).
    juce::String describe (const Progress& progress, install::Mode mode, const juce::String& formatName);

    // One run of install steps, in order: the steps share one lock deadline
    // (lockWait from the start of the run, for steps that have none), each
    // step's outcome is told as it ends, and the run can be cancelled between
    // two archive entries, or at any other long wait of a step. The controller runs the steps either in the
    // calling thread (run) or on a worker thread of its own (start); either
    // way its callbacks come from the thread that runs the steps.
    class RunController final
    {
    public:
        struct Callbacks
        {
            // At each report of the step under way (each archive entry and
            // each megabyte written), before the step goes on.
            std::function<void (const Progress&)> progressed;
            // After each step, with its index and outcome.
            std::function<void (size_t step, const juce::Result&)> stepFinished;
            // Once, after the last step, with every step's outcome in order.
            std::function<void (const std::vector<juce::Result>&)> runFinished;
            // After each failed step, before stepFinished, with its cause.
            std::function<void (size_t step, const juce::Result&, const install::Cause&)> stepFailed;
        };

        RunController();
        // Cancels a run still going on and waits for it to stop, at most
        // endWaitMs: a worker still held by the disk then ends with the
        // whole process, status 1 (as safe as a kill, which the steps are
        // made for).
        ~RunController();

        // Long enough for any cancel point to be reached; short enough that
        // a closed window's program ends within 2 s.
        static constexpr int endWaitMs = 1000;

        // Runs the steps now, in the calling thread, and returns their outcomes.
        std::vector<juce::Result> run (std::vector<install::Step> steps, install::Mode mode,
                                       const Callbacks& callbacks = {});

        // Runs them on the worker thread; false (and nothing done) while a run
        // is still going on.
        bool start (std::vector<install::Step> steps, install::Mode mode, Callbacks callbacks);

        // Asks the run to stop at the next archive entry, file synced or
        // slice of a lock wait: the step then under way fails with its old
        // bundle kept, and the rest are not started.
        // Steps already done stay done. It holds until the next start().
        void cancel() noexcept;
        bool isCancelled() const noexcept { return cancelled; }

        // True from start() until the worker has told runFinished.
        bool isRunning() const noexcept { return running; }

        // Waits for the worker to end; false when it is still going after ms.
        bool waitForEnd (int ms);

        Progress getProgress() const;

    private:
        class Worker;

        void setProgress (const Progress&);

        std::atomic<bool> cancelled { false }, running { false };
        mutable juce::SpinLock progressLock;
        Progress progress;
        std::unique_ptr<Worker> worker;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunController)
    };
} // namespace ot::run
