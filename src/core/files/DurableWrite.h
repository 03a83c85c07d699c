#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// A new file that appears whole or not at all, and stays after a power cut.
// The bytes go to an unnamed file (O_TMPFILE) that is synced and then linked
// in; a kill at any moment leaves no name behind. Where the file system
// refuses unnamed files, a temporary name of ours is used instead, which
// removeOwnFiles() can clear after a kill. Failures are thrown as the file
// operations throw them (fileops::Failure).
namespace ot::durable
{
    // Writes data as folder/name, which must not exist (an existing file is
    // never replaced). Syncs the file, then the folder. On failure nothing
    // appears under name. Never creates folder.
    void createFile (const juce::File& folder, const char* name, const void* data, size_t size);

    // Whether entry is a temporary name that createFile uses for name.
    bool isTemporaryName (const std::string& entry, const char* name);

    // Removes from folder the entries whose names match and that are regular
    // files of this user, such as what a killed createFile left (see
    // isTemporaryName). Returns how many went. Best effort, never fails:
    // what stays is tried again the next time.
    int removeOwnFiles (const juce::File& folder, const std::function<bool (const std::string&)>& matches);
} // namespace ot::durable
