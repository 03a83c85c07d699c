#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ot
{
    // Hands a link to the desktop's opener, xdg-open, or when there is none
    // to the first known browser found (linkOpeners() in order), with the
    // link as its only argument (no shell reads it). The opener runs detached and is
    // never waited for, yet never lingers as a zombie child of ours: it runs
    // as a grandchild whose parent exits at once and is reaped here.
    // Returns false when no opener could be started; callers may ignore it.
    bool openLink (const juce::URL& link);

    // The same for a link given as text.
    bool openLink (const juce::String& link);

    // The programs tried, in order: a name is looked up on PATH, a path is
    // taken as it stands.
    const std::vector<const char*>& linkOpeners();
} // namespace ot
