#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A new file that appears whole or not at all, and stays after a power cut.
// The bytes go to an unnamed file (O_TMPFILE) that is synced and then linked
// in; a kill at any moment leaves no name behind. Where the file system
// refuses unnamed files, a temporary name of ours is used instead, and
// removeTemporaries() clears what a kill left of it.
namespace ot::durable
{
    // Writes data as folder/name, which must not exist (an existing file is
    // never replaced). Syncs the file, then the folder. On failure nothing
    // appears under name. Never creates folder.
    juce::Result createFile (const juce::File& folder, const char* name, const void* data, size_t size);

    // Whether entry is a temporary name that createFile uses for name.
    bool isTemporaryName (const std::string& entry, const char* name);

    // Removes from folder the temporary files that createFile left for name
    // when killed: only exactly its naming, and only regular files of this
    // user. Returns how many went.
    int removeTemporaries (const juce::File& folder, const char* name);

    // Removes dir/entry only when it is a regular file owned by this user.
    bool removeOwnFile (int dir, const char* entry);
} // namespace ot::durable
