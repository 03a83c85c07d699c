#include "core/desktop/DesktopLook.h"
#include "core/desktop/XSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A settings block laid out by hand from the XSETTINGS format: byte
    // order, three unused bytes, serial, count, then each setting.
    class Block final
    {
    public:
        explicit Block (bool msbFirst)
            : msb (msbFirst)
        {
            bytes = { (std::uint8_t) (msb ? 1 : 0), 0, 0, 0 };
            card (4, 7); // serial
            card (4, 0); // count, set by done()
        }

        Block& integer (const std::string& name, std::int32_t value)
        {
            head (0, name);
            card (4, (std::uint32_t) value);
            return *this;
        }

        Block& string (const std::string& name, const std::string& value)
        {
            head (1, name);
            card (4, (std::uint32_t) value.size());
            padded (value);
            return *this;
        }

        Block& colour (const std::string& name, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a)
        {
            head (2, name);
            for (auto v : { r, b, g, a }) // red, blue, green, alpha: the format's order
                card (2, v);
            return *this;
        }

        std::vector<std::uint8_t> done()
        {
            auto out = bytes;
            const auto n = (std::uint32_t) count;
            for (int i = 0; i < 4; ++i)
                out[8 + (size_t) i] = (std::uint8_t) (n >> (msb ? 24 - 8 * i : 8 * i));
            return out;
        }

    private:
        void head (std::uint8_t type, const std::string& name)
        {
            ++count;
            bytes.push_back (type);
            bytes.push_back (0);
            card (2, (std::uint32_t) name.size());
            padded (name);
            card (4, 3); // last change
        }

        void card (int size, std::uint32_t v)
        {
            for (int i = 0; i < size; ++i)
                bytes.push_back ((std::uint8_t) (v >> (msb ? 8 * (size - 1 - i) : 8 * i)));
        }

        void padded (const std::string& s)
        {
            bytes.insert (bytes.end(), s.begin(), s.end());
            while (bytes.size() % 4 != 0)
                bytes.push_back (0);
        }

        bool msb;
        int count = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<ot::xsettings::Settings> parse (const std::vector<std::uint8_t>& bytes)
    {
        return ot::xsettings::parse (bytes.data(), bytes.size());
    }
} // namespace

TEST (XSettings, ReadsEveryTypeInBothByteOrders)
{
    for (const auto msb : { false, true })
    {
        const auto bytes = Block (msb)
                               .integer ("Xft/DPI", 120 * 1024)
                               .string ("Net/ThemeName", "HighContrast")
                               .colour ("Gtk/Colour", 1, 2, 3, 65535)
                               .integer ("Gdk/WindowScalingFactor", -2)
                               .done();
        const auto settings = parse (bytes);
        ASSERT_TRUE (settings.has_value()) << "msb " << msb;
        EXPECT_EQ (ot::xsettings::integer (*settings, "Xft/DPI"), 120 * 1024);
        EXPECT_EQ (ot::xsettings::integer (*settings, "Gdk/WindowScalingFactor"), -2);
        EXPECT_EQ (ot::xsettings::text (*settings, "Net/ThemeName"), std::string ("HighContrast"));
        const auto& c = std::get<ot::xsettings::Colour> (settings->at ("Gtk/Colour"));
        EXPECT_EQ (c.red, 1);
        EXPECT_EQ (c.green, 2);
        EXPECT_EQ (c.blue, 3);
        EXPECT_EQ (c.alpha, 65535);
        // A name of the wrong type is not there.
        EXPECT_FALSE (ot::xsettings::integer (*settings, "Net/ThemeName").has_value());
        EXPECT_FALSE (ot::xsettings::text (*settings, "Xft/DPI").has_value());
    }
}

