#pragma once

#include "core/desktop/DesktopLook.h"

namespace ot::x11
{
    // What the desktop publishes about text size and contrast on this
    // display: the XSETTINGS manager's Xft/DPI and Net/ThemeName, the root's
    // X resources, and GTK_THEME. The portal's part is left empty. Nothing
    // without a display.
    desktop::Published readDesktopSettings();
} // namespace ot::x11
