/*
 * Takes one snapshot of the X desktop for placing a window. readDesktop() works inside a single
 * X11Connection::use call and fills a placement::Desktop step by step: screen size, monitors, work
 * area, pointer, then the window manager's frame. The monitors come from RandR, and from Xinerama
 * only when RandR gives an empty list. The frame is the slow part, since the window manager is
 * asked for it and the answer is polled for on the calling thread.
 */
#include "X11Monitors.h"

#include "X11Connection.h"
#include "platform/LateLibrary.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace ot::x11
{
    namespace
    {
        std::vector<long> cardinals (const X11Connection& x, ::Window window, const char* name, long count)
        {
            return x.property32 (window, x.existingAtom (name), count);
        }

        // None is turned away first: a name that was not found must not match a zero in the list.
        bool hasAtom (const std::vector<long>& list, Atom atom)
        {
            return atom != None && std::find (list.begin(), list.end(), (long) atom) != list.end();
        }

        // RandR 1.5 monitors, which also name the parts of one output that
        // `xrandr --setmonitor` makes. The framework's symbol table has no
        // monitor query: the library it opened at run time gives it, taken
        // here for this one read.
        std::vector<placement::Box> randrMonitors (const X11Connection& x)
        {
            decltype (&::XRRGetMonitors) getMonitors = nullptr;
            decltype (&::XRRFreeMonitors) freeMonitors = nullptr;
            // Both pointers start null and are filled through library, so neither may be called
            // before isOpen() has been checked.
            const platform::LateLibrary library ("libXrandr.so.2", { { "XRRGetMonitors", getMonitors },
                                                                     { "XRRFreeMonitors", freeMonitors } });

            int opcode = 0, event = 0, error = 0;
            // The client library can be installed while the server lacks the extension, so the
            // server is asked too.
            if (! library.isOpen() || ! x.xlib().xQueryExtension (x.display(), "RANDR", &opcode, &event, &error))
                return {};

            std::vector<placement::Box> monitors;
            int count = 0;

            if (auto* info = getMonitors (x.display(), x.root(), True, &count))
            {
                for (int i = 0; i < count; ++i)
                {
                    const placement::Box box { info[i].x, info[i].y, info[i].width, info[i].height };

                    if (box.isEmpty())
                        continue;

                    // The primary monitor goes to the front and the others keep their order: A,
                    // primary B, C comes out as B, A, C.
                    if (info[i].primary)
                        monitors.insert (monitors.begin(), box);
                    else
                        monitors.push_back (box);
                }

                freeMonitors (info);
            }

            return monitors;
        }

        std::vector<placement::Box> xineramaMonitors (const X11Connection& x)
        {
            auto& xlib = x.xlib();
            std::vector<placement::Box> monitors;

            if (! xlib.xineramaIsActive (x.display()))
                return monitors;

            int count = 0;
            if (auto* screens = xlib.xineramaQueryScreens (x.display(), &count))
            {
                for (int i = 0; i < count; ++i)
                    monitors.push_back ({ screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height });

                xlib.xFree (screens);
            }

            return monitors;
        }

        // _NET_FRAME_EXTENTS of a window not yet mapped: asked for with
        // _NET_REQUEST_FRAME_EXTENTS, which a window manager answers at once.
        placement::Frame frameExtents (const X11Connection& x, ::Window window)
        {
            const auto supported = cardinals (x, x.root(), "_NET_SUPPORTED", 4096);
            const auto request = x.existingAtom ("_NET_REQUEST_FRAME_EXTENTS");

            // A request the window manager does not list would only run out the whole wait below,
            // so it is not sent and the frame stays empty.
            if (window == 0 || ! hasAtom (supported, request))
                return {};

            auto event = x.clientMessage (window, request, 32);
            // Sent to the root window with the masks a window manager selects there; the window it
            // is about is named inside the event.
            x.sendToRoot (event, SubstructureNotifyMask | SubstructureRedirectMask);
            x.flush();

            // A window manager that takes the request answers within a few
            // milliseconds; one that never does costs at most this wait.
            for (int tries = 0; tries < 40; ++tries)
            {
                // Reads before it sleeps, so an answer already there costs no wait; 40 tries with
                // 5 ms after each make the longest wait about 200 ms. Any count but four is taken
                // as no answer yet.
                const auto extents = cardinals (x, window, "_NET_FRAME_EXTENTS", 4);

                if (extents.size() == 4)
                    return placement::frameFrom (extents);

                juce::Thread::sleep (5);
            }

            return {};
        }
    } // namespace

    placement::Desktop readDesktop (juce::ComponentPeer* unmappedPeer)
    {
        return X11Connection::use (
            [unmappedPeer] (const X11Connection& x)
            {
                placement::Desktop desktop;
                auto& xlib = x.xlib();
                auto* display = x.display();
                const auto screen = xlib.xDefaultScreen (display);
                const auto root = x.root();

                desktop.screen = { 0, 0, xlib.xDisplayWidth (display, screen), xlib.xDisplayHeight (display, screen) };
                desktop.monitors = randrMonitors (x);

                if (desktop.monitors.empty())
                    desktop.monitors = xineramaMonitors (x);

                // One work area per virtual desktop.
                desktop.workArea = placement::workAreaFrom (cardinals (x, root, "_NET_CURRENT_DESKTOP", 1),
                                                            cardinals (x, root, "_NET_WORKAREA", 4096));

                ::Window rootReturn = 0, child = 0;
                int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
                unsigned int mask = 0;

                // The query fails when the pointer is on another screen; the pointer fields then
                // keep their defaults.
                if (xlib.xQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask))
                {
                    desktop.pointerKnown = true;
                    desktop.pointerX = rootX;
                    desktop.pointerY = rootY;
                }

                if (unmappedPeer != nullptr)
                {
                    desktop.frame = frameExtents (x, (::Window) unmappedPeer->getNativeHandle());
                }
                else
                {
                    // No window of ours yet: the frame of a plain top-level
                    // window, which is what the window manager puts around a
                    // normal one.
                    XSetWindowAttributes attributes {};
                    // Window managers put no frame around an override-redirect window, so the
                    // probe must not be one. CWOverrideRedirect in the call below makes the server
                    // read this field alone of the struct.
                    attributes.override_redirect = False;
                    const auto probe = xlib.xCreateWindow (display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                                           nullptr, CWOverrideRedirect, &attributes);

                    if (probe != 0)
                    {
                        // The probe is never mapped, so nothing shows on the screen. It has to
                        // live until frameExtents() returns, because the answer is a property on
                        // it.
                        desktop.frame = frameExtents (x, probe);
                        xlib.xDestroyWindow (display, probe);
                    }
                }

                return desktop;
            });
    }
} // namespace ot::x11
