#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How large and in which contrast the desktop wants text drawn, from what it
// publishes: XSETTINGS, the X resources, the settings portal, GTK_THEME.
namespace ot::desktop
{
    // What was found; each part may be missing.
    struct Published
    {
        std::optional<std::int32_t> xftDpi;          // XSETTINGS Xft/DPI, in 1024ths of a dot per inch
        std::optional<std::string> themeName;        // XSETTINGS Net/ThemeName
        std::optional<std::string> resources;        // the root's RESOURCE_MANAGER text
        std::optional<std::uint32_t> portalContrast; // org.freedesktop.appearance contrast
        std::optional<std::string> gtkTheme;         // the GTK_THEME variable
    };

    // The desktop's dots per inch: XSETTINGS Xft/DPI, else the resources'
    // Xft.dpi, else 96. A value outside 24 to 960 is taken as missing.
    double dotsPerInch (const Published&);

    // Xft.dpi from a resource database's text, if it names a usable one.
    std::optional<double> resourceDpi (const std::string& resources);

    // How much larger than at 96 dpi text is wanted, in logical pixels: the
    // dots per inch over 96, less the whole-window scaling the framework
    // already applies (frameworkScale, 1 when none).
    double textScale (const Published&, double frameworkScale);

    // The side a window of `side` logical pixels at 96 dpi opens at.
    int scaledSide (int side, double textScale);

    // True when any source asks for high contrast: a theme name with
    // "HighContrast" in it (from XSETTINGS or GTK_THEME), or the portal's
    // contrast 1.
    bool wantsHighContrast (const Published&);
} // namespace ot::desktop
