/*
 * Turns a failed step's cause into text, and a run's reasons and formats into lines to show.
 * causeWords holds the wording once and takes the path style as a function: reasonFor passes one
 * that shortens paths to "~", technicalLine one that leaves them in full, then adds the error's
 * name, call and path in parentheses. Both start with the same lead. Nothing here keeps state
 * between calls, so their order does not matter; firstReason and reasonSentences take reasons
 * already written.
 */
#include "Reasons.h"

#include <cerrno>
#include <cstring>

namespace ot::install
{
    using Kind = Cause::Kind;

    juce::String shortPath (const juce::String& path, const juce::String& home)
    {
        // A home of "/home/u/" has to compare like "/home/u"; a home of "/" trims to nothing and
        // so shortens no path.
        const auto base = home.trimCharactersAtEnd ("/");

        if (base.isEmpty())
            return path;

        if (path == base)
            return "~";

        // The added slash keeps a sibling such as "/home/u2/x" from matching "/home/u". The
        // substring starts at that slash, so "/home/u/.clap" becomes "~/.clap".
        if (path.startsWith (base + "/"))
            return "~" + path.substring (base.length());

        return path;
    }

    namespace
    {
        // The cause in words; paths through shown(). Each fits the hint line
        // at 600 pixels with the default folders (checked by a view test).
        template <typename Shown>
        juce::String causeWords (const StepFailure& f, Shown&& shown)
        {
            const auto& c = f.cause;
            const auto folder = shown (f.folder.getFullPathName());
            const auto bundle = shown (f.folder.getChildFile (f.bundleName).getFullPathName());
            // The exact entry when the cause names one, else the format folder, so that the
            // sentence still names a place.
            const auto at = shown (c.path.isNotEmpty() ? c.path : f.folder.getFullPathName());

            // No default case, so a compiler that warns about unhandled enum values points at a
            // Kind added without words. unknown breaks out to the general sentence below.
            switch (c.kind)
            {
                case Kind::diskFull:
                    return c.error == EDQUOT ? "your disk quota is full at " + folder
                                             : "the disk is full at " + folder + "; free some space";
                case Kind::readOnly: return folder + " is on a read-only file system";
                case Kind::noPermission: return "no permission to write in " + folder;
                case Kind::otherOwner: return bundle + " belongs to another user";
                case Kind::notAFolder: return at + " is a file, not a folder";
                case Kind::pinned: return bundle + " has immutable or append-only files";
                case Kind::mountInside: return bundle + " has another disk mounted in it";
                case Kind::locked: return "another installer is working in " + folder + "; try again";
                case Kind::cancelled: return "cancelled, the window was closed";
                case Kind::damaged: return "the installer file is damaged; download it again";
                case Kind::notThere: return at + " is not there";
                case Kind::noDestination: return "no folder is set for it";
                // The system's text starts with a capital, which would read wrongly after the
                // colon: "Input/output error" becomes "input/output error".
                case Kind::system: return at + ": " + juce::String (std::strerror (c.error)).toLowerCase();
                case Kind::unknown: break;
            }

            return "something went wrong in " + folder;
        }

        // The error's symbolic name, for a support request. Our own table:
        // the C library's strerrorname_np is newer than the oldest system
        // the release runs on.
        juce::String errorName (int error)
        {
            // Two names for one number cannot both be cases: on Linux EAGAIN is also EWOULDBLOCK,
            // and EOPNOTSUPP is also ENOTSUP, so each pair shows under the name listed here.
            switch (error)
            {
                case EPERM: return "EPERM";
                case ENOENT: return "ENOENT";
                case EINTR: return "EINTR";
                case EIO: return "EIO";
                case ENXIO: return "ENXIO";
                case EBADF: return "EBADF";
                case EAGAIN: return "EAGAIN";
                case ENOMEM: return "ENOMEM";
                case EACCES: return "EACCES";
                case EFAULT: return "EFAULT";
                case EBUSY: return "EBUSY";
                case EEXIST: return "EEXIST";
                case EXDEV: return "EXDEV";
                case ENODEV: return "ENODEV";
                case ENOTDIR: return "ENOTDIR";
                case EISDIR: return "EISDIR";
                case EINVAL: return "EINVAL";
                case ENFILE: return "ENFILE";
                case EMFILE: return "EMFILE";
                case ETXTBSY: return "ETXTBSY";
                case EFBIG: return "EFBIG";
                case ENOSPC: return "ENOSPC";
                case ESPIPE: return "ESPIPE";
                case EROFS: return "EROFS";
                case EMLINK: return "EMLINK";
                case ENAMETOOLONG: return "ENAMETOOLONG";
                case ENOSYS: return "ENOSYS";
                case ENOTEMPTY: return "ENOTEMPTY";
                case ELOOP: return "ELOOP";
                case EOVERFLOW: return "EOVERFLOW";
                case EOPNOTSUPP: return "EOPNOTSUPP";
                case ESTALE: return "ESTALE";
                case EDQUOT: return "EDQUOT";
                case ECANCELED: return "ECANCELED";
                default: return "errno " + juce::String (error);
            }
        }

        // Ends in a colon and a space, so that the cause's words follow directly.
        juce::String lead (const StepFailure& f, Mode mode)
        {
            return f.format + (mode == Mode::install ? " not installed: " : " not uninstalled: ");
        }
    } // namespace

    juce::String reasonFor (const StepFailure& failure, Mode mode, const juce::String& home)
    {
        return lead (failure, mode)
               + causeWords (failure, [&home] (const juce::String& p) { return shortPath (p, home); });
    }

    juce::String technicalLine (const juce::String& program, const StepFailure& failure, Mode mode)
    {
        const auto& c = failure.cause;
        const auto words = causeWords (failure, [] (const juce::String& p) { return p; });
        juce::String detail;

        if (c.error != 0)
        {
            detail = errorName (c.error);

            if (c.call.isNotEmpty())
                detail << " at " << c.call;

            // The path is added only where the words lack it: a write refused at
            // "/home/u/.vst3/a/b" is worded with the folder "/home/u/.vst3" alone, so the full
            // path still has to follow.
            if (c.path.isNotEmpty() && ! words.contains (c.path))
                detail << ": " << c.path;
        }
        else if (failure.message.isNotEmpty() && c.kind != Kind::cancelled)
        {
            // Without an error number the step's own message is the detail. A cancelled step is
            // left out, as its words already say so and "(cancelled)" would only repeat them.
            detail = failure.message;
        }

        return program + ": " + lead (failure, mode) + words + (detail.isNotEmpty() ? " (" + detail + ")" : "");
    }

    juce::String firstReason (const juce::StringArray& reasons)
    {
        if (reasons.isEmpty())
            return {};

        return reasons.size() > 1 ? reasons[0] + " (and " + juce::String (reasons.size() - 1) + " more)" : reasons[0];
    }

    juce::String doneLine (Mode mode, const juce::StringArray& formats)
    {
        auto list = formats[0];

        // The last format is joined by "and", those before it by commas: three formats give
        // "Installed VST3, CLAP and LV2."
        for (int i = 1; i < formats.size(); ++i)
            list << (i == formats.size() - 1 ? " and " : ", ") << formats[i];

        return (mode == Mode::install ? "Installed " : "Uninstalled ") + list + ".";
    }

    juce::String reasonSentences (const juce::StringArray& reasons)
    {
        juce::StringArray sentences;

        // A reason that already ends in a full stop, as nothingSelected does, gets no second one.
        for (const auto& r : reasons)
            sentences.add (r.endsWithChar ('.') ? r : r + ".");

        return sentences.joinIntoString (" ");
    }
} // namespace ot::install
