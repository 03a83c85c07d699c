#include "FileOps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_ATTR_IMMUTABLE
#define STATX_ATTR_IMMUTABLE 0x00000010
#endif
#ifndef STATX_ATTR_APPEND
#define STATX_ATTR_APPEND 0x00000020
#endif
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace ot::fileops
{
    using juce::Result;

    juce::String systemError (int error)
    {
        return juce::String (std::strerror (error));
    }

    Result failure (const juce::String& what)
    {
        const auto error = errno;
        return Result::fail (what + ": " + systemError (error));
    }

    //==============================================================================
    Descriptor::~Descriptor()
    {
        close();
    }

    Descriptor& Descriptor::operator= (Descriptor&& other) noexcept
    {
        if (this != &other)
            reset (std::exchange (other.handle, -1));

        return *this;
    }

    void Descriptor::reset (int fd) noexcept
    {
        close();
        handle = fd;
    }

    bool Descriptor::close() noexcept
    {
        if (handle < 0)
            return true;

        // Linux frees the descriptor even when close fails: never retry.
        const auto ok = ::close (handle) == 0;
        handle = -1;
        return ok;
    }

    //==============================================================================
    namespace
    {
        juce::String child (const juce::String& shownPath, const char* name)
        {
            return shownPath + "/" + juce::String::fromUTF8 (name);
        }

        Result statAt (int dir, const char* name, struct statx& st, const juce::String& shownPath)
        {
            constexpr auto wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID;

            if (::statx (dir, name, AT_SYMLINK_NOFOLLOW, wanted, &st) == 0)
                return Result::ok();

            return failure (shownPath);
        }

        // Immutable or append-only: not even root may unlink it, or anything
        // in it. Where statx does not say, the attribute flags are asked.
        bool isPinned (int dir, const char* name, const struct statx& st)
        {
            constexpr auto pinned = (juce::uint64) (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);

            if ((st.stx_attributes_mask & pinned) == pinned)
                return (st.stx_attributes & pinned) != 0;

            if (! S_ISREG (st.stx_mode) && ! S_ISDIR (st.stx_mode))
                return false;

            Descriptor fd (::openat (dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            int flags = 0;

            // A file system without these flags cannot pin anything.
            return fd.isOpen() && ::ioctl (fd.get(), FS_IOC_GETFLAGS, &flags) == 0
                   && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
        }

        // In a sticky folder only the entry's owner, the folder's owner and a
        // process with CAP_FOWNER may unlink an entry.
        bool stickyForbids (const struct statx& parent, const struct statx& st)
        {
            if ((parent.stx_mode & S_ISVTX) == 0)
                return false;

            const auto me = ::geteuid();
            return me != 0 && st.stx_uid != me && parent.stx_uid != me;
        }

        bool onMount (const struct statx& st, const Mount& mount)
        {
            if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
                && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
                return false;

            // The mount id tells a bind mount of the same file system apart,
            // and stays right on overlayfs, whose files report the device of
            // the layer they come from.
            if (mount.hasId && (st.stx_mask & STATX_MNT_ID) != 0)
                return st.stx_mnt_id == mount.id;

            return makedev (st.stx_dev_major, st.stx_dev_minor) == mount.device;
        }

        // Opens the folder name inside dir (never through a link) into fd and
        // calls visit for each entry in it, stopping at the first failure.
        template <typename Visit>
        Result forEachChild (int dir, const char* name, const juce::String& shownPath, Descriptor& fd, Visit&& visit)
        {
            if (auto r = openFolderAt (dir, name, shownPath, fd); r.failed())
                return r;

            std::vector<std::string> names;

            if (auto r = listFolder (fd.get(), names, shownPath); r.failed())
                return r;

            for (const auto& n : names)
                if (auto r = visit (fd.get(), n.c_str(), child (shownPath, n.c_str())); r.failed())
                    return r;

            return Result::ok();
        }

        Result checkEntry (int dir, const char* name, const struct statx& parent, const Mount& mount,
                           const juce::String& shownPath)
        {
            struct statx st
            {
            };

            if (auto r = statAt (dir, name, st, shownPath); r.failed())
                return r;

            if (! onMount (st, mount))
                return Result::fail (shownPath + " is on another file system (a mount point); nothing was removed");

            if (isPinned (dir, name, st))
                return Result::fail (shownPath + " is immutable or append-only; nothing was removed");

            if (stickyForbids (parent, st))
                return Result::fail (shownPath + " belongs to another user in a sticky folder; nothing was removed");

            if (! S_ISDIR (st.stx_mode))
                return Result::ok();

            if (::faccessat (dir, name, R_OK | W_OK | X_OK, AT_EACCESS) != 0)
                return failure (shownPath + " cannot be changed");

            Descriptor fd;
            return forEachChild (dir, name, shownPath, fd,
                                 [&mount, &st] (int folder, const char* n, const juce::String& path)
                                 { return checkEntry (folder, n, st, mount, path); });
        }

        Result removeEntry (int dir, const char* name, const Mount& mount, const juce::String& shownPath)
        {
            struct statx st
            {
            };

            if (::statx (dir, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &st) != 0)
                return errno == ENOENT ? Result::ok() : failure (shownPath);

            if (! onMount (st, mount))
                return Result::fail (shownPath + " is on another file system (a mount point); it was not removed");

            if (S_ISDIR (st.stx_mode))
            {
                Descriptor fd;
                const auto emptied = forEachChild (dir, name, shownPath, fd,
                                                   [&mount] (int folder, const char* n, const juce::String& path)
                                                   { return removeEntry (folder, n, mount, path); });

                if (emptied.failed())
                    return emptied;

                if (! fd.close())
                    return failure (shownPath);

                if (::unlinkat (dir, name, AT_REMOVEDIR) != 0)
                    return failure ("cannot remove " + shownPath);

                return Result::ok();
            }

            if (::unlinkat (dir, name, 0) != 0)
                return failure ("cannot remove " + shownPath);

            return Result::ok();
        }
    } // namespace

    // Read through a copy of the descriptor, which fdopendir takes over.
    Result listFolder (int fd, std::vector<std::string>& names, const juce::String& shownPath)
    {
        const auto copy = ::dup (fd);

        if (copy < 0)
            return failure (shownPath);

        auto* dir = ::fdopendir (copy);

        if (dir == nullptr)
        {
            const auto r = failure (shownPath);
            ::close (copy);
            return r;
        }

        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir (dir);

            if (entry == nullptr)
            {
                if (errno != 0)
                {
                    const auto r = failure (shownPath);
                    ::closedir (dir);
                    return r;
                }

                break;
            }

            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        }

        if (::closedir (dir) != 0)
            return failure (shownPath);

        return Result::ok();
    }

    //==============================================================================
    Result lookUp (int dir, const char* name, Kind& kind, bool followLink)
    {
        struct stat st
        {
        };

        if (::fstatat (dir, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
        {
            kind = S_ISDIR (st.st_mode) ? Kind::folder : Kind::other;
            return Result::ok();
        }

        if (errno == ENOENT)
        {
            kind = Kind::absent;
            return Result::ok();
        }

        return failure (juce::String::fromUTF8 (name));
    }

    Result openFolderAt (int dir, const char* name, const juce::String& shownPath, Descriptor& fd)
    {
        const auto handle = ::openat (dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (handle < 0)
            return failure (shownPath);

        fd.reset (handle);
        return Result::ok();
    }

    Result openFolder (const juce::File& folder, Descriptor& fd)
    {
        const auto path = folder.getFullPathName();
        const auto handle = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (handle < 0)
            return failure (path);

        fd.reset (handle);
        return Result::ok();
    }

    Result sync (int fd, const juce::String& shownPath)
    {
        if (::fsync (fd) == 0)
            return Result::ok();

        return failure ("cannot sync " + shownPath);
    }

    Result syncFileSystem (int fd, const juce::String& shownPath, bool& synced)
    {
        synced = false;
        struct statfs info
        {
        };

        if (::fstatfs (fd, &info) != 0)
            return failure ("cannot read the file system of " + shownPath);

        // ext2/3/4, XFS, Btrfs, F2FS, tmpfs.
        constexpr std::array<long, 5> wholeSyncs { 0xEF53, 0x58465342, (long) 0x9123683E, (long) 0xF2F52010,
                                                   0x01021994 };

        if (std::find (wholeSyncs.begin(), wholeSyncs.end(), (long) info.f_type) == wholeSyncs.end())
            return Result::ok();

        // Since Linux 5.8 it also reports write-back errors of the file
        // system since fd was opened.
        if (::syncfs (fd) != 0)
            return failure ("cannot sync the file system of " + shownPath);

        synced = true;
        return Result::ok();
    }

    Result makeFolders (const juce::File& folder, bool durable)
    {
        // A loop, not a recursion: a path has as many steps as its value in
        // the settings file allows.
        const auto full = folder.getFullPathName();

        if (! full.startsWithChar ('/'))
            return Result::fail ("no folder");

        const std::string path (full.toRawUTF8());

        for (size_t end = 1; end <= path.size(); ++end)
        {
            if (end < path.size() && path[end] != '/')
                continue;

            const auto step = path.substr (0, end);
            Kind kind {};

            if (auto r = lookUp (AT_FDCWD, step.c_str(), kind, true); r.failed())
                return r;

            if (kind == Kind::other)
                return Result::fail (juce::String (step) + " is not a folder");

            if (kind == Kind::folder)
                continue;

            if (::mkdir (step.c_str(), 0777) != 0)
            {
                // Another process may have made it meanwhile.
                if (errno != EEXIST)
                    return failure ("cannot create " + juce::String (step));

                if (auto r = lookUp (AT_FDCWD, step.c_str(), kind, true); r.failed())
                    return r;

                if (kind != Kind::folder)
                    return Result::fail (juce::String (step) + " is not a folder");

                continue;
            }

            if (! durable)
                continue;

            // The new entry lasts once its parent is synced.
            const auto parent = step.substr (0, std::max<size_t> (1, step.rfind ('/')));
            Descriptor fd (::open (parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

            if (! fd.isOpen())
                return failure ("cannot open " + juce::String (parent));

            if (auto r = sync (fd.get(), parent); r.failed())
                return r;
        }

        return Result::ok();
    }

    Result makeUniqueFolder (int dir, const juce::String& prefix, std::string& name)
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            name = prefix.toStdString();

            for (int i = 0; i < 6; ++i)
                name += letters[random.nextInt ((int) sizeof (letters) - 1)];

            if (::mkdirat (dir, name.c_str(), 0700) == 0)
                return Result::ok();

            if (errno != EEXIST)
                return failure ("cannot create a folder " + prefix + "XXXXXX");
        }

        return Result::fail ("cannot find a free name for " + prefix + "XXXXXX");
    }

    //==============================================================================
    Result rename2 (int fromDir, const char* from, int toDir, const char* to, Swap how, Renamed& outcome,
                    const juce::String& shownPath)
    {
        outcome = Renamed::done;
        const auto flags = how == Swap::exchange ? (unsigned) RENAME_EXCHANGE : (unsigned) RENAME_NOREPLACE;

        if (::renameat2 (fromDir, from, toDir, to, flags) == 0)
            return Result::ok();

        // EINVAL: the file system does not know the flag (some network and
        // FUSE file systems); ENOSYS: the kernel does not.
        if (errno == EINVAL || errno == ENOSYS)
        {
            outcome = Renamed::flagsRefused;
            return Result::ok();
        }

        if (errno == EXDEV)
        {
            outcome = Renamed::crossDevice;
            return Result::ok();
        }

        return failure ("cannot move the bundle into " + shownPath);
    }

    Result renamePlain (int fromDir, const char* from, int toDir, const char* to, Renamed& outcome,
                        const juce::String& shownPath)
    {
        outcome = Renamed::done;

        if (::renameat (fromDir, from, toDir, to) == 0)
            return Result::ok();

        if (errno == EXDEV)
        {
            outcome = Renamed::crossDevice;
            return Result::ok();
        }

        return failure ("cannot move the bundle into " + shownPath);
    }

    //==============================================================================
    Result mountOf (int fd, Mount& mount)
    {
        struct statx st
        {
        };

        if (::statx (fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &st) != 0)
            return failure ("cannot look at the folder");

        mount.device = makedev (st.stx_dev_major, st.stx_dev_minor);
        mount.hasId = (st.stx_mask & STATX_MNT_ID) != 0;
        mount.id = st.stx_mnt_id;
        return Result::ok();
    }

    Result checkRemovable (int dir, const char* name, const Mount& mount, const juce::String& shownPath)
    {
        if (::faccessat (dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return failure (shownPath + ": its folder cannot be changed");

        struct statx parent
        {
        };

        if (auto r = statAt (dir, ".", parent, shownPath); r.failed())
            return r;

        return checkEntry (dir, name, parent, mount, shownPath);
    }

    Result removeTree (int dir, const char* name, const Mount& mount, const juce::String& shownPath)
    {
        if (auto r = removeEntry (dir, name, mount, shownPath); r.failed())
            return r;

        struct stat st
        {
        };

        if (::fstatat (dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return Result::fail (shownPath + " is still there after its removal");

        if (errno != ENOENT)
            return failure (shownPath + " may still be there");

        return Result::ok();
    }

    //==============================================================================
    FolderLock::~FolderLock() = default; // closing the descriptor releases the lock

    // Polled, not blocking: a stopped or hung holder must not hold this
    // thread for longer than the deadline.
    Result FolderLock::lock (const juce::File& folder, std::chrono::steady_clock::time_point deadline, bool& busy)
    {
        busy = false;

        if (auto r = openFolder (folder, fd); r.failed())
            return r;

        for (;;)
        {
            if (::flock (fd.get(), LOCK_EX | LOCK_NB) == 0)
                return Result::ok();

            if (errno != EWOULDBLOCK && errno != EINTR)
            {
                const auto r = failure ("cannot lock " + folder.getFullPathName());
                fd.close();
                return r;
            }

            if (std::chrono::steady_clock::now() >= deadline)
            {
                busy = true;
                fd.close();
                return Result::ok();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    Result FolderLock::acquire (const juce::File& folder, std::chrono::steady_clock::time_point deadline)
    {
        bool busy = false;

        if (auto r = lock (folder, deadline, busy); r.failed() || ! busy)
            return r;

        return Result::fail ("another instance is working in " + folder.getFullPathName() + "; nothing was changed");
    }

    Result FolderLock::tryAcquire (const juce::File& folder, bool& busy)
    {
        return lock (folder, {}, busy);
    }
} // namespace ot::fileops
