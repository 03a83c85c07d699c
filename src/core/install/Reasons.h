#pragma once

#include "InstallEngine.h"

#include <vector>

// What a failed step is called in words a user can act on: the one table
// from a step's cause to its reason, for the hint line, the screen reader
// and, with the technical detail added, stderr.
namespace ot::install
{
    // One failed step of a run.
    struct StepFailure
    {
        juce::String format;     // "CLAP"
        juce::File folder;       // the format's folder
        juce::String bundleName; // "Pellum.clap"
        Cause cause;
        juce::String message; // the step's Result: the technical account
    };

    // "CLAP not installed: ~/.clap is a file, not a folder". Paths below home
    // are written from "~"; an empty home writes them in full.
    juce::String reasonFor (const StepFailure& failure, Mode mode, const juce::String& home);

    // The stderr line: "ot_installer: CLAP not installed: /home/u/.clap is a
    // file, not a folder (ENOTDIR at mkdir)". Full paths, and the error's
    // name and call (or, without one, the technical message).
    juce::String technicalLine (const juce::String& program, const StepFailure& failure, Mode mode);

    // A run with nothing selected.
    inline constexpr const char* nothingSelected = "No format selected: select VST3, CLAP or LV2 first.";

    // The first reason, and how many more: "… (and 1 more)".
    juce::String firstReason (const juce::StringArray& reasons);

    // "Installed VST3 and LV2." or "Uninstalled CLAP."
    juce::String doneLine (Mode mode, const juce::StringArray& formats);

    // The reasons as sentences, one after the other.
    juce::String reasonSentences (const juce::StringArray& reasons);

    // path with home written "~".
    juce::String shortPath (const juce::String& path, const juce::String& home);
} // namespace ot::install
