#include "X11WindowProperties.h"

#include <BinaryData.h>

#include <cstdlib>
#include <iterator>
#include <map>

namespace ot::x11
{
    namespace
    {
        using juce::XWindowSystemUtilities::Atoms;

        Atom atomNamed (::Display* display, const char* name)
        {
            return Atoms::getCreating (display, name);
        }

        // The framework's own answer to a ping goes to the root window with
        // an empty event mask, which delivers it to no client, and it knows
        // the ping only when the atom existed before it started (on a fresh
        // server it does not). Every event it reads passes through here
        // instead, which answers a ping the way the window manager listens.
        decltype (juce::X11Symbols::xNextEvent) frameworkNextEvent = nullptr;
        Atom protocolsAtom = None, pingAtom = None;
        ::Window pingedWindow = None;

        int nextEventAnsweringPings (::Display* display, XEvent* event)
        {
            const auto result = frameworkNextEvent (display, event);

            // Only a ping of our own window is answered, once. The replies go
            // to the root window, where this program listens too: a message
            // there is a reply (ours or another program's), never a ping.
            if (event->type == ClientMessage && event->xclient.message_type == protocolsAtom
                && event->xclient.format == 32 && (Atom) event->xclient.data.l[0] == pingAtom
                && event->xclient.window == pingedWindow)
            {
                auto* x11 = juce::X11Symbols::getInstance();
                const auto root = x11->xDefaultRootWindow (display);
                auto reply = *event;
                reply.xclient.window = root;
                x11->xSendEvent (display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
                x11->xFlush (display);
            }

            return result;
        }

        void answerPings (::Display* display, ::Window window)
        {
            auto* x11 = juce::X11Symbols::getInstance();
            pingedWindow = window;

            if (frameworkNextEvent != nullptr)
                return;

            protocolsAtom = atomNamed (display, "WM_PROTOCOLS");
            pingAtom = atomNamed (display, "_NET_WM_PING");
            frameworkNextEvent = x11->xNextEvent;
            x11->xNextEvent = nextEventAnsweringPings;
        }

        void setUtf8Property (::Display* display, ::Window window, const char* name, const juce::String& text)
        {
            const auto* bytes = text.toRawUTF8();
            juce::X11Symbols::getInstance()->xChangeProperty (display, window, atomNamed (display, name),
                                                              atomNamed (display, "UTF8_STRING"), 8, PropModeReplace,
                                                              reinterpret_cast<const unsigned char*> (bytes),
                                                              (int) text.getNumBytesAsUTF8());
        }

        // A startup-notification value: quoted, with quotes and backslashes
        // escaped, so any id reads back as it was.
        juce::String quoted (const juce::String& value)
        {
            return "\"" + value.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }
    } // namespace

    juce::String takeStartupId()
    {
        const juce::String id (juce::CharPointer_UTF8 (std::getenv ("DESKTOP_STARTUP_ID")));
        ::unsetenv ("DESKTOP_STARTUP_ID");
        return id;
    }

    void describeWindow (juce::ComponentPeer& peer, const juce::String& title, const juce::String& startupId)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (x11 == nullptr || display == nullptr)
            return;

        const auto window = (::Window) peer.getNativeHandle();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        setUtf8Property (display, window, "_NET_WM_NAME", title);
        setUtf8Property (display, window, "_NET_WM_ICON_NAME", title);

        if (startupId.isNotEmpty())
            setUtf8Property (display, window, "_NET_STARTUP_ID", startupId);

        // The framework lists only the first two.
        Atom protocols[] = { atomNamed (display, "WM_TAKE_FOCUS"), atomNamed (display, "WM_DELETE_WINDOW"),
                             atomNamed (display, "_NET_WM_PING") };
        x11->xChangeProperty (display, window, atomNamed (display, "WM_PROTOCOLS"), XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*> (protocols), (int) std::size (protocols));
        answerPings (display, window);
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
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (x11 == nullptr || display == nullptr || icon.empty())
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xChangeProperty (display, (::Window) peer.getNativeHandle(), atomNamed (display, "_NET_WM_ICON"),
                              XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (icon.data()),
                              (int) icon.size());
        x11->xFlush (display);
    }

    void completeStartup (juce::ComponentPeer& peer, const juce::String& startupId)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (startupId.isEmpty() || x11 == nullptr || display == nullptr)
            return;

        // The message goes to the root window in pieces of 20 bytes, its
        // closing zero included: the first as _NET_STARTUP_INFO_BEGIN, the
        // rest as _NET_STARTUP_INFO.
        const auto message = "remove: ID=" + quoted (startupId);
        const auto* bytes = message.toRawUTF8();
        const auto length = message.getNumBytesAsUTF8() + 1;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto root = x11->xDefaultRootWindow (display);
        const auto begin = atomNamed (display, "_NET_STARTUP_INFO_BEGIN");
        const auto more = atomNamed (display, "_NET_STARTUP_INFO");

        for (size_t sent = 0; sent < length; sent += 20)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = (::Window) peer.getNativeHandle();
            event.xclient.message_type = sent == 0 ? begin : more;
            event.xclient.format = 8;

            for (size_t i = 0; i < 20 && sent + i < length; ++i)
                event.xclient.data.b[i] = bytes[sent + i];

            x11->xSendEvent (display, root, False, PropertyChangeMask, &event);
        }

        x11->xFlush (display);
    }
} // namespace ot::x11
