/*
 * Turns what the desktop publishes into a text scale and a contrast choice. The dots per inch come
 * from the first source with a usable value, and the scale is that figure over 96, divided by what
 * the framework already applies. Nothing is kept between calls, so changed settings take effect
 * when the caller asks again.
 */
#include "DesktopLook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ot::desktop
{
    namespace
    {
        constexpr double lowestDpi = 24.0, highestDpi = 960.0, baseDpi = 96.0;

        // Both bounds count as usable. The number parser below accepts words such as inf and nan,
        // which fail here.
        bool usable (double dpi)
        {
            return std::isfinite (dpi) && dpi >= lowestDpi && dpi <= highestDpi;
        }

        std::string trimmed (const std::string& s)
        {
            // The unsigned parameter matters: isspace is undefined for negative char values.
            const auto isSpace = [] (unsigned char c) { return std::isspace (c) != 0; };
            auto begin = std::find_if_not (s.begin(), s.end(), isSpace);
            auto end = std::find_if_not (s.rbegin(), s.rend(), isSpace).base();
            // For blank text the two searches cross, so the comparison yields an empty string
            // instead of an inverted range.
            return begin < end ? std::string (begin, end) : std::string();
        }

        bool namesHighContrast (const std::optional<std::string>& theme)
        {
            return theme.has_value() && theme->find ("HighContrast") != std::string::npos;
        }
    } // namespace

    std::optional<double> resourceDpi (const std::string& resources)
    {
        // One "name:\tvalue" a line; the last entry for a name counts, as in
        // the resource manager.
        std::optional<double> found;
        std::size_t start = 0;

        while (start < resources.size())
        {
            auto end = resources.find ('\n', start);
            if (end == std::string::npos)
                end = resources.size();

            const auto line = resources.substr (start, end - start);
            start = end + 1;
            const auto colon = line.find (':');

            if (colon == std::string::npos || trimmed (line.substr (0, colon)) != "Xft.dpi")
                continue;

            const auto value = trimmed (line.substr (colon + 1));
            char* stop = nullptr;
            const auto dpi = std::strtod (value.c_str(), &stop);

            // The whole value must be a number, so "96dpi" fails. A bad later entry also clears an
            // earlier good one: 120 followed by 5000 gives none.
            if (! value.empty() && stop == value.c_str() + value.size() && usable (dpi))
                found = dpi;
            else
                found.reset();
        }

        return found;
    }

    double dotsPerInch (const Published& published)
    {
        // 147456 gives 144 dpi; an unusable value falls through to the resources.
        if (published.xftDpi.has_value())
            if (const auto dpi = *published.xftDpi / 1024.0; usable (dpi))
                return dpi;

        if (published.resources.has_value())
            if (const auto dpi = resourceDpi (*published.resources))
                return *dpi;

        return baseDpi;
    }

    double textScale (const Published& published, double frameworkScale)
    {
        if (! std::isfinite (frameworkScale) || frameworkScale < 1.0)
            frameworkScale = 1.0;

        // At 144 dpi the result is 1.5 without framework scaling and 0.75 when the framework
        // already doubles the window.
        return dotsPerInch (published) / baseDpi / frameworkScale;
    }

    int scaledSide (int side, double scale)
    {
        // Halves round away from zero: 101 at 1.5 is 151.5 and opens at 152.
        return (int) std::lround ((double) side * scale);
    }

    bool wantsHighContrast (const Published& published)
    {
        // A missing contrast value compares unequal to 1, so it needs no test of its own.
        return namesHighContrast (published.themeName) || namesHighContrast (published.gtkTheme)
               || published.portalContrast == 1u;
    }
} // namespace ot::desktop
