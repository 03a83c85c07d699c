/*
 * Puts a small file into a folder under its final name in one step, and clears out leftovers of
 * writers that were cut off. The bytes are written and synced while the file has no name, or only
 * a temporary one; a hard link then gives it the real name, and the folder is synced last. create
 * falls back on createThroughTemporaryName when the nameless way is refused. Each opens the folder
 * first and works relative to that descriptor, so its steps act on one folder even if the path is
 * renamed meanwhile.
 */
#include "NewFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace ot::newfile
{
    namespace
    {
        using juce::Result;

        // Reads errno when called, so it belongs straight after the failing system call, before
        // another one overwrites the cause.
        Result failure (const juce::String& what)
        {
            return Result::fail (what + ": " + juce::String (std::strerror (errno)));
        }

        // A descriptor closed when it goes out of scope.
        struct Fd
        {
            int fd = -1;
            explicit Fd (int f)
                : fd (f)
            {
            }
            ~Fd()
            {
                if (fd >= 0)
                    ::close (fd);
            }
            // A copy would close the same number twice, and by the second time that number could
            // belong to another open file.
            Fd (const Fd&) = delete;
            Fd& operator= (const Fd&) = delete;
        };

        Result writeAll (int fd, const juce::MemoryBlock& bytes, const juce::String& shown)
        {
            const auto* data = static_cast<const char*> (bytes.getData());

            for (size_t done = 0; done < bytes.getSize();)
            {
                // write may take fewer bytes than offered: if 4 of 10 are taken, the next round
                // offers the 6 that start at data + 4.
                const auto n = ::write (fd, data + done, bytes.getSize() - done);

                if (n < 0 && errno == EINTR)
                    continue;

                // Zero counts as a failure too, because a write that makes no progress would keep
                // this loop running forever.
                if (n <= 0)
                    return failure ("cannot write " + shown);

                done += (size_t) n;
            }

            // The content must reach the disk before the caller links the name, or a crash could
            // leave the name on an incomplete file.
            if (::fsync (fd) != 0)
                return failure ("cannot sync " + shown);

            return Result::ok();
        }

        // Syncing a file does not make its directory entry durable; that takes an fsync on the
        // folder itself.
        Result syncFolder (int folderFd, const juce::String& shown)
        {
            return ::fsync (folderFd) == 0 ? Result::ok() : failure ("cannot sync " + shown);
        }
    } // namespace

    // For "a.xml" this gives ".a.xml.tmp-"; the leading dot hides the file from ordinary listings.
    juce::String temporaryPrefix (const juce::String& name)
    {
        return "." + name + ".tmp-";
    }

    Result create (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto folderPath = folder.getFullPathName();
        const Fd dir (::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (dir.fd < 0)
            return failure ("cannot open " + folderPath);

        // Until it is linked, this file exists only through its descriptor, so every early return
        // below, or a killed process, makes it vanish without cleanup.
        const Fd file (::openat (dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));

        if (file.fd < 0)
        {
            // File systems without nameless files say so in one of these ways.
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
                return createThroughTemporaryName (folder, name, bytes);

            return failure ("cannot create a file in " + folderPath);
        }

        const auto shown = folder.getChildFile (name).getFullPathName();

        if (auto r = writeAll (file.fd, bytes, shown); r.failed())
            return r;

        // Naming a nameless file by its descriptor needs no privilege this
        // way, where AT_EMPTY_PATH would.
        const auto self = "/proc/self/fd/" + std::to_string (file.fd);

        // linkat fails with EEXIST when the name is taken, which is what keeps an existing file
        // from being replaced.
        if (::linkat (AT_FDCWD, self.c_str(), dir.fd, name.toRawUTF8(), AT_SYMLINK_FOLLOW) != 0)
        {
            // No /proc to name it by: the nameless file goes with its descriptor.
            if (errno == ENOENT)
                return createThroughTemporaryName (folder, name, bytes);

            return failure ("cannot link " + shown);
        }

        return syncFolder (dir.fd, folderPath);
    }

    Result createThroughTemporaryName (const juce::File& folder, const juce::String& name,
                                       const juce::MemoryBlock& bytes)
    {
        const auto folderPath = folder.getFullPathName();
        const Fd dir (::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (dir.fd < 0)
            return failure ("cannot open " + folderPath);

        // Random names until one is free; O_EXCL never opens another's file.
        juce::Random random;
        std::string temporary;
        int fd = -1;

        // Only a name collision is worth another try; any other error would come back with every
        // name, so it ends the attempt at once.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            temporary = (temporaryPrefix (name) + juce::String::toHexString (random.nextInt64())).toStdString();
            fd = ::openat (dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd < 0 && errno != EEXIST)
                return failure ("cannot create a file in " + folderPath);
        }

        if (fd < 0)
            return Result::fail ("no free temporary name in " + folderPath);

        const Fd file (fd);
        const auto shown = folder.getChildFile (name).getFullPathName();
        auto result = writeAll (file.fd, bytes, shown);

        // A link, not a rename: a file that appeared meanwhile is not replaced.
        if (result.wasOk() && ::linkat (dir.fd, temporary.c_str(), dir.fd, name.toRawUTF8(), 0) != 0)
            result = failure ("cannot link " + shown);

        // The temporary name goes whether or not the link worked. An earlier failure is kept as
        // the result, since it is the real cause.
        if (::unlinkat (dir.fd, temporary.c_str(), 0) != 0 && result.wasOk())
            result = failure ("cannot remove " + folderPath + "/" + temporary);

        // Comes after both the link and the removal, so that one sync makes the two changes
        // durable together.
        if (result.wasOk())
            result = syncFolder (dir.fd, folderPath);

        return result;
    }

    int removeStale (const juce::File& folder, const std::string& pattern, juce::RelativeTime minAge)
    {
        const Fd dirFd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (dirFd.fd < 0)
            return 0;

        // closedir also closes the descriptor its stream was built on, so the stream gets a
        // duplicate and dirFd stays usable for the calls in the loop.
        const auto dupFd = ::dup (dirFd.fd);
        auto* dir = dupFd >= 0 ? ::fdopendir (dupFd) : nullptr;

        if (dir == nullptr)
        {
            if (dupFd >= 0)
                ::close (dupFd);
            return 0;
        }

        const std::regex matcher (pattern);
        const auto now = std::time (nullptr);
        int removed = 0;

        while (const auto* entry = ::readdir (dir))
        {
            if (! std::regex_match (entry->d_name, matcher))
                continue;

            struct stat info;

            // Without following links, a symbolic link is judged as itself, is not a regular file
            // and so stays.
            if (::fstatat (dirFd.fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
                continue;

            // With a minAge of 60 seconds, a file changed 59 seconds ago stays and one changed 60
            // seconds ago goes. A time in the future gives a negative age, which also stays.
            if ((double) (now - info.st_mtime) < minAge.inSeconds())
                continue;

            if (::unlinkat (dirFd.fd, entry->d_name, 0) == 0)
                ++removed;
        }

        ::closedir (dir);
        return removed;
    }
} // namespace ot::newfile
