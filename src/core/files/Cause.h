#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>

// Why a piece of work failed, as data: what kind of cause, the system's
// error number and call where there was one, and the path it happened at.
// The failure's message stays the technical account; this is what a user's
// words are chosen by.
namespace ot::fileops
{
    struct Cause
    {
        enum class Kind
        {
            unknown,       // a failure that says no more than its message
            diskFull,      // ENOSPC or EDQUOT
            readOnly,      // EROFS
            noPermission,  // EACCES or EPERM
            otherOwner,    // another user's entry in a sticky folder
            notAFolder,    // a file where a folder should be
            pinned,        // an immutable or append-only file
            mountInside,   // another file system mounted in the bundle
            locked,        // another instance held the folder too long
            cancelled,     // the run was stopped
            damaged,       // the archive fails its checks
            notThere,      // ENOENT: the path is gone
            noDestination, // no folder or bundle name to work on
            system         // any other system error
        };

        Kind kind = Kind::unknown;
        int error = 0;     // errno, 0 when none
        juce::String call; // the system call that failed, if any
        juce::String path; // full path, if any

        // The kind an error number stands for.
        static Kind kindOf (int error) noexcept
        {
            switch (error)
            {
                case ENOSPC:
                case EDQUOT: return Kind::diskFull;
                case EROFS: return Kind::readOnly;
                case EACCES:
                case EPERM: return Kind::noPermission;
                case ENOTDIR: return Kind::notAFolder;
                case ENOENT: return Kind::notThere;
                default: return Kind::system;
            }
        }

        static Cause ofError (int error, const juce::String& call, const juce::String& path)
        {
            return { kindOf (error), error, call, path };
        }

        static Cause of (Kind kind, const juce::String& path = {}, int error = 0, const juce::String& call = {})
        {
            return { kind, error, call, path };
        }
    };
} // namespace ot::fileops
