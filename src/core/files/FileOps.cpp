/*
 * Wraps Linux file calls so that an unexpected error becomes a thrown Failure carrying the path
 * and the system's reason. Removal is done in two passes that share one shape: checkRemovable
 * walks a tree without changing it, then removeTree walks it again and unlinks from the leaves up.
 * Both compare each entry with a Mount that the caller took beforehand with mountOf. Folders are
 * reached through open descriptors and single names, so the shownPath carried along serves
 * messages, not the calls. errno links a failed call to its report, so failSystem has to run
 * before another call can overwrite it.
 */
#include "FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef STATX_MNT_ID
// These values are a fixed part of the kernel's statx interface, given here for headers that lack
// them. A kernel may still not fill them in, which is why onMount and isPinned test the returned
// masks before they rely on the fields.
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

    void fail (const juce::String& message, const Cause& cause)
    {
        throw Failure { message, cause };
    }

    Result failure (const juce::String& what)
    {
        // Taken before the message is built, since building a string may allocate and so change
        // errno.
        const auto error = errno;
        return Result::fail (what + ": " + systemError (error));
    }

    void failSystem (const juce::String& what, const char* call, const juce::String& path)
    {
        // Message and cause must name the same error. failure reads errno for itself, so nothing
        // that could change it may come between this line and that call.
        const auto error = errno;
        fail (failure (what).getErrorMessage(), Cause::ofError (error, call, path.isNotEmpty() ? path : what));
    }

    //==============================================================================
    Descriptor::~Descriptor()
    {
        // The result is dropped here, so code that must know whether close worked calls close()
        // first; the handle is then -1 and this does nothing.
        close();
    }

    Descriptor& Descriptor::operator= (Descriptor&& other) noexcept
    {
        // Without this test, moving a descriptor onto itself would go through exchange and leave
        // the object empty.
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
        // Closing twice, or closing an object that never held a descriptor, counts as success.
        if (handle < 0)
            return true;

        // Linux frees the descriptor even when close fails: never retry.
        const auto ok = ::close (handle) == 0;
        // Cleared whether or not close worked: the number may soon belong to another open file,
        // which a second close would hit.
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

        struct statx statAt (int dir, const char* name, const juce::String& shownPath)
        {
            constexpr auto wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID;
            struct statx st
            {
            };

            if (::statx (dir, name, AT_SYMLINK_NOFOLLOW, wanted, &st) != 0)
                failSystem (shownPath, "statx");

            return st;
        }

        // Immutable or append-only: not even root may unlink it, or anything
        // in it. Where statx does not say, the attribute flags are asked.
        bool isPinned (int dir, const char* name, const struct statx& st)
        {
            // Both bits must be reported as supported before their values count. If the file
            // system reports just one of them, the ioctl below decides.
            constexpr auto pinned = (juce::uint64) (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);

            if ((st.stx_attributes_mask & pinned) == pinned)
                return (st.stx_attributes & pinned) != 0;

            // Opening a device or a pipe can have effects of its own, and a link cannot be opened
            // with O_NOFOLLOW, so these are not asked through a descriptor.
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
            // Without the sticky bit, write and search rights on the parent are enough to unlink.
            // Those are tested apart, by checkRemovable for the top folder and by checkEntry for
            // each folder below.
            if ((parent.stx_mode & S_ISVTX) == 0)
                return false;

            const auto me = ::geteuid();
            return me != 0 && st.stx_uid != me && parent.stx_uid != me;
        }

        bool onMount (const struct statx& st, const Mount& mount)
        {
            // A mount point is refused whatever its id or device says. This comes first because
            // the device alone would not show a folder of the same file system mounted there.
            if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
                && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
                return false;

            // The mount id tells a bind mount of the same file system apart,
            // and stays right on overlayfs, whose files report the device of
            // the layer they come from.
            if (mount.hasId && (st.stx_mask & STATX_MNT_ID) != 0)
                return st.stx_mnt_id == mount.id;

            // Reached when either side lacks a mount id. The device still tells different file
            // systems apart.
            return makedev (st.stx_dev_major, st.stx_dev_minor) == mount.device;
        }

        // Opens the folder name inside dir (never through a link) and calls
        // visit for each entry in it; the folder stays open for the caller.
        template <typename Visit>
        Descriptor forEachChild (int dir, const char* name, const juce::String& shownPath, Visit&& visit)
        {
            auto fd = openFolderAt (dir, name, shownPath);

            // listFolder returns the complete list before the first visit, so visit may unlink
            // entries without disturbing a directory read in progress.
            for (const auto& n : listFolder (fd.get(), shownPath))
                visit (fd.get(), n.c_str(), child (shownPath, n.c_str()));

            return fd;
        }

        // parent is the statx of the folder that holds name, needed for the sticky rule. On the
        // way down each folder's own st becomes the parent of its entries. The first entry that
        // cannot go ends the whole walk by throwing.
        void checkEntry (int dir, const char* name, const struct statx& parent, const Mount& mount,
                         const juce::String& shownPath)
        {
            const auto st = statAt (dir, name, shownPath);

            if (! onMount (st, mount))
                fail (shownPath + " is on another file system (a mount point); nothing was removed",
                      Cause::of (Cause::Kind::mountInside, shownPath));

            if (isPinned (dir, name, st))
                fail (shownPath + " is immutable or append-only; nothing was removed",
                      Cause::of (Cause::Kind::pinned, shownPath, EPERM, "unlink"));

            if (stickyForbids (parent, st))
                fail (shownPath + " belongs to another user in a sticky folder; nothing was removed",
                      Cause::of (Cause::Kind::otherOwner, shownPath, EPERM, "unlink"));

            // Unlinking a file or link needs rights on its folder, not on itself, and the folder
            // was tested before the walk came here.
            if (! S_ISDIR (st.stx_mode))
                return;

            // Reading is needed to list the folder, writing and searching to unlink in it.
            // AT_EACCESS asks for the effective user, the one the later unlink runs as; plain
            // faccessat would ask for the real one. An empty folder has to pass as well.
            if (::faccessat (dir, name, R_OK | W_OK | X_OK, AT_EACCESS) != 0)
                failSystem (shownPath + " cannot be changed", "faccessat", shownPath);

            forEachChild (dir, name, shownPath,
                          [&mount, &st] (int folder, const char* n, const juce::String& path)
                          { checkEntry (folder, n, st, mount, path); });
        }

        void removeEntry (int dir, const char* name, const Mount& mount, const juce::String& shownPath,
                          const ShouldStop& shouldStop)
        {
            // Asked once per entry, nested ones included. Entries removed before the stop stay
            // removed.
            if (shouldStop && shouldStop())
                fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));

            struct statx st
            {
            };

            if (::statx (dir, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &st) != 0)
            {
                // An entry that is already gone is what the removal wants, for instance when
                // another process deleted it after the folder was listed.
                if (errno == ENOENT)
                    return;

                failSystem (shownPath, "statx");
            }

            // Tested here too, because something may have been mounted since checkRemovable ran.
            // It must come before the descent, or the contents of the other mount would be
            // deleted.
            if (! onMount (st, mount))
                fail (shownPath + " is on another file system (a mount point); it was not removed",
                      Cause::of (Cause::Kind::mountInside, shownPath));

            if (! S_ISDIR (st.stx_mode))
            {
                if (::unlinkat (dir, name, 0) != 0)
                    failSystem ("cannot remove " + shownPath, "unlink", shownPath);

                return;
            }

            // The contents go first, as rmdir takes only an empty folder. An entry that appears
            // after the listing is not visited and makes the rmdir below fail.
            auto fd = forEachChild (dir, name, shownPath,
                                    [&mount, &shouldStop] (int folder, const char* n, const juce::String& path)
                                    { removeEntry (folder, n, mount, path, shouldStop); });

            if (! fd.close())
                failSystem (shownPath);

            if (::unlinkat (dir, name, AT_REMOVEDIR) != 0)
                failSystem ("cannot remove " + shownPath, "rmdir", shownPath);
        }
    } // namespace

    // Read through a copy of the descriptor, which fdopendir takes over; a
    // failure closes what is open once its reason is taken.
    std::vector<std::string> listFolder (int fd, const juce::String& shownPath)
    {
        // A duplicate shares its read position with fd, so the listing starts where fd stands.
        // Pass a folder that was just opened, as forEachChild does.
        Descriptor copy (::dup (fd));

        if (! copy.isOpen())
            failSystem (shownPath);

        std::unique_ptr<DIR, int (*) (DIR*)> dir (::fdopendir (copy.get()), ::closedir);

        if (dir == nullptr)
            failSystem (shownPath);

        // From here closedir closes the descriptor. Keeping it in copy as well would close the
        // same number twice.
        copy.release();
        std::vector<std::string> names;

        for (;;)
        {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart. It is cleared in each round because storing a name may have changed it.
            errno = 0;
            const auto* entry = ::readdir (dir.get());

            if (entry == nullptr)
                break;

            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        }

        if (errno != 0)
            failSystem (shownPath);

        // Released first so that the smart pointer does not close the stream again, while an error
        // from closedir can still be reported.
        if (::closedir (dir.release()) != 0)
            failSystem (shownPath);

        return names;
    }

    //==============================================================================
    Kind lookUp (int dir, const char* name, bool followLink)
    {
        struct stat st
        {
        };

        // Unfollowed, a link to a folder is Kind::other. Followed, a link whose target is missing
        // gives ENOENT and so counts as absent.
        if (::fstatat (dir, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISDIR (st.st_mode) ? Kind::folder : Kind::other;

        if (errno != ENOENT)
            failSystem (juce::String::fromUTF8 (name), "stat");

        return Kind::absent;
    }

    Descriptor openFolderAt (int dir, const char* name, const juce::String& shownPath)
    {
        // O_NOFOLLOW together with O_DIRECTORY makes the open itself fail on a link or a file, so
        // there is no gap between a test and the open.
        Descriptor fd (::openat (dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

        if (! fd.isOpen())
            failSystem (shownPath, "open");

        return fd;
    }

    Descriptor openFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        Descriptor fd (::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (! fd.isOpen())
            failSystem (path, "open");

        return fd;
    }

    void sync (int fd, const juce::String& shownPath)
    {
        if (::fsync (fd) != 0)
            failSystem ("cannot sync " + shownPath, "fsync", shownPath);
    }

    void makeFolders (const juce::File& folder, bool durable)
    {
        // A loop, not a recursion: a path has as many steps as its value in
        // the settings file allows.
        const auto full = folder.getFullPathName();

        // An empty or relative path stops here, before anything is created.
        if (! full.startsWithChar ('/'))
            fail ("no folder");

        const std::string path (full.toRawUTF8());

        // Each end that sits on a slash or at the end of the path gives one step. For "/a/b", end
        // 2 gives "/a" and end 4 gives "/a/b". Starting at 1 keeps the leading slash from giving
        // an empty step, and "/" alone gives "/".
        for (size_t end = 1; end <= path.size(); ++end)
        {
            if (end < path.size() && path[end] != '/')
                continue;

            const auto step = path.substr (0, end);
            // Links are followed, so a link to a folder is accepted as a step of the path.
            const auto kind = lookUp (AT_FDCWD, step.c_str(), true);

            if (kind == Kind::other)
                fail (juce::String (step) + " is not a folder",
                      Cause::of (Cause::Kind::notAFolder, juce::String (step), ENOTDIR, "mkdir"));

            if (kind == Kind::folder)
                continue;

            if (::mkdir (step.c_str(), 0777) != 0)
            {
                // Another process may have made it meanwhile.
                if (errno != EEXIST)
                    failSystem ("cannot create " + juce::String (step), "mkdir", juce::String (step));

                // EEXIST does not say what is there. A link with a missing target also ends here:
                // lookUp calls it absent, mkdir refuses the name, and this second look still finds
                // no folder.
                if (lookUp (AT_FDCWD, step.c_str(), true) != Kind::folder)
                    fail (juce::String (step) + " is not a folder",
                          Cause::of (Cause::Kind::notAFolder, juce::String (step), ENOTDIR, "mkdir"));

                continue;
            }

            if (! durable)
                continue;

            // The new entry lasts once its parent is synced.
            const auto parent = step.substr (0, std::max<size_t> (1, step.rfind ('/')));
            // For "/a/b" the last slash is at 2 and the parent is "/a". For "/a" it is at 0, and
            // the minimum length of 1 keeps "/" instead of an empty path.
            Descriptor fd (::open (parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

            if (! fd.isOpen())
                failSystem ("cannot open " + juce::String (parent), "open", juce::String (parent));

            sync (fd.get(), parent);
        }
    }

    std::string makeUniqueFolder (int dir, const juce::String& prefix, const juce::String& shownPath)
    {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto name = prefix.toStdString();

            // The array holds 62 characters and a closing zero. Subtracting 1 gives nextInt the
            // bound 62, so the index runs from 0 to 61 and never picks the zero.
            for (int i = 0; i < 6; ++i)
                name += letters[random.nextInt ((int) sizeof (letters) - 1)];

            // mkdirat tests the name and takes it in one step, so two processes cannot both get
            // it. A name already in use leads to another attempt, up to 100; any other error fails
            // at once.
            if (::mkdirat (dir, name.c_str(), 0700) == 0)
                return name;

            if (errno != EEXIST)
                failSystem ("cannot write in " + shownPath + ": cannot create a folder " + prefix + "XXXXXX", "mkdir",
                            prefix + "XXXXXX");
        }

        fail ("cannot write in " + shownPath + ": cannot find a free name for " + prefix + "XXXXXX");
    }

    //==============================================================================
    Renamed rename2 (int fromDir, const char* from, int toDir, const char* to, Swap how, const juce::String& shownPath)
    {
        // Exchange needs an entry at both names. With noReplace an existing target gives EEXIST,
        // which is thrown as a failure and not returned as a refusal.
        const auto flags = how == Swap::exchange ? (unsigned) RENAME_EXCHANGE : (unsigned) RENAME_NOREPLACE;

        if (::renameat2 (fromDir, from, toDir, to, flags) == 0)
            return Renamed::done;

        // EINVAL: the file system does not know the flag (some network and
        // FUSE file systems); ENOSYS: the kernel does not.
        if (errno == EINVAL || errno == ENOSYS)
            return Renamed::flagsRefused;

        if (errno == EXDEV)
            return Renamed::crossDevice;

        failSystem ("cannot move the bundle into " + shownPath, "renameat2", shownPath);
    }

    // Has no guard for the target: a plain rename replaces an existing file or an empty folder at
    // to. A caller that falls back to it after flagsRefused has to look at the target itself.
    Renamed renamePlain (int fromDir, const char* from, int toDir, const char* to, const juce::String& shownPath)
    {
        if (::renameat (fromDir, from, toDir, to) == 0)
            return Renamed::done;

        if (errno == EXDEV)
            return Renamed::crossDevice;

        failSystem ("cannot move the bundle into " + shownPath, "rename", shownPath);
    }

    //==============================================================================
    Mount mountOf (int fd, const juce::String& shownPath)
    {
        struct statx st
        {
        };

        // The cause names what failed (the words the user reads), not a path.
        if (::statx (fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &st) != 0)
            failSystem (shownPath + ": cannot look at the folder", "statx", "cannot look at the folder");

        Mount mount;
        mount.device = makedev (st.stx_dev_major, st.stx_dev_minor);
        mount.hasId = (st.stx_mask & STATX_MNT_ID) != 0;
        // Has meaning only when hasId is set; onMount compares devices otherwise.
        mount.id = st.stx_mnt_id;
        return mount;
    }

    void checkRemovable (int dir, const char* name, const Mount& mount, const juce::String& shownPath)
    {
        if (::faccessat (dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
            failSystem (shownPath + ": its folder cannot be changed", "faccessat", shownPath);

        // Looking at "." in dir supplies the parent for the sticky test of name itself. The call
        // changes nothing on disk.
        checkEntry (dir, name, statAt (dir, ".", shownPath), mount, shownPath);
    }

    void removeTree (int dir, const char* name, const Mount& mount, const juce::String& shownPath,
                     const ShouldStop& shouldStop)
    {
        // Returns normally when name does not exist, so removing a missing tree succeeds.
        removeEntry (dir, name, mount, shownPath, shouldStop);

        struct stat st
        {
        };

        // Finding anything here is a failure, even a new entry that another process made under the
        // same name after the removal.
        if (::fstatat (dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            fail (shownPath + " is still there after its removal", Cause::of (Cause::Kind::unknown, shownPath));

        if (errno != ENOENT)
            failSystem (shownPath + " may still be there", "stat", shownPath);
    }

    //==============================================================================
    FolderLock::~FolderLock() = default; // closing the descriptor releases the lock

    // Polled, not blocking: a stopped or hung holder must not hold this
    // thread for longer than the deadline. The folder is held open only
    // while it is locked.
    bool FolderLock::lock (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                           const ShouldStop& shouldStop)
    {
        // Kept in a local until the lock is held, so a timeout, a stop or an error closes it and
        // leaves fd as it was. flock belongs to the open description, so a second FolderLock on
        // the same folder conflicts even within one process.
        auto opened = openFolder (folder);

        for (;;)
        {
            if (::flock (opened.get(), LOCK_EX | LOCK_NB) == 0)
            {
                fd = std::move (opened);
                return true;
            }

            // EWOULDBLOCK means that someone else holds the lock, EINTR that a signal came in
            // between. Both lead to another try.
            if (errno != EWOULDBLOCK && errno != EINTR)
                failSystem ("cannot lock " + folder.getFullPathName(), "flock", folder.getFullPathName());

            // Checked after the try, so the lock is attempted at least once even with a deadline
            // already past. It also comes before shouldStop: when both apply, the result is false
            // and not a cancel.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            if (shouldStop && shouldStop())
                fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    void FolderLock::acquire (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                              const ShouldStop& shouldStop)
    {
        // Turns the timeout into a failure. Errors from opening or locking the folder are thrown
        // by lock itself and pass through unchanged.
        if (! lock (folder, deadline, shouldStop))
            fail ("another instance is working in " + folder.getFullPathName() + "; nothing was changed",
                  Cause::of (Cause::Kind::locked, folder.getFullPathName(), EWOULDBLOCK, "flock"));
    }

    bool FolderLock::tryAcquire (const juce::File& folder)
    {
        // An empty time_point is the start of the steady clock and so already past: lock tries
        // once and returns without sleeping. A folder that cannot be opened still throws.
        return lock (folder, {}, {});
    }
} // namespace ot::fileops
