/*
 * Decodes a settings block into a map from name to typed value, and looks values up by name and
 * type. One reader carries the position, byte order and a failure flag through the whole parse, so
 * fields must be read in exactly the order they are stored. Failed reads return zero or empty
 * values, which is why the parser checks the flag before it relies on them. A failure anywhere
 * discards the whole block, not just one setting.
 */
#include "XSettings.h"

namespace ot::xsettings
{
    namespace
    {
        // Reads the block front to back; a read past the end fails and
        // stays failed.
        class Reader final
        {
        public:
            Reader (const std::uint8_t* d, std::size_t n, bool bigEndian)
                : data (d)
                , size (n)
                , msbFirst (bigEndian)
            {
            }

            bool ok() const noexcept { return good; }
            std::size_t left() const noexcept { return size - offset; }

            bool skip (std::size_t n)
            {
                // Comparing with what is left, not adding to the offset, cannot overflow and keeps
                // the offset within the size.
                if (! good || n > left())
                    return good = false;

                offset += n;
                return true;
            }

            // Builds the number from its most significant byte down, whichever end that is stored
            // at: bytes 01 02 give 258 with the most significant first, else 513. At most four
            // bytes fit the result.
            std::uint32_t card (std::size_t bytes)
            {
                if (! good || bytes > left())
                {
                    good = false;
                    return 0;
                }

                std::uint32_t value = 0;

                for (std::size_t i = 0; i < bytes; ++i)
                {
                    const auto byte = data[offset + (msbFirst ? i : bytes - 1 - i)];
                    value = (value << 8) | (std::uint32_t) byte;
                }

                offset += bytes;
                return value;
            }

            // n bytes, then the padding to the next multiple of four.
            std::string padded (std::uint32_t n)
            {
                // The outer remainder turns a padding of 4 into 0: length 5 gets 3 bytes, length 8
                // none.
                const auto pad = (4 - (n % 4)) % 4;

                // Testing n alone first keeps the sum with the padding from wrapping where size_t
                // has 32 bits.
                if (! good || (std::size_t) n > left() || (std::size_t) n + pad > left())
                {
                    good = false;
                    return {};
                }

                std::string bytes (reinterpret_cast<const char*> (data + offset), n);
                offset += (std::size_t) n + pad;
                return bytes;
            }

        private:
            const std::uint8_t* data;
            std::size_t size;
            std::size_t offset = 0;
            bool msbFirst;
            bool good = true;
        };

        enum Type : std::uint32_t
        {
            integerType = 0,
            stringType = 1,
            colourType = 2
        };

        // The smallest setting: type, pad, name length, serial, an integer.
        constexpr std::size_t smallestSetting = 12;
    } // namespace

    std::optional<Settings> parse (const std::uint8_t* data, std::size_t size)
    {
        // The header takes 12 bytes: byte order, three unused, serial and count. The size test
        // must come before data[0] is read.
        if (data == nullptr || size < 12 || (data[0] != 0 && data[0] != 1))
            return std::nullopt;

        Reader in (data, size, data[0] == 1);
        in.skip (4);
        in.card (4); // the serial
        // A block of 36 bytes has 24 left here, so a count of 2 passes the check below and 3 does
        // not.
        const auto count = in.card (4);

        // A count the bytes cannot hold is a lie; checked before anything
        // is made of it.
        if (! in.ok() || (std::size_t) count > in.left() / smallestSetting)
            return std::nullopt;

        Settings settings;

        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto type = in.card (1);
            in.skip (1);
            const auto nameLength = in.card (2);
            auto name = in.padded (nameLength);
            in.card (4); // last change

            // A failed read gives type 0, which is also the integer type, so this must be checked
            // before the switch.
            if (! in.ok())
                return std::nullopt;

            switch (type)
            {
                case integerType: settings[std::move (name)] = (std::int32_t) in.card (4); break;
                case stringType:
                {
                    const auto length = in.card (4);
                    // The length is read in its own statement because it precedes the text. A
                    // repeated name overwrites the earlier value.
                    settings[std::move (name)] = in.padded (length);
                    break;
                }
                case colourType:
                {
                    Colour colour;
                    // Blue is stored before green; reading them in the struct's order would swap
                    // the two.
                    colour.red = (std::uint16_t) in.card (2);
                    colour.blue = (std::uint16_t) in.card (2);
                    colour.green = (std::uint16_t) in.card (2);
                    colour.alpha = (std::uint16_t) in.card (2);
                    settings[std::move (name)] = colour;
                    break;
                }
                // The size of an unknown type's value is not known, so the next setting cannot be
                // found.
                default: return std::nullopt;
            }

            if (! in.ok())
                return std::nullopt;
        }

        // A count of zero gives an empty map, not none, and bytes after the last setting are
        // ignored.
        return settings;
    }

    std::optional<std::int32_t> integer (const Settings& settings, const std::string& name)
    {
        const auto found = settings.find (name);

        // A value of another type is reported like a missing one, and std::get below cannot throw.
        if (found == settings.end() || ! std::holds_alternative<std::int32_t> (found->second))
            return std::nullopt;

        return std::get<std::int32_t> (found->second);
    }

    std::optional<std::string> text (const Settings& settings, const std::string& name)
    {
        const auto found = settings.find (name);

        if (found == settings.end() || ! std::holds_alternative<std::string> (found->second))
            return std::nullopt;

        return std::get<std::string> (found->second);
    }
} // namespace ot::xsettings
