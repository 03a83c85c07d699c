#pragma once

#include <array>

// The keyboard's path through the installer view: the controls in reading
// order, by command name. Tab walks it forward, Shift+Tab back, round.
namespace ot::focus
{
    inline constexpr std::array<const char*, 9> viewOrder { "VST3", "CLAP",   "LV2",     "SELECT_ALL", "INSTALL",
                                                            "EULA", "MANUAL", "WEBSITE", "SUPPORT" };

    // The place after (or before) current in a ring of count places; from
    // nowhere (-1) forward is the first place and back the last.
    int step (int count, int current, bool forward) noexcept;
} // namespace ot::focus
