#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The plug-in formats this installer handles, in their fixed order: every
// array indexed by format (selection, folders, buttons, icons) follows it.
namespace ot::formats
{
    struct Row
    {
        const char* name;              // display and button name
        const char* extension;         // of the bundle
        const char* settingsAttribute; // in the shared settings file
        const char* defaultFolder;     // below the home folder
        const char* archiveResource;   // the payload archive in the resource catalogue
        const char* iconResource;      // the row's icon in the resource catalogue
    };

    inline constexpr std::array<Row, 3> rows { {
        { "VST3", ".vst3", "VST3_Path", ".vst3", "vst3_zip", "icon_vst3_svg" },
        { "CLAP", ".clap", "CLAP_Path", ".clap", "clap_zip", "icon_clap_svg" },
        { "LV2", ".lv2", "LV2_Path", ".lv2", "lv2_zip", "icon_lv2_svg" },
    } };

    inline constexpr size_t count = rows.size();

    using Folders = std::array<juce::File, count>;

    // One column of the table, in table order.
    juce::StringArray column (const char* Row::*field);

    // The product's bundle in that format, e.g. "Pellum.vst3".
    juce::String bundleName (size_t format);

    // The default destination folders below the given home folder; empty
    // ones for an empty home.
    Folders defaultFolders (const juce::File& home);
} // namespace ot::formats