TEST (XSettings, RefusesEveryCutAndEveryLie)
{
    const auto whole =
        Block (false).integer ("Xft/DPI", 98304).string ("Net/ThemeName", "Adwaita").colour ("C", 1, 2, 3, 4).done();
    ASSERT_TRUE (parse (whole).has_value());

    // Every shorter block is cut inside a field, a setting or its padding.
    int refused = 0;
    for (size_t n = 0; n < whole.size(); ++n)
    {
        const std::vector<std::uint8_t> cut (whole.begin(), whole.begin() + (long) n);
        EXPECT_FALSE (parse (cut).has_value()) << "cut at " << n;
        refused += parse (cut).has_value() ? 0 : 1;
    }
    EXPECT_EQ (refused, (int) whole.size());

    const auto lie = [&whole] (size_t at, std::uint8_t value)
    {
        auto bytes = whole;
        bytes[at] = value;
        return parse (bytes).has_value();
    };

    EXPECT_FALSE (lie (0, 2));     // no such byte order
    EXPECT_FALSE (lie (11, 0x7f)); // a count of two billion
    EXPECT_FALSE (lie (8, 4));     // one more setting than there is
    EXPECT_FALSE (lie (12, 3));    // no such type
    EXPECT_FALSE (lie (15, 0xff)); // a name longer than the block
    EXPECT_FALSE (lie (59, 0x80)); // a string length of two billion (the theme name's)
    EXPECT_FALSE (parse ({}).has_value());
    EXPECT_FALSE (ot::xsettings::parse (nullptr, 12).has_value());

    // An empty block is fine.
    EXPECT_TRUE (parse (Block (true).done()).has_value());
}

TEST (DesktopLook, TextScaleFollowsTheDesktop)
{
    struct Case
    {
        std::optional<std::int32_t> xftDpi;
        std::optional<std::string> resources;
        double frameworkScale;
        int side;
    };

    // The sides: 600 at 96 dpi, grown as the desktop's dots per inch, less
    // the whole-window scaling the framework applies.
    const Case cases[] = {
        { {}, {}, 1.0, 600 },
        { 96 * 1024, {}, 1.0, 600 },
        { 120 * 1024, {}, 1.0, 750 }, // GNOME's large text, KDE and Xfce at 125 %
        { 192 * 1024, {}, 1.0, 1200 },
        { 192 * 1024, {}, 2.0, 600 },                      // GNOME at 2x: the framework scales already
        { 240 * 1024, {}, 2.0, 750 },                      // GNOME at 2x with large text
        { {}, std::string ("Xft.dpi:\t120\n"), 1.0, 750 }, // xrdb
        { {}, std::string ("*foreground:\tblack\nXft.dpi:\t144\nXft.antialias:\t1\n"), 1.0, 900 },
        { {}, std::string ("Xft.dpi:  120.5"), 1.0, 753 },
        { 120 * 1024, std::string ("Xft.dpi:\t192\n"), 1.0, 750 }, // XSETTINGS first
        { -1, std::string ("Xft.dpi:\t192\n"), 1.0, 1200 },        // -1: the default, so the resources
        { 0, {}, 1.0, 600 },
        { 5000 * 1024, {}, 1.0, 600 },
        { {}, std::string ("Xft.dpi:\tlarge\n"), 1.0, 600 },
        { {}, std::string ("Xft.dpix:\t120\nXXft.dpi:\t120\n"), 1.0, 600 },
        { {}, std::string ("Xft.dpi:\t120\nXft.dpi:\t1e9\n"), 1.0, 600 }, // the last entry counts
    };

    for (const auto& c : cases)
    {
        ot::desktop::Published published;
        published.xftDpi = c.xftDpi;
        published.resources = c.resources;
        const auto scale = ot::desktop::textScale (published, c.frameworkScale);
        EXPECT_EQ (ot::desktop::scaledSide (600, scale), c.side)
            << (c.xftDpi ? *c.xftDpi : 0) << " " << c.resources.value_or ("") << " " << c.frameworkScale;
    }
}

TEST (DesktopLook, HighContrastWhenAnySourceAsks)
{
    struct Case
    {
        std::optional<std::string> theme, gtkTheme;
        std::optional<std::uint32_t> portal;
        bool wanted;
    };

    const Case cases[] = {
        { {}, {}, {}, false },
        { std::string ("Adwaita"), {}, 0u, false },
        { std::string ("HighContrast"), {}, {}, true },
        { std::string ("HighContrastInverse"), {}, {}, true },
        { std::string ("highcontrast"), {}, {}, false }, // as GTK matches it
        { {}, std::string ("HighContrast:dark"), {}, true },
        { {}, std::string ("Adwaita:dark"), {}, false },
        { {}, {}, 1u, true },
        { {}, {}, 2u, false },
    };

    for (const auto& c : cases)
    {
        ot::desktop::Published published;
        published.themeName = c.theme;
        published.gtkTheme = c.gtkTheme;
        published.portalContrast = c.portal;
        EXPECT_EQ (ot::desktop::wantsHighContrast (published), c.wanted)
            << c.theme.value_or ("-") << " " << c.gtkTheme.value_or ("-") << " " << c.portal.value_or (9);
    }
}
