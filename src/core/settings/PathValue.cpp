/*
 * Turns path text from the environment, the user database or a settings value into a juce::File.
 * Text is first checked against the size limits and for strict UTF-8. A settings value then gets a
 * home or the working directory put in front unless it is absolute, and normalise flattens the
 * result before a File is built from it. An empty File is the answer for whatever cannot be named,
 * and no folder is created here.
 */
#include "PathValue.h"

#include "XmlGuard.h"
#include "core/files/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ot::paths
{
    namespace
    {
        // Counts runs of bytes between slashes, so "/a//b/" gives 2. It sees the text before
        // normalise does, so "." and ".." count as well.
        int countComponents (const char* p)
        {
            int n = 0;

            for (bool inside = false; *p != 0; ++p)
            {
                if (*p == '/')
                    inside = false;
                else if (! inside)
                    inside = true, ++n;
            }

            return n;
        }

        bool withinLimits (const char* bytes)
        {
            return std::strlen (bytes) <= (size_t) maxPathBytes && countComponents (bytes) <= maxComponents;
        }

        // A folder from the bytes of a home path: only when a juce::File can
        // hold exactly those bytes.
        juce::File homeFromBytes (const char* bytes)
        {
            if (bytes == nullptr || bytes[0] != '/' || ! withinLimits (bytes)
                || ! xmlguard::isStrictUtf8 (bytes, std::strlen (bytes)))
                return {};

            return juce::File (normalise (juce::String::fromUTF8 (bytes)));
        }

        juce::File homeOfUser (const juce::String& name)
        {
            // The entry lies in storage that a later user lookup may overwrite, so its folder is
            // turned into a File at once.
            if (const auto* pw = ::getpwnam (name.toRawUTF8()))
                return homeFromBytes (pw->pw_dir);

            return {};
        }
    } // namespace

    juce::File homeFolder()
    {
        const char* env = std::getenv ("HOME");

        // An absolute HOME decides alone: when homeFromBytes rejects it the answer is File(), and
        // the user database is not asked.
        if (env != nullptr && env[0] == '/')
            return homeFromBytes (env);

        // Unset, empty or relative: an empty HOME would otherwise put the
        // home at the file-system root.
        if (const auto* pw = ::getpwuid (::getuid()))
            return homeFromBytes (pw->pw_dir);

        return {};
    }

    juce::String normalise (const juce::String& absolutePath)
    {
        const char* text = absolutePath.toRawUTF8();
        // Each step points into absolutePath's own bytes, so the string must stay unchanged until
        // out is built.
        std::vector<std::pair<const char*, size_t>> steps;

        for (const char* p = text; *p != 0;)
        {
            while (*p == '/')
                ++p;

            const char* start = p;
            while (*p != 0 && *p != '/')
                ++p;

            const auto length = (size_t) (p - start);

            // The length is 0 only after trailing slashes, when the text has ended.
            if (length == 0 || (length == 1 && start[0] == '.'))
                continue;

            if (length == 2 && start[0] == '.' && start[1] == '.')
            {
                // "/a/../../b" drops "a", finds nothing more to drop, and ends as "/b".
                if (! steps.empty())
                    steps.pop_back();
                continue;
            }

            steps.emplace_back (start, length);
        }

        if (steps.empty())
            return "/";

        std::string out;
        out.reserve (std::strlen (text));

        for (const auto& [start, length] : steps)
            out.append ("/").append (start, length);

        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    juce::File folderFromValue (const juce::String& value)
    {
        // The limits apply to the value as written, before a folder is put in front.
        if (value.isEmpty() || ! withinLimits (value.toRawUTF8())
            || ! utf8::isWholeText (value.toRawUTF8(), value.getNumBytesAsUTF8()))
            return {};

        juce::String path;

        if (value.startsWithChar ('~'))
        {
            const auto user = value.substring (1).upToFirstOccurrenceOf ("/", false, false);
            const auto home = user.isEmpty() ? homeFolder() : homeOfUser (user);

            // An unknown user, or a home that cannot be named.
            if (home == juce::File())
                return {};

            // A bare "~" has no slash, so nothing follows the home but the "/" that normalise
            // drops.
            path = home.getFullPathName() + "/" + value.fromFirstOccurrenceOf ("/", false, false);
        }
        else if (value.startsWithChar ('/'))
        {
            path = value;
        }
        else
        {
            path = juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + value;
        }

        // Nothing is left for the File constructor to clean up.
        return juce::File (normalise (path));
    }
} // namespace ot::paths
