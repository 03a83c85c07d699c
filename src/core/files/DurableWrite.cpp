#include "DurableWrite.h"

#include "FileOps.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ot::durable
{
    using fileops::Descriptor;
    using fileops::failSystem;

    namespace
    {
        constexpr const char* tempInfix = ".new-";
        constexpr int tempRandomLength = 6;
        // The mode a file stream creates files with; the umask still applies.
        constexpr mode_t fileMode = 0644;

        std::string temporaryPrefix (const char* name)
        {
            return std::string (".") + name + tempInfix;
        }

        void writeAll (int fd, const void* data, size_t size, const juce::String& shownPath)
        {
            const auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                const auto n = ::write (fd, bytes, size);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                {
                    if (n == 0)
                        errno = EIO;
                    failSystem (shownPath, "write");
                }

                bytes += n;
                size -= (size_t) n;
            }
        }

        // Names the unnamed file fd in dir. /proc's link works for every
        // user; AT_EMPTY_PATH needs a capability, so it only comes second.
        bool linkUnnamed (int fd, int dir, const char* name)
        {
            char procPath[64];
            std::snprintf (procPath, sizeof (procPath), "/proc/self/fd/%d", fd);

            if (::linkat (AT_FDCWD, procPath, dir, name, AT_SYMLINK_FOLLOW) == 0)
                return true;

            if (errno == EEXIST)
                return false;

            const auto procError = errno;

            if (::linkat (fd, "", dir, name, AT_EMPTY_PATH) == 0)
                return true;

            if (errno != EEXIST)
                errno = procError;

            return false;
        }

        bool refusesUnnamedFiles (int error)
        {
            // EISDIR: a kernel that does not know O_TMPFILE reads it as O_DIRECTORY.
            return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
        }

        bool refusesFlags (int error)
        {
            return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
        }

        // temp -> name without replacing anything at name: RENAME_NOREPLACE,
        // else a hard link, else (file systems with neither) a plain rename
        // once name is seen to be absent.
        bool publish (int dir, const char* temp, const char* name)
        {
            if (::renameat2 (dir, temp, dir, name, RENAME_NOREPLACE) == 0)
                return true;

            if (! refusesFlags (errno))
                return false;

            if (::linkat (dir, temp, dir, name, 0) == 0)
            {
                ::unlinkat (dir, temp, 0);
                return true;
            }

            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
                return false;

            struct stat info;

            if (::fstatat (dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            {
                errno = EEXIST;
                return false;
            }

            return errno == ENOENT && ::renameat (dir, temp, dir, name) == 0;
        }

        void createNamed (int dir, const char* name, const void* data, size_t size, const juce::String& shownPath)
        {
            const auto prefix = temporaryPrefix (name);
            const juce::String alphabet ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
            juce::Random random;
            std::string temp;
            Descriptor fd;

            for (int attempt = 0; attempt < 100 && ! fd.isOpen(); ++attempt)
            {
                temp = prefix;
                for (int i = 0; i < tempRandomLength; ++i)
                    temp += (char) alphabet[random.nextInt (alphabet.length())];

                fd.reset (::openat (dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode));

                if (! fd.isOpen() && errno != EEXIST)
                    failSystem (shownPath, "open");
            }

            if (! fd.isOpen())
                failSystem (shownPath, "open");

            try
            {
                writeAll (fd.get(), data, size, shownPath);

                if (::fsync (fd.get()) != 0)
                    failSystem (shownPath, "fsync");

                if (! fd.close())
                    failSystem (shownPath, "close");

                if (! publish (dir, temp.c_str(), name))
                    failSystem (shownPath, "rename");
            }
            catch (const fileops::Failure&)
            {
                // Undone: the temporary name goes again, and the failure goes on.
                ::unlinkat (dir, temp.c_str(), 0);
                throw;
            }
        }
    } // namespace

    void createFile (const juce::File& folder, const char* name, const void* data, size_t size)
    {
        const auto shownPath = folder.getChildFile (name).getFullPathName();
        Descriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (! dir.isOpen())
            failSystem (folder.getFullPathName(), "open");

        Descriptor fd (::openat (dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, fileMode));

        if (fd.isOpen())
        {
            // Unnamed until it is complete and on disk: a kill before the
            // link leaves nothing, one after it leaves the whole file.
            writeAll (fd.get(), data, size, shownPath);

            if (::fsync (fd.get()) != 0)
                failSystem (shownPath, "fsync");

            if (! linkUnnamed (fd.get(), dir.get(), name))
                failSystem (shownPath, "link");
        }
        else if (! refusesUnnamedFiles (errno))
        {
            failSystem (shownPath, "open");
        }
        else
        {
            createNamed (dir.get(), name, data, size, shownPath);
        }

        // The new entry itself survives a power cut only once the folder is synced.
        fileops::sync (dir.get(), folder.getFullPathName());
    }

    bool isTemporaryName (const std::string& entry, const char* name)
    {
        const auto prefix = temporaryPrefix (name);

        if (entry.size() != prefix.size() + tempRandomLength || entry.compare (0, prefix.size(), prefix) != 0)
            return false;

        for (size_t i = prefix.size(); i < entry.size(); ++i)
        {
            const auto c = entry[i];
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }

        return true;
    }

    int removeOwnFiles (const juce::File& folder, const std::function<bool (const std::string&)>& matches)
    {
        Descriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (! dir.isOpen())
            return 0;

        // Best effort: a folder that cannot be listed keeps what it holds
        // until the next time.
        const auto entries = fileops::valueOr (std::vector<std::string> {}, [&]
                                               { return fileops::listFolder (dir.get(), folder.getFullPathName()); });

        int removed = 0;

        for (const auto& entry : entries)
        {
            struct stat info;

            if (! matches (entry) || ::fstatat (dir.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
                || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
                continue;

            if (::unlinkat (dir.get(), entry.c_str(), 0) == 0)
                ++removed;
        }

        return removed;
    }
} // namespace ot::durable
