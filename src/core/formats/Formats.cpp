#include "Formats.h"

#include "Product.h"

namespace ot::formats
{
    juce::StringArray column (const char* Row::*field)
    {
        juce::StringArray values;

        for (const auto& row : rows)
            values.add (row.*field);

        return values;
    }

    juce::String bundleName (size_t format)
    {
        // The product's name with its first space made an underscore, as the
        // bundles of the maker's other installers are named.
        return juce::String (product::name).replaceFirstOccurrenceOf (" ", "_") + rows[format].extension;
    }

    Folders defaultFolders (const juce::File& home)
    {
        Folders folders;

        // No home that can be named: no default folders either, rather than
        // folders at the file-system root.
        if (home == juce::File())
            return folders;

        for (size_t i = 0; i < count; ++i)
            folders[i] = home.getChildFile (rows[i].defaultFolder);

        return folders;
    }
} // namespace ot::formats
