// The desktop's XSETTINGS block and resource text, as any client on the
// display may publish them: parsing never reads outside the bytes, and what
// the window makes of them is a usable text scale and window side.
#include "Check.h"
#include "core/desktop/DesktopLook.h"
#include "core/desktop/XSettings.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    ot::desktop::Published published;

    if (const auto settings = ot::xsettings::parse (data, size))
    {
        published.xftDpi = ot::xsettings::integer (*settings, "Xft/DPI");
        published.themeName = ot::xsettings::text (*settings, "Net/ThemeName");
    }

    // The same bytes as the root's resource database.
    published.resources = std::string (reinterpret_cast<const char*> (data), size);

    const auto scale = ot::desktop::textScale (published, 1.0);
    OT_FUZZ_CHECK (std::isfinite (scale) && scale > 0.0 && scale <= 10.0);

    const auto side = ot::desktop::scaledSide (600, scale);
    OT_FUZZ_CHECK (side > 0 && side <= 6000);

    (void) ot::desktop::wantsHighContrast (published);
    return 0;
}
