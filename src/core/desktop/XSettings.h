#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

// The desktop's settings as the XSETTINGS manager publishes them: the bytes
// of the _XSETTINGS_SETTINGS property on the _XSETTINGS_S0 selection owner.
// Any client can own that selection, so the bytes are outside input: every
// length and offset is checked before it is used.
namespace ot::xsettings
{
    struct Colour
    {
        std::uint16_t red = 0, green = 0, blue = 0, alpha = 0;
    };

    // A string value is the raw bytes; they need not be valid UTF-8.
    using Value = std::variant<std::int32_t, std::string, Colour>;
    using Settings = std::map<std::string, Value>;

    // None when the bytes are not a whole, well-formed settings block.
    std::optional<Settings> parse (const std::uint8_t* data, std::size_t size);

    std::optional<std::int32_t> integer (const Settings&, const std::string& name);
    std::optional<std::string> text (const Settings&, const std::string& name);
} // namespace ot::xsettings
