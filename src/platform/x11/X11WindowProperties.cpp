#include "X11WindowProperties.h"

#include "X11Connection.h"
#include "core/files/Utf8.h"

#include <BinaryData.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

namespace ot::x11
{
    namespace
    {
        // A startup-notification value: quoted, with quotes and backslashes
        // escaped, so any id reads back as it was.
        juce::String quoted (const juce::String& value)
        {
            return "\"" + value.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }
    } // namespace

    juce::String takeStartupId()
    {
        // Any program may start us with any bytes there: only text we can
        // send back exactly is an id.
        const auto* raw = std::getenv ("DESKTOP_STARTUP_ID");
        juce::String id;

        if (raw != nullptr && utf8::isWholeText (raw, std::strlen (raw)))
            id = juce::String::fromUTF8 (raw);

        ::unsetenv ("DESKTOP_STARTUP_ID");
        return id;
    }

    void describeWindow (juce::ComponentPeer& peer, const juce::String& title, const juce::String& startupId)
    {
        X11Connection::use (
            [&] (X11Connection& x)
            {
                const auto window = (::Window) peer.getNativeHandle();
                x.setUtf8Property (window, "_NET_WM_NAME", title);
                x.setUtf8Property (window, "_NET_WM_ICON_NAME", title);

                if (startupId.isNotEmpty())
                    x.setUtf8Property (window, "_NET_STARTUP_ID", startupId);

                // The framework lists only the first two.
                x.setProperty32 (window, "WM_PROTOCOLS", XA_ATOM,
                                 { x.atom ("WM_TAKE_FOCUS"), x.atom ("WM_DELETE_WINDOW"), x.atom ("_NET_WM_PING") });
                x.answerPings (window);
            });
    }

    std::vector<unsigned long> drawProductIcon()
    {
        std::vector<unsigned long> data;
        const auto art =
            juce::ImageFileFormat::loadFrom (BinaryData::ot_kelto_png, (size_t) BinaryData::ot_kelto_pngSize);

        if (! art.isValid())
            return data;

        // Halving one step at a time keeps every source pixel in the average;
        // one jump from the full size to 16 pixels would skip most of them.
        const auto shrink = [] (const juce::Image& from, int side)
        {
            juce::Image to (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
            juce::Graphics g (to);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (from, 0, 0, side, side, 0, 0, from.getWidth(), from.getHeight());
            return to;
        };

        // Each size from the nearest larger one already made, largest first.
        std::map<int, juce::Image> made;
        auto image = art;

        for (auto it = std::rbegin (iconSizes); it != std::rend (iconSizes); ++it)
        {
            while (image.getWidth() / 2 >= *it)
                image = shrink (image, image.getWidth() / 2);
            if (image.getWidth() != *it)
                image = shrink (image, *it);
            made[*it] = image;
        }

        for (const auto side : iconSizes)
        {
            data.push_back ((unsigned long) side);
            data.push_back ((unsigned long) side);

            const juce::Image::BitmapData pixels (made[side], juce::Image::BitmapData::readOnly);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    data.push_back ((unsigned long) pixels.getPixelColour (x, y).getARGB());
        }

        return data;
    }

    void setIcon (juce::ComponentPeer& peer, const std::vector<unsigned long>& icon)
    {
        if (icon.empty())
            return;

        X11Connection::use (
            [&] (const X11Connection& x)
            {
                x.setProperty32 ((::Window) peer.getNativeHandle(), "_NET_WM_ICON", XA_CARDINAL, icon);
                x.flush();
            });
    }

    void completeStartup (juce::ComponentPeer& peer, const juce::String& startupId)
    {
        if (startupId.isEmpty())
            return;

        // The message goes to the root window in pieces of 20 bytes, its
        // closing zero included: the first as _NET_STARTUP_INFO_BEGIN, the
        // rest as _NET_STARTUP_INFO.
        const auto message = "remove: ID=" + quoted (startupId);
        const auto* bytes = message.toRawUTF8();
        const auto length = message.getNumBytesAsUTF8() + 1;

        X11Connection::use (
            [&] (const X11Connection& x)
            {
                const auto begin = x.atom ("_NET_STARTUP_INFO_BEGIN");
                const auto more = x.atom ("_NET_STARTUP_INFO");

                for (size_t sent = 0; sent < length; sent += 20)
                {
                    auto event = x.clientMessage ((::Window) peer.getNativeHandle(), sent == 0 ? begin : more, 8);

                    for (size_t i = 0; i < 20 && sent + i < length; ++i)
                        event.xclient.data.b[i] = bytes[sent + i];

                    x.sendToRoot (event, PropertyChangeMask);
                }

                x.flush();
            });
    }
} // namespace ot::x11
