#include "X11Monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace ot::x11
{
    namespace
    {
        using juce::XWindowSystemUtilities::Atoms;
        using juce::XWindowSystemUtilities::GetXProperty;

        std::vector<long> cardinals (::Display* display, ::Window window, const char* name, long count)
        {
            const auto atom = Atoms::getIfExists (display, name);

            if (atom == None)
                return {};

            GetXProperty property (display, window, atom, 0, count, false, AnyPropertyType);

            if (! property.success || property.actualFormat != 32 || property.data == nullptr)
                return {};

            const auto* values = juce::unalignedPointerCast<const long*> (property.data);
            return { values, values + property.numItems };
        }

        bool hasAtom (const std::vector<long>& list, Atom atom)
        {
            return atom != None && std::find (list.begin(), list.end(), (long) atom) != list.end();
        }

        // RandR 1.5 monitors, which also name the parts of one output that
        // `xrandr --setmonitor` makes. The framework's symbol table has no
        // monitor query: the same library it opened at run time gives it.
        std::vector<placement::Box> randrMonitors (::Display* display, ::Window root)
        {
            using GetMonitors = XRRMonitorInfo* (*) (::Display*, ::Window, Bool, int*);
            using FreeMonitors = void (*) (XRRMonitorInfo*);

            static juce::DynamicLibrary library ("libXrandr.so.2");
            static const auto getMonitors = (GetMonitors) library.getFunction ("XRRGetMonitors");
            static const auto freeMonitors = (FreeMonitors) library.getFunction ("XRRFreeMonitors");

            int opcode = 0, event = 0, error = 0;
            if (getMonitors == nullptr || freeMonitors == nullptr
                || ! juce::X11Symbols::getInstance()->xQueryExtension (display, "RANDR", &opcode, &event, &error))
                return {};

            std::vector<placement::Box> monitors;
            int count = 0;

            if (auto* info = getMonitors (display, root, True, &count))
            {
                for (int i = 0; i < count; ++i)
                {
                    const placement::Box box { info[i].x, info[i].y, info[i].width, info[i].height };

                    if (box.isEmpty())
                        continue;

                    if (info[i].primary)
                        monitors.insert (monitors.begin(), box);
                    else
                        monitors.push_back (box);
                }

                freeMonitors (info);
            }

            return monitors;
        }

        std::vector<placement::Box> xineramaMonitors (::Display* display)
        {
            auto* x11 = juce::X11Symbols::getInstance();
            std::vector<placement::Box> monitors;

            if (! x11->xineramaIsActive (display))
                return monitors;

            int count = 0;
            if (auto* screens = x11->xineramaQueryScreens (display, &count))
            {
                for (int i = 0; i < count; ++i)
                    monitors.push_back ({ screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height });

                x11->xFree (screens);
            }

            return monitors;
        }

        // _NET_FRAME_EXTENTS of a window not yet mapped: asked for with
        // _NET_REQUEST_FRAME_EXTENTS, which a window manager answers at once.
        placement::Frame frameExtents (::Display* display, ::Window root, ::Window window)
        {
            auto* x11 = juce::X11Symbols::getInstance();
            const auto supported = cardinals (display, root, "_NET_SUPPORTED", 4096);
            const auto request = Atoms::getIfExists (display, "_NET_REQUEST_FRAME_EXTENTS");

            if (window == 0 || ! hasAtom (supported, request))
                return {};

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = request;
            event.xclient.format = 32;
            x11->xSendEvent (display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
            x11->xFlush (display);

            // A window manager that takes the request answers within a few
            // milliseconds; one that never does costs at most this wait.
            for (int tries = 0; tries < 40; ++tries)
            {
                const auto extents = cardinals (display, window, "_NET_FRAME_EXTENTS", 4);

                if (extents.size() == 4)
                    return { (int) extents[0], (int) extents[1], (int) extents[2], (int) extents[3] };

                juce::Thread::sleep (5);
            }

            return {};
        }
    } // namespace

    placement::Desktop readDesktop (juce::ComponentPeer* unmappedPeer)
    {
        placement::Desktop desktop;
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();

        if (x11 == nullptr || display == nullptr)
            return desktop;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto screen = x11->xDefaultScreen (display);
        const auto root = x11->xRootWindow (display, screen);

        desktop.screen = { 0, 0, x11->xDisplayWidth (display, screen), x11->xDisplayHeight (display, screen) };
        desktop.monitors = randrMonitors (display, root);

        if (desktop.monitors.empty())
            desktop.monitors = xineramaMonitors (display);

        // One work area per virtual desktop.
        const auto current = cardinals (display, root, "_NET_CURRENT_DESKTOP", 1);
        const auto index = current.size() == 1 ? (size_t) current[0] : (size_t) 0;
        const auto areas = cardinals (display, root, "_NET_WORKAREA", 4096);

        if (areas.size() >= 4 * (index + 1))
            desktop.workArea = { (int) areas[4 * index], (int) areas[4 * index + 1], (int) areas[4 * index + 2],
                                 (int) areas[4 * index + 3] };

        ::Window rootReturn = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;

        if (x11->xQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        {
            desktop.pointerKnown = true;
            desktop.pointerX = rootX;
            desktop.pointerY = rootY;
        }

        if (unmappedPeer != nullptr)
        {
            desktop.frame = frameExtents (display, root, (::Window) unmappedPeer->getNativeHandle());
        }
        else
        {
            // No window of ours yet: the frame of a plain top-level window,
            // which is what the window manager puts around a normal one.
            XSetWindowAttributes attributes {};
            attributes.override_redirect = False;
            const auto probe = x11->xCreateWindow (display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, nullptr,
                                                   CWOverrideRedirect, &attributes);

            if (probe != 0)
            {
                desktop.frame = frameExtents (display, root, probe);
                x11->xDestroyWindow (display, probe);
            }
        }

        return desktop;
    }
} // namespace ot::x11
