#pragma once

#include "FormatFolder.h"
#include "InstallEngine.h"
#include "ZipDirectory.h"

#include <vector>

// A step's archive: read in place, never copied, checked before anything
// of it is written, and unpacked into the step's staging folder. Not for
// use outside the engine.
namespace ot::install::detail
{
    class Archive final
    {
    public:
        // Reads and checks the archive's directory, with ours and with the
        // framework's reader: fails, as damaged, on anything the bundle
        // could not be unpacked from whole.
        Archive (const void* data, size_t size, const juce::String& bundleName);

        // Unpacks into "partial" in the staging folder dir, checks and syncs
        // every file and every folder written, and only then names it "new"
        // and syncs dir: from there on the new bundle is complete. The
        // observer hears how far it got; false from it, or from cancelled,
        // stops the unpack there.
        void stage (int dir, const juce::String& dirPath, const EntryObserver& observer,
                    const fs::ShouldStop& cancelled);

    private:
        std::vector<zip::DirectoryEntry> entries;
        juce::ZipFile reader;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Archive)
    };
} // namespace ot::install::detail
