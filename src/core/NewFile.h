#pragma once

#include <juce_core/juce_core.h>

// Creating a small file in a folder that other programs share, all at once:
// the file appears under its name complete and durable, or not at all, and
// no other name of ours is left in the folder, whatever kills the process.
namespace ot::newfile
{
    // Writes the bytes to a file without a name (O_TMPFILE), syncs it, links
    // it in under name and syncs the folder. Where the file system cannot
    // make a nameless file, the bytes go to a hidden temporary name of ours
    // (see temporaryPrefix) that is linked to name and then removed. Never
    // replaces anything: an existing name is left as it is and counts as a
    // failure. The folder must exist.
    juce::Result create (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes);

    // The same through a temporary name only, as where O_TMPFILE is refused.
    juce::Result createThroughTemporaryName (const juce::File& folder, const juce::String& name,
                                             const juce::MemoryBlock& bytes);

    // ".<name>.tmp-": what createThroughTemporaryName's temporary names start with.
    juce::String temporaryPrefix (const juce::String& name);

    // Removes, from folder, regular files whose names match pattern (a
    // regular expression on the whole name) and that were last changed
    // longer ago than minAge: debris that a killed writer left. A writer
    // still at work is never that slow with a small file. Returns how many
    // it removed.
    int removeStale (const juce::File& folder, const std::string& pattern, juce::RelativeTime minAge);
} // namespace ot::newfile
