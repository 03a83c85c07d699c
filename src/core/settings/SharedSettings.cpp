#include "SharedSettings.h"

#include "core/files/DurableWrite.h"
#include "core/files/FileOps.h"
#include "core/files/Utf8.h"
#include "XmlGuard.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ot::settings
{
    const char* const noteText =
        "These are the paths that all Orvane Tessik installers will use for their respective formats. Edit them to "
        "personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; "
        "follow the naming and separator conventions exactly as you see them, or you could end up with unintended "
        "consequences. If you delete this file, the next time you run the Plugin Manager for any OT product, a new "
        "one with the default locations will be written.";

    namespace
    {
        // The bytes of a regular file (or of one a link points to), at most
        // maxFileSize of them. Nothing for a FIFO, a device, a socket or a
        // folder: opening without blocking and asking the open descriptor
        // means none of them can hold up start-up or read without end.
        std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file)
        {
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

            if (fd < 0)
                return std::nullopt;

            std::optional<juce::MemoryBlock> data;
            struct stat info;

            if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxFileSize)
            {
                // One byte more than allowed tells a file that grew meanwhile.
                juce::MemoryBlock bytes ((size_t) info.st_size + 1);
                size_t got = 0;

                for (;;)
                {
                    if (got == bytes.getSize())
                    {
                        if (got > (size_t) maxFileSize)
                            break;
                        bytes.setSize (juce::jmin (got * 2, (size_t) maxFileSize + 1));
                    }

                    const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);

                    if (n < 0 && errno == EINTR)
                        continue;

                    if (n < 0)
                    {
                        got = (size_t) maxFileSize + 1;
                        break;
                    }

                    if (n == 0)
                        break;

                    got += (size_t) n;
                }

                if (got <= (size_t) maxFileSize)
                {
                    bytes.setSize (got);
                    data = std::move (bytes);
                }
            }

            ::close (fd);
            return data;
        }

        void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
                out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
            else if (c < 0x10000)
                out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
            else
                out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)),
                         (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
        }

        // UTF-16 after its byte-order mark, as UTF-8: nothing for an odd
        // length, a NUL or a surrogate without its pair. (The framework's
        // decoder keeps each half of a pair as a character of its own, and
        // a lone one too: both make text that is not UTF-8.)
        std::optional<std::string> utf8FromUtf16 (const juce::uint8* bytes, size_t size, bool bigEndian)
        {
            if (size % 2 != 0)
                return std::nullopt;

            const auto unit = [&] (size_t i)
            { return (juce::uint32) (bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8)); };

            std::string out;
            out.reserve (size);

            for (size_t i = 0; i < size; i += 2)
            {
                auto c = unit (i);

                if (c == 0 || (c >= 0xdc00 && c <= 0xdfff))
                    return std::nullopt;

                if (c >= 0xd800 && c <= 0xdbff)
                {
                    if (i + 4 > size)
                        return std::nullopt;

                    const auto low = unit (i + 2);

                    if (low < 0xdc00 || low > 0xdfff)
                        return std::nullopt;

                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }

                appendUtf8 (out, c);
            }

            return out;
        }

        // The document's text, from UTF-8 (strict, no NUL) or UTF-16 with its
        // byte-order mark: text in which every character is as the file
        // has it, whatever its encoding. Nothing for anything else.
        std::optional<juce::String> decode (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);

            if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            {
                const auto utf8 = utf8FromUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe);

                if (! utf8.has_value())
                    return std::nullopt;

                return juce::String::fromUTF8 (utf8->data(), (int) utf8->size());
            }

            if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
                bytes += 3, size -= 3;

            if (! utf8::isWholeText (bytes, size))
                return std::nullopt;

            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
        }

        // Each copy of the text goes as soon as the next is made: a file may
        // be 16 MiB.
        Folders foldersInText (juce::String text)
        {
            Folders found;
            auto plain = xmlguard::readerText (text);
            text = {};

            if (! plain.has_value())
                return found;

            const auto root = juce::XmlDocument::parse (*plain);
            plain.reset();

            if (root == nullptr)
                return found;

            for (size_t i = 0; i < found.size(); ++i)
                found[i] = paths::folderFromValue (root->getStringAttribute (formats::rows[i].settingsAttribute));

            return found;
        }

        void read (const juce::File& file, Folders& folders)
        {
            auto data = readRegularFile (file);

            if (! data.has_value())
                return;

            auto text = decode (data->getData(), data->getSize());
            data.reset();

            if (! text.has_value())
                return;

            const auto found = foldersInText (std::move (*text));

            for (size_t i = 0; i < folders.size(); ++i)
            {
                // An absent or empty value would put bundles at the file-system
                // root, and one that names no usable folder is no better: keep
                // the default instead.
                if (found[i] == juce::File())
                    continue;

                folders[i] = found[i];

                // Start-up only names the folder; an install makes it durable.
                // One that cannot be made now is given up on here, without
                // keeping the others from being made: the install fails on it
                // and says why.
                (void) fileops::attempt ([&] { fileops::makeFolders (found[i], false); });
            }
        }

        void write (const juce::File& file, const Folders& folders)
        {
            juce::MemoryOutputStream bytes;
            createDocument (folders)->writeTo (bytes, juce::XmlElement::TextFormat());
            durable::createFile (file.getParentDirectory(), fileName, bytes.getData(), bytes.getDataSize());
        }

        // Earlier versions wrote through a temporary file of the framework,
        // "PluginManagerSettings_temp<hex>.txt", which a kill left behind.
        bool isEarlierTemporaryName (const std::string& entry)
        {
            const std::string prefix = "PluginManagerSettings_temp", suffix = ".txt";

            if (entry.size() <= prefix.size() + suffix.size() || entry.size() > prefix.size() + 8 + suffix.size()
                || entry.compare (0, prefix.size(), prefix) != 0
                || entry.compare (entry.size() - suffix.size(), suffix.size(), suffix) != 0)
                return false;

            for (auto i = prefix.size(); i < entry.size() - suffix.size(); ++i)
                if (! ((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f')))
                    return false;

            return true;
        }

        // What a killed write of ours left in the shared folder: only exactly
        // our temporary names, and only this user's regular files.
        void removeDebris (const juce::File& folder)
        {
            durable::removeOwnFiles (folder,
                                     [] (const std::string& entry) {
                                         return durable::isTemporaryName (entry, fileName)
                                                || isEarlierTemporaryName (entry);
                                     });
        }
    } // namespace

    void resolve (const juce::File& folder, Folders& folders)
    {
        // No home that can be named: nothing to read, nowhere to write.
        if (folder == juce::File())
            return;

        removeDebris (folder);

        const auto file = settingsFile (folder);
        struct stat info;

        // Anything at that name, even a dangling link, is read and never
        // replaced; only a missing file is written.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
            read (file, folders);
        else if (errno == ENOENT)
            // The edge of the write: it fails quietly, leaving nothing, when
            // the settings folder does not exist (it is never created here,
            // so a machine without the maker's folder keeps the defaults) or
            // cannot be written.
            (void) fileops::attempt ([&] { write (file, folders); });
    }

    Folders foldersInDocument (const void* data, size_t size)
    {
        auto text = decode (data, size);
        return text.has_value() ? foldersInText (std::move (*text)) : Folders {};
    }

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
