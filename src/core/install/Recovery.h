#pragma once

#include "FormatFolder.h"

// What steps leave in a format folder, resolved: a bundle missing from its
// path is put back from a leftover, and spent leftovers go into a trash
// folder (a rename), which emptyTrash deletes later. Shared by the recovery
// and a step's own end. Not for use outside the engine.
namespace ot::install::detail
{
    // The trash folder that spent leftovers are moved into, made on first
    // use. Only renames: the deletion is emptyTrash's, later.
    class Trash final
    {
    public:
        explicit Trash (const LockedFolder& f)
            : folder (f)
        {
        }

        // False leaves the entry where it is (another user's folder, a file
        // system that cannot move it): it blocks nothing and is tried again
        // by the next recovery.
        bool take (const std::string& entry);

    private:
        fs::Descriptor makeFolder() const;

        const LockedFolder& folder;
        fs::Descriptor fd;
        bool unusable = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Trash)
    };

    enum class Leftover
    {
        spent, // nothing in it belongs at the bundle path any more
        kept   // it could not be looked into (another user's): left as it is
    };

    // Puts back what a leftover holds for the bundle path: a complete bundle
    // into an empty path, or, when the leftover says the bundle there was
    // being replaced in place, the new one over what remains of the old.
    // Fails only when the bundle path needs the leftover and cannot have it.
    Leftover resolve (const LockedFolder& folder, const std::string& name);

    // What interrupted steps left in the locked folder: a bundle missing
    // from its path but complete in a leftover is put back, and every spent
    // leftover goes into the trash.
    void recoverLocked (const LockedFolder& folder);
} // namespace ot::install::detail
