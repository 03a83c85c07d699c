#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace ot::platform
{
    // Asks the desktop's settings portal, on the session bus, for
    // org.freedesktop.appearance's contrast (1: higher), on a thread of its
    // own, and hands the answer to `answered` on the message thread: none
    // when there is no bus, no portal or no answer within 100 ms. GIO is
    // opened at run time; without it, or without a session bus named by the
    // environment, nothing is asked and nothing is told.
    void askPortalContrast (std::function<void (std::optional<std::uint32_t>)> answered);
} // namespace ot::platform
