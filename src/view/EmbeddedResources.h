#pragma once

#include "core/formats/Formats.h"
#include "core/install/InstallEngine.h"

#include <BinaryData.h>

// Blocks of the resource catalogue, found by the names the format table gives.
namespace ot::embedded
{
    struct Block
    {
        const char* data = nullptr;
        int size = 0;
    };

    inline Block named (const char* resourceName)
    {
        Block block;
        block.data = BinaryData::getNamedResource (resourceName, block.size);
        return block;
    }

    // The payload archive of a format, by format index.
    inline Block archive (size_t format)
    {
        return named (formats::rows[format].archiveResource);
    }

    // The install or uninstall step of a format into its folder, with the
    // format's embedded archive.
    inline install::Step step (size_t format, const juce::File& folder)
    {
        const auto block = archive (format);
        install::Step s;
        s.folder = folder;
        s.bundleName = formats::bundleName (format);
        s.archiveData = block.data;
        s.archiveSize = (size_t) block.size;
        return s;
    }
} // namespace ot::embedded
