/*
 * Gathers what the X server and the environment say about the desktop's look into one
 * desktop::Published. The server's part is read inside a single X11Connection::use call, so the
 * display stays locked from the owner lookup to the last property read; without a display that
 * call returns a default-made value.
 */
#include "X11DesktopSettings.h"

#include "X11Connection.h"
#include "core/desktop/XSettings.h"

#include <cstdlib>

namespace ot::x11
{
    namespace
    {
        // Far more than any desktop publishes; a longer block is not read.
        constexpr long maxBytes = 1 << 20;

        std::string bytesOf (const std::vector<unsigned char>& bytes)
        {
            return { bytes.begin(), bytes.end() };
        }
    } // namespace

    desktop::Published readDesktopSettings()
    {
        auto published = X11Connection::use (
            [] (const X11Connection& x)
            {
                desktop::Published found;
                const auto screen = x.xlib().xDefaultScreen (x.display());
                // On screen 0 this is _XSETTINGS_S0. The settings are a property of the window
                // owning that selection, so without an owner they are skipped.
                const auto selection = "_XSETTINGS_S" + std::to_string (screen);

                if (const auto owner = x.selectionOwner (selection.c_str()); owner != None)
                {
                    const auto bytes = x.property8 (owner, x.existingAtom ("_XSETTINGS_SETTINGS"), maxBytes);

                    if (const auto settings = xsettings::parse (bytes.data(), bytes.size()))
                    {
                        found.xftDpi = xsettings::integer (*settings, "Xft/DPI");
                        found.themeName = xsettings::text (*settings, "Net/ThemeName");
                    }
                }

                if (const auto resources = x.property8 (x.root(), x.existingAtom ("RESOURCE_MANAGER"), maxBytes);
                    ! resources.empty())
                    found.resources = bytesOf (resources);

                return found;
            });

        // Read outside the X call, so it is filled in even without a display.
        if (const auto* theme = std::getenv ("GTK_THEME"))
            published.gtkTheme = std::string (theme);

        return published;
    }
} // namespace ot::x11
