#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Reading a zip archive's central directory, and the rules an archive must
// keep before anything of it is written to disk. Both fail as the file
// operations do: a fileops::Failure whose cause says the archive is
// damaged.
namespace ot::zip
{
    //==============================================================================
    // What an archive's central directory says about one entry. JUCE's ZipEntry
    // has no CRC-32, so the directory is read here as well.
    struct DirectoryEntry
    {
        juce::String name; // as stored, decoded as UTF-8 like JUCE does
        juce::uint32 crc = 0;
        juce::int64 uncompressedSize = 0;
        int method = 0;
        int flags = 0;
        bool isLink = false;
    };

    // Reads the whole central directory of the archive in memory. Fails on
    // a name that is not strict UTF-8 or holds a NUL.
    std::vector<DirectoryEntry> readCentralDirectory (const void* archive, size_t size);

    // Every entry must lie inside the bundle: the bundle name as its first
    // path element, no absolute paths, no "." or ".." elements, no links, only
    // the stored and deflated methods, no encryption, no entry twice.
    void checkEntries (const std::vector<DirectoryEntry>& entries, const juce::String& bundleName);
} // namespace ot::zip
