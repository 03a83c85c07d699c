#pragma once

#include "Cause.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

// Checked POSIX calls for the install transaction: every call's outcome is
// looked at, and a failure carries the path and the system's reason. Paths
// are named relative to an open folder where the transaction holds one.
//
// A call returns what it found, made or opened; a failure is thrown as a
// Failure and goes up to the edge of the work it ends (an install step, a
// recovery), where attempt makes it that work's Result. Nothing is thrown
// past such an edge. On the way up, a failure is caught only where it is
// given up on purpose (best-effort cleanup, valueOr) or held while the work
// is undone, and the place says why.
namespace ot::fileops
{
    juce::String systemError (int error);

    // A failure on its way to the edge of the work it ends.
    // The message is the technical account; the cause is what the user is
    // told about.
    struct Failure
    {
        juce::String message;
        Cause cause;
    };

    [[noreturn]] void fail (const juce::String& message, const Cause& cause = {});

    // Fails naming what and errno's current reason; the cause takes errno,
    // the call and the path (what, unless given).
    [[noreturn]] void failSystem (const juce::String& what, const char* call = "", const juce::String& path = {});

    // The same failure as a Result, for code that returns one.
    juce::Result failure (const juce::String& what);

    // The edge: work's failure becomes the Result, and its cause goes to
    // cause when asked for.
    template <typename Work>
    juce::Result attempt (Work&& work, Cause* cause = nullptr)
    {
        try
        {
            work();
            return juce::Result::ok();
        }
        catch (const Failure& f)
        {
            if (cause != nullptr)
                *cause = f.cause;

            return juce::Result::fail (f.message);
        }
    }

    // What work returns, or otherwise when it fails: for the failures that
    // leave nothing to report and another way to go.
    template <typename T, typename Work>
    T valueOr (T otherwise, Work&& work)
    {
        try
        {
            return work();
        }
        catch (const Failure&)
        {
            return otherwise;
        }
    }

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

        // Hands the descriptor over to whoever closes it now.
        int release() noexcept { return std::exchange (handle, -1); }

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
    Kind lookUp (int dir, const char* name, bool followLink = false);

    // Opens a format folder to work in; the folder may be a link to one.
    Descriptor openFolder (const juce::File& folder);

    // Opens a folder inside an open one, never through a link.
    Descriptor openFolderAt (int dir, const char* name, const juce::String& shownPath);

    // The names in an open folder, without "." and "..".
    std::vector<std::string> listFolder (int fd, const juce::String& shownPath);

    // Creates the folder and its missing parents, one after the other (mkdir
    // -p). When durable, each new folder's parent is synced, so that the new
    // entry survives a power cut.
    void makeFolders (const juce::File& folder, bool durable);

    // fsync of an open folder or file.
    void sync (int fd, const juce::String& shownPath);

    // Asked between two waits of a long job: true stops it there.
    using ShouldStop = std::function<bool()>;

    // The message of a step stopped by its run's cancel.
    inline const juce::String cancelledMessage = "cancelled";

    // A new folder named prefix + six random characters inside dir, like
    // mkdtemp but relative to an open folder.
    std::string makeUniqueFolder (int dir, const juce::String& prefix, const juce::String& shownPath);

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

    Renamed rename2 (int fromDir, const char* from, int toDir, const char* to, Swap how, const juce::String& shownPath);

    Renamed renamePlain (int fromDir, const char* from, int toDir, const char* to, const juce::String& shownPath);

    //==============================================================================
    // The mount a folder lives on; entries below it must share it.
    struct Mount
    {
        juce::uint64 id = 0;
        bool hasId = false;
        dev_t device = 0;
    };

    Mount mountOf (int fd, const juce::String& shownPath);

    // Before anything is removed: every entry below name (and name itself)
    // lies on the given mount and is no mount point, carries no immutable or
    // append-only attribute, and can be unlinked by this process: every
    // folder among them can be emptied, and a sticky folder holds only
    // entries this user may remove. The parent dir must be writable.
    void checkRemovable (int dir, const char* name, const Mount& mount, const juce::String& shownPath);

    // Removes name and everything below it, never descending into another
    // mount (a mount point inside fails the removal there). Done only once
    // lstat says the path is gone. shouldStop is asked before each entry;
    // true fails with cancelledMessage, the rest left as it is.
    void removeTree (int dir, const char* name, const Mount& mount, const juce::String& shownPath,
                     const ShouldStop& shouldStop = {});

    //==============================================================================
    // An advisory lock (flock) on an open folder, for one instance at a time.
    // Locking the folder's own descriptor leaves nothing on disk.
    class FolderLock final
    {
    public:
        FolderLock() = default;
        ~FolderLock();

        // Waits for the lock until the deadline, then fails with nothing
        // changed ("another instance is working in <folder>"), as it does
        // with cancelledMessage once shouldStop says so. The folder must
        // exist.
        void acquire (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                      const ShouldStop& shouldStop = {});

        // Takes the lock only when no other process holds it: false, with
        // nothing held, when someone else does.
        bool tryAcquire (const juce::File& folder);

        int folder() const noexcept { return fd.get(); }

    private:
        // False when the deadline passed with another holder.
        bool lock (const juce::File& folder, std::chrono::steady_clock::time_point deadline,
                   const ShouldStop& shouldStop);

        Descriptor fd;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderLock)
    };
} // namespace ot::fileops
