#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace ot
{
    // The settings file that every installer of the maker shares. It names the
    // destination folder of each plug-in format. No GUI here: tests call it
    // directly with a temporary HOME.
    class SharedSettings final
    {
    public:
        // Indexed like the format table: 0 VST3, 1 CLAP, 2 LV2.
        using Folders = std::array<juce::File, 3>;

        static constexpr const char* fileName = "PluginManagerSettings.txt";
        static constexpr const char* rootName = "Plugin_Manager_Settings";
        static constexpr const char* noteAttribute = "Important_Note:";
        static const char* const noteText;

        // Attribute names by format index.
        static const std::array<const char*, 3> pathAttributes;

        // A file this large is no settings file: it is left alone and the
        // defaults stay.
        static constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;

        // Deeper nesting than this is no settings file either; it also keeps
        // the recursive XML reader off the end of the stack.
        static constexpr int maxNestingDepth = 64;

        // "Music/Orvane Tessik" below the home folder, whatever the desktop
        // calls its music folder.
        static juce::File settingsFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music/Orvane Tessik");
        }

        static juce::File settingsFile (const juce::File& folder) { return folder.getChildFile (fileName); }

        // Reads the file in settingsFolder, or writes it with the folders given
        // when it does not exist; leaves in folders what to install into.
        // Never creates settingsFolder; creates a folder that the file names
        // and that does not exist yet.
        static void resolve (const juce::File& settingsFolder, Folders& folders);

        // The document this installer writes for the given folders.
        static std::unique_ptr<juce::XmlElement> createDocument (const Folders& folders);

        // True when the text is plain enough to hand to the XML reader: no
        // document type declaration (the reader expands its entities, and
        // one that refers to itself never ends), no entity but the five
        // predefined ones and character references to real characters, and
        // elements nested no deeper than maxNestingDepth.
        static bool isPlainDocument (const juce::String& text);

        // True for well-formed UTF-8: no overlong forms, surrogates or
        // values past U+10FFFF, which the string decoder would turn into
        // other characters (an overlong "/" among them).
        static bool isStrictUtf8 (const void* data, size_t size);

        // The folder a path value names. "~/" is the home folder and a
        // relative value is taken from the working directory, as the File
        // constructor does; ".." steps are resolved here first, since that
        // constructor drops them before it anchors the path.
        static juce::File folderFromValue (const juce::String& value);

    private:
        static void read (const juce::File& file, Folders& folders);
        static void write (const juce::File& file, const Folders& folders);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettings)
    };
} // namespace ot
