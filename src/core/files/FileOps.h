#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

// Checked POSIX calls for the install transaction: every call's outcome is
// looked at, and a failure carries the path and the system's reason. Paths
// are named relative to an open folder where the transaction holds one.
namespace ot::fileops
{
    juce::String systemError (int error);

    // A failure naming the path and errno's current reason.
    juce::Result failure (const juce::String& what);

    //==============================================================================
    // An open file descriptor, closed when it goes. close() reports the
    // error where it matters (after writing); the destructor cannot.
    class Descriptor final
    {
    public:
        Descriptor() = default;
        explicit Descriptor (int fd) noexcept
            : handle (fd)
        {
        }
        ~Descriptor();

        Descriptor (Descriptor&& other) noexcept
            : handle (std::exchange (other.handle, -1))
        {
        }
        Descriptor& operator= (Descriptor&& other) noexcept;

        // Takes over fd, closing the one held before.
        void reset (int fd) noexcept;

        int get() const noexcept { return handle; }
        bool isOpen() const noexcept { return handle >= 0; }
        bool close() noexcept;

    private:
        int handle = -1;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Descriptor)
    };

    //==============================================================================
    enum class Kind
    {
        absent,
        folder,
        other // a file, a link, anything that is not a folder
    };

    // What lies at name in the folder dir; a link at the end is followed only
    // when asked. Only "no such entry" counts as absent: any other error
    // fails, so that an unreadable path is never taken for a missing one.
    juce::Result lookUp (int dir, const char* name, Kind& kind, bool followLink = false);

    // Opens a format folder to work in; the folder may be a link to one.
    juce::Result openFolder (const juce::File& folder, Descriptor& fd);

    // Opens a folder inside an open one, never through a link.
    juce::Result openFolderAt (int dir, const char* name, const juce::String& shownPath, Descriptor& fd);

    // The names in an open folder, without "." and "..".
    juce::Result listFolder (int fd, std::vector<std::string>& names, const juce::String& shownPath);

    // Creates the folder and its missing parents, one after the other (mkdir
    // -p). When durable, each new folder's parent is synced, so that the new
    // entry survives a power cut.
    juce::Result makeFolders (const juce::File& folder, bool durable);

    // fsync of an open folder or file.
    juce::Result sync (int fd, const juce::String& shownPath);

    // Syncs the whole file system that fd is on, in one wait, where that is
    // known to sync everything written there (local disk file systems:
    // ext2/3/4, XFS, Btrfs, F2FS, tmpfs). True in synced when it did;
    // elsewhere (a FUSE or network file system, which may ignore it) it does
    // nothing, and each file is to be synced on its own.
    juce::Result syncFileSystem (int fd, const juce::String& shownPath, bool& synced);

    // A new folder named prefix + six random characters inside dir, like
    // mkdtemp but relative to an open folder.
    juce::Result makeUniqueFolder (int dir, const juce::String& prefix, std::string& name);

    //==============================================================================
    // renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE, and the plain
    // rename. Two refusals change nothing and are no failure, so that the
    // caller can take another way: a file system that does not know the flag
    // (flagsRefused), and one that cannot move the entry, as overlayfs cannot
    // move a folder of its lower layer (crossDevice, EXDEV).
    enum class Swap
    {
        exchange,
        noReplace
    };

    enum class Renamed
    {
        done,
        flagsRefused,
        crossDevice
    };

    juce::Result rename2 (int fromDir, const char* from, int toDir, const char* to, Swap how, Renamed& outcome,
                          const juce::String& shownPath);

    juce::Result renamePlain (int fromDir, const char* from, int toDir, const char* to, Renamed& outcome,
                              const juce::String& shownPath);

    //==============================================================================
    // The mount a folder lives on; entries below it must share it.
    struct Mount
    {
        juce::uint64 id = 0;
        bool hasId = false;
        dev_t device = 0;
    };

    juce::Result mountOf (int fd, Mount& mount);

    // Before anything is removed: every entry below name (and name itself)
    // lies on the given mount and is no mount point, carries no immutable or
    // append-only attribute, and can be unlinked by this process: every
    // folder among them can be emptied, and a sticky folder holds only
    // entries this user may remove. The parent dir must be writable.
    juce::Result checkRemovable (int dir, const char* name, const Mount& mount, const juce::String& shownPath);

    // Removes name and everything below it, never descending into another
    // mount (a mount point inside fails the removal there). Done only once
    // lstat says the path is gone.
    juce::Result removeTree (int dir, const char* name, const Mount& mount, const juce::String& shownPath);

    //==============================================================================
    // An advisory lock (flock) on an open folder, for one instance at a time.
    // Locking the folder's own descriptor leaves nothing on disk.
    class FolderLock final
    {
    public:
        FolderLock() = default;
        ~FolderLock();

        // Waits for the lock until the deadline, then fails with nothing
        // changed. The folder must exist.
        juce::Result acquire (const juce::File& folder, std::chrono::steady_clock::time_point deadline);

        // Takes the lock only when no other process holds it: busy is set
        // and the result is ok when someone else does.
        juce::Result tryAcquire (const juce::File& folder, bool& busy);

        int folder() const noexcept { return fd.get(); }

    private:
        juce::Result lock (const juce::File& folder, std::chrono::steady_clock::time_point deadline, bool& busy);

        Descriptor fd;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderLock)
    };
} // namespace ot::fileops
