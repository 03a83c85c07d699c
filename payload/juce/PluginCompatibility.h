#pragma once

// The published VST3 IPluginCompatibility interface, which the SDK copy in
// this JUCE version predates. A module's compatibility class implements it
// to say which older class IDs its classes stand in for.
//
// Deliberately outside any anonymous namespace: with no visible subclass the
// optimiser would otherwise resolve calls through it to the pure virtual.

#include <pluginterfaces/base/funknown.h>

#include <cstdio>
#include <string>

namespace Steinberg
{
    class IBStream;
}

namespace pellum
{
    const Steinberg::TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
    constexpr auto pluginCompatibilityCategory = "Plugin Compatibility Class";

    // A class ID as moduleinfo.json and the compatibility JSON write it: the
    // 16 bytes in order, as upper-case hex.
    inline std::string uidToString (const Steinberg::TUID uid)
    {
        std::string text;
        char hex[3];

        for (int i = 0; i < 16; ++i)
        {
            std::snprintf (hex, sizeof (hex), "%02X", (unsigned) (unsigned char) uid[i]);
            text += hex;
        }

        return text;
    }

    class IPluginCompatibility : public Steinberg::FUnknown
    {
    public:
        // Writes the UTF-8 JSON array of {"New": cid, "Old": [cid, ...]}.
        virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
    };
} // namespace pellum
