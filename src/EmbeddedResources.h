#pragma once

#include "core/Formats.h"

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
} // namespace ot::embedded
