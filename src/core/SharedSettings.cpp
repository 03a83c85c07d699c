/*
 * Lets installers share one settings file that holds the destination folder of each format.
 * resolve receives the folders already filled with defaults: if the file exists, read overrides
 * them one by one, otherwise write saves them as a new file. read checks size, encoding and
 * document form before it parses, and on any refusal the defaults stand. folders and formats::rows
 * are used with the same index throughout, so their orders must match.
 */
#include "SharedSettings.h"

#include "XmlGuard.h"

namespace ot::settings
{
    // Stored as an attribute for whoever edits the file; read does not look at it.
    const char* const noteText =
        "These are the paths that all Orvane Tessik installers will use for their respective formats. Edit them to "
        "personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; "
        "follow the naming and separator conventions exactly as you see them, or you could end up with unintended "
        "consequences. If you delete this file, the next time you run the Plugin Manager for any OT product, a new "
        "one with the default locations will be written.";

    namespace
    {
        // Reports nothing to the caller: each early return leaves folders exactly as it came in.
        void read (const juce::File& file, Folders& folders)
        {
            // Checked before loading, so that an oversized file is not pulled into memory.
            if (file.getSize() > maxFileSize)
                return;

            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
                return;

            const auto* bytes = static_cast<const juce::uint8*> (data.getData());
            // Text that opens with a UTF-16 byte-order mark, in either byte order, is not UTF-8
            // and has to bypass the check below. The size test comes first because the two bytes
            // may not exist.
            const bool utf16 = data.getSize() >= 2
                               && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

            if (! utf16 && ! xmlguard::isStrictUtf8 (data.getData(), data.getSize()))
                return;

            // Decodes a byte-order mark (UTF-8 or UTF-16) as the file reader would.
            const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

            // Has to come before the parse, so that text refused here does not reach the XML
            // parser.
            if (! xmlguard::isPlainDocument (text))
                return;

            const auto root = juce::XmlDocument::parse (text);

            if (root == nullptr)
                return;

            for (size_t i = 0; i < folders.size(); ++i)
            {
                const auto value = root->getStringAttribute (formats::rows[i].settingsAttribute);

                // An absent or empty value would put bundles at the file-system
                // root: keep the default instead.
                if (value.isEmpty())
                    continue;

                folders[i] = folderFromValue (value);

                // The configured path stays in folders even if the folder cannot be created.
                if (! folders[i].exists())
                    folders[i].createDirectory();
            }
        }

        void write (const juce::File& file, const Folders& folders)
        {
            // Fails quietly when the settings folder does not exist: it is never
            // created here, so a machine without the maker's folder keeps the
            // defaults.
            if (! file.getParentDirectory().isDirectory())
                return;

            createDocument (folders)->writeTo (file, juce::XmlElement::TextFormat());
        }
    } // namespace

    void resolve (const juce::File& folder, Folders& folders)
    {
        const auto file = settingsFile (folder);

        if (file.existsAsFile())
            read (file, folders);
        else
            write (file, folders);
    }

    // Resolves ".." purely on the text, without consulting links on disk: "/a/b/../c" becomes
    // "/a/c".
    juce::File folderFromValue (const juce::String& value)
    {
        auto steps = juce::StringArray::fromTokens (value, "/", "");

        // Compares whole steps, so a name such as "a..b" does not count as a step up.
        if (! steps.contains (".."))
            return juce::File (value);

        juce::String path;
        if (value.startsWith ("~/"))
        {
            path = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
            // Drops the "~" step, which the home path now stands for.
            steps.remove (0);
        }
        else if (! value.startsWith ("/"))
        {
            path = juce::File::getCurrentWorkingDirectory().getFullPathName();
        }

        auto resolved = juce::StringArray::fromTokens (path, "/", "");
        resolved.removeEmptyStrings();

        for (const auto& step : steps)
        {
            if (step.isEmpty() || step == ".")
                continue;

            if (step == "..")
            {
                // At the root there is nothing left to drop, so "/../x" becomes "/x".
                if (! resolved.isEmpty())
                    resolved.remove (resolved.size() - 1);
            }
            else
            {
                resolved.add (step);
            }
        }

        return juce::File ("/" + resolved.joinIntoString ("/"));
    }

    // Attributes are written in the order they are set, so the note comes first and the folders
    // follow.
    std::unique_ptr<juce::XmlElement> createDocument (const Folders& folders)
    {
        auto root = std::make_unique<juce::XmlElement> (rootName);
        root->setAttribute (noteAttribute, noteText);

        // The maker's other installers write CLAP first.
        for (const size_t i : { 1, 0, 2 })
            root->setAttribute (formats::rows[i].settingsAttribute, folders[i].getFullPathName());

        return root;
    }
} // namespace ot::settings
