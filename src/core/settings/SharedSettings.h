#pragma once

#include "core/formats/Formats.h"
#include "PathValue.h"

#include <juce_core/juce_core.h>

// The settings file that every installer of the maker shares. It names the
// destination folder of each plug-in format. No GUI here: tests call it
// directly with a temporary HOME.
namespace ot::settings
{
    using Folders = formats::Folders;

    inline constexpr const char* fileName = "PluginManagerSettings.txt";
    inline constexpr const char* rootName = "Plugin_Manager_Settings";
    inline constexpr const char* noteAttribute = "Important_Note:";
    extern const char* const noteText;

    // A file this large is no settings file: it is left alone and the
    // defaults stay.
    inline constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;

    // "Music/Orvane Tessik" below the home folder, whatever the desktop
    // calls its music folder; File() when the home cannot be named.
    inline juce::File settingsFolder()
    {
        const auto home = paths::homeFolder();
        return home == juce::File() ? juce::File() : home.getChildFile ("Music/Orvane Tessik");
    }

    inline juce::File settingsFile (const juce::File& folder)
    {
        return folder.getChildFile (fileName);
    }

    // Reads the file in settingsFolder, or writes it with the folders given
    // when nothing is there; leaves in folders what to install into.
    // Only a regular file (or a link to one) is read; anything else at that
    // name is left alone and the folders stay as given. Never creates
    // settingsFolder; creates a folder that the file names and that does
    // not exist yet.
    void resolve (const juce::File& settingsFolder, Folders& folders);

    // The folders a settings document names, by format: File() for each
    // that it names no usable folder for, and for all of them when the
    // bytes are no plain document in strict UTF-8 or UTF-16. Makes nothing.
    Folders foldersInDocument (const void* data, size_t size);

    // The document this installer writes for the given folders.
    std::unique_ptr<juce::XmlElement> createDocument (const Folders& folders);
} // namespace ot::settings
