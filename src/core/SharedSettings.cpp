#include "SharedSettings.h"

namespace ot
{
    const char* const SharedSettings::noteText =
        "These are the paths that all Orvane Tessik installers will use for their respective formats. Edit them to "
        "personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; "
        "follow the naming and separator conventions exactly as you see them, or you could end up with unintended "
        "consequences. If you delete this file, the next time you run the Plugin Manager for any OT product, a new "
        "one with the default locations will be written.";

    const std::array<const char*, 3> SharedSettings::pathAttributes { "VST3_Path", "CLAP_Path", "LV2_Path" };

    void SharedSettings::resolve (const juce::File& folder, Folders& folders)
    {
        const auto file = settingsFile (folder);

        if (file.existsAsFile())
            read (file, folders);
        else
            write (file, folders);
    }

    void SharedSettings::read (const juce::File& file, Folders& folders)
    {
        if (file.getSize() > maxFileSize)
            return;

        const auto text = file.loadFileAsString();

        if (! nestingWithinLimit (text))
            return;

        const auto root = juce::XmlDocument::parse (text);

        if (root == nullptr)
            return;

        for (size_t i = 0; i < folders.size(); ++i)
        {
            const auto value = root->getStringAttribute (pathAttributes[i]);

            // An absent or empty value would put bundles at the file-system
            // root: keep the default instead.
            if (value.isEmpty())
                continue;

            folders[i] = juce::File (value);

            if (! folders[i].exists())
                folders[i].createDirectory();
        }
    }

    std::unique_ptr<juce::XmlElement> SharedSettings::createDocument (const Folders& folders)
    {
        auto root = std::make_unique<juce::XmlElement> (rootName);
        root->setAttribute (noteAttribute, noteText);
        root->setAttribute ("CLAP_Path", folders[1].getFullPathName());
        root->setAttribute ("VST3_Path", folders[0].getFullPathName());
        root->setAttribute ("LV2_Path", folders[2].getFullPathName());
        return root;
    }

    void SharedSettings::write (const juce::File& file, const Folders& folders)
    {
        // Fails quietly when the settings folder does not exist: it is never
        // created here, so a machine without the maker's folder keeps the
        // defaults.
        if (! file.getParentDirectory().isDirectory())
            return;

        createDocument (folders)->writeTo (file, juce::XmlElement::TextFormat());
    }

    bool SharedSettings::nestingWithinLimit (const juce::String& text)
    {
        // A light scan: counts open elements, skipping comments, CDATA,
        // declarations and quoted attribute values. It only has to be right
        // for well-formed text; anything odd is left to the parser.
        int depth = 0;
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            {
                const auto end = p.indexOf (juce::CharPointer_ASCII ("-->"));
                if (end < 0)
                    return true;
                p += end + 3;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            {
                const auto end = p.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (end < 0)
                    return true;
                p += end + 3;
                continue;
            }

            ++p;
            const auto first = *p;

            if (first == '/')
            {
                --depth;
                continue;
            }

            const bool opensElement = first != '?' && first != '!';

            // Walk to the end of the tag, stepping over quoted values.
            juce::juce_wchar previous = 0;
            juce::juce_wchar quote = 0;

            while (! p.isEmpty())
            {
                const auto c = *p;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
                ++p;
            }

            if (opensElement && previous != '/')
                if (++depth > maxNestingDepth)
                    return false;
        }

        return true;
    }
} // namespace ot
