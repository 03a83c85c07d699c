#include "X11Connection.h"

// Not the framework's interface but one of its internal headers, for the one
// call that runs its reader for a descriptor (moveEvents). Checked against
// JUCE 7.0.5 as Debian ships it (/usr/share/juce/modules); a newer framework
// may change or drop it, and then only this file needs to follow.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ot::x11
{
    // X's KeyPress, a name the framework's headers take away (it is also one
    // of its classes).
    constexpr int keyPressType = 2;

    // The singleton's holder is this file's one global: the framework calls
    // readEvent through a plain function pointer, which carries no object.
    JUCE_IMPLEMENT_SINGLETON (X11Connection)

    X11Connection::X11Connection()
        : xDisplay (juce::XWindowSystem::getInstance()->getDisplay())
    {
    }

    X11Connection::~X11Connection()
    {
        // The framework's display was made first and goes after this: its
        // reader goes back in place while its table is still there.
        if (frameworkNextEvent != nullptr && xlib().xNextEvent == readEvent)
            xlib().xNextEvent = frameworkNextEvent;

        if (frameworkSetSizeHints != nullptr && xlib().xSetWMNormalHints == otherSizeHintsWriter)
            xlib().xSetWMNormalHints = frameworkSetSizeHints;

        clearSingletonInstance();
    }

    X11Connection* X11Connection::find()
    {
        return juce::XWindowSystem::getInstance()->getDisplay() != nullptr ? getInstance() : nullptr;
    }

    X11Connection::Opening X11Connection::open()
    {
        // Xlib tells why a display would not open on stderr, once per attempt
        // and over several lines: catch that, to give the reason in one line.
        Opening opening;
        int caught[2] = { -1, -1 };
        const auto savedStderr = ::dup (STDERR_FILENO);

        // Non-blocking: Xlib has written all it will by the time the display is
        // known, and a child started meanwhile may still hold the pipe.
        if (savedStderr >= 0 && ::pipe2 (caught, O_CLOEXEC | O_NONBLOCK) == 0)
            ::dup2 (caught[1], STDERR_FILENO);

        opening.opened = juce::XWindowSystem::getInstance()->getDisplay() != nullptr;

        if (caught[0] >= 0)
        {
            std::fflush (stderr);
            ::dup2 (savedStderr, STDERR_FILENO);
            ::close (caught[1]);

            juce::MemoryBlock text;
            char buffer[512];
            for (ssize_t n; (n = ::read (caught[0], buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) n);

            ::close (caught[0]);
            for (const auto& line : juce::StringArray::fromLines (text.toString()))
            {
                if (line.trim().isNotEmpty())
                {
                    opening.reason = line.trim();
                    break;
                }
            }
        }

        if (savedStderr >= 0)
            ::close (savedStderr);

        return opening;
    }

    void X11Connection::moveEvents()
    {
        const auto [waiting, socket] = use (
            [] (X11Connection& x)
            {
                // Sends what is queued (the last tick's frame: listeners run
                // before this tick's drawing), then counts the events read.
                return std::pair (x.xlib().xPending (x.display()) > 0, x.xlib().xConnectionNumber (x.display()));
            },
            false, -1);

        // The framework's own reader, as if the socket had turned readable;
        // it takes the lock itself.
        if (waiting)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (socket);
    }

    ::Window X11Connection::root() const
    {
        return xlib().xDefaultRootWindow (xDisplay);
    }

    Atom X11Connection::atom (const char* name) const
    {
        return juce::XWindowSystemUtilities::Atoms::getCreating (xDisplay, name);
    }

    Atom X11Connection::existingAtom (const char* name) const
    {
        return juce::XWindowSystemUtilities::Atoms::getIfExists (xDisplay, name);
    }

    std::vector<long> X11Connection::property32 (::Window window, Atom property, long maxItems, Atom type) const
    {
        if (property == None)
            return {};

        juce::XWindowSystemUtilities::GetXProperty read (xDisplay, window, property, 0, maxItems, false, type);

        if (! read.success || read.actualFormat != 32 || read.data == nullptr)
            return {};

        const auto* values = juce::unalignedPointerCast<const long*> (read.data);
        return { values, values + read.numItems };
    }

    std::vector<unsigned char> X11Connection::property8 (::Window window, Atom property, long maxBytes, Atom type) const
    {
        if (property == None || window == None)
            return {};

        // The length is asked for in 32-bit units.
        juce::XWindowSystemUtilities::GetXProperty read (xDisplay, window, property, 0, (maxBytes + 3) / 4, false,
                                                         type);

        if (! read.success || read.actualFormat != 8 || read.data == nullptr || read.bytesLeft != 0
            || read.numItems > (unsigned long) maxBytes)
            return {};

        return { read.data, read.data + read.numItems };
    }

    ::Window X11Connection::selectionOwner (const char* selection) const
    {
        const auto atom = existingAtom (selection);
        return atom == None ? (::Window) None : xlib().xGetSelectionOwner (xDisplay, atom);
    }

    void X11Connection::setProperty32 (::Window window, const char* name, Atom type,
                                       const std::vector<unsigned long>& items) const
    {
        xlib().xChangeProperty (xDisplay, window, atom (name), type, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (items.data()), (int) items.size());
    }

    void X11Connection::setUtf8Property (::Window window, const char* name, const juce::String& text) const
    {
        xlib().xChangeProperty (xDisplay, window, atom (name), atom ("UTF8_STRING"), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (text.toRawUTF8()),
                                (int) text.getNumBytesAsUTF8());
    }

    XEvent X11Connection::clientMessage (::Window about, Atom type, int format) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = xDisplay;
        event.xclient.window = about;
        event.xclient.message_type = type;
        event.xclient.format = format;
        return event;
    }

    void X11Connection::sendToRoot (XEvent& event, long eventMask) const
    {
        xlib().xSendEvent (xDisplay, root(), False, eventMask, &event);
    }

    void X11Connection::flush() const
    {
        xlib().xFlush (xDisplay);
    }

    void X11Connection::answerPings (::Window window)
    {
        pingedWindow = window;
        hookReader();
    }

    void X11Connection::filterKeys (KeyFilter filter)
    {
        keyFilter = filter;
        hookReader();
    }

    void X11Connection::hookReader()
    {
        if (frameworkNextEvent != nullptr)
            return;

        protocolsAtom = atom ("WM_PROTOCOLS");
        pingAtom = atom ("_NET_WM_PING");
        frameworkNextEvent = xlib().xNextEvent;
        xlib().xNextEvent = readEvent;
    }

    void X11Connection::setOwnSizeHints (::Window window, XSizeHints& hints)
    {
        if (frameworkSetSizeHints == nullptr)
        {
            frameworkSetSizeHints = xlib().xSetWMNormalHints;
            xlib().xSetWMNormalHints = otherSizeHintsWriter;
        }

        frameworkSetSizeHints (xDisplay, window, &hints);

        if (std::find (ownSizeHints.begin(), ownSizeHints.end(), window) == ownSizeHints.end())
            ownSizeHints.push_back (window);
    }

    bool X11Connection::sizeHintsRewritten (::Window window) const
    {
        return std::find (ownSizeHints.begin(), ownSizeHints.end(), window) == ownSizeHints.end();
    }

    // Every write of size hints but setOwnSizeHints' passes through here.
    void X11Connection::otherSizeHintsWriter (::Display* display, ::Window window, XSizeHints* hints)
    {
        auto* self = getInstanceWithoutCreating();
        self->frameworkSetSizeHints (display, window, hints);
        self->ownSizeHints.erase (std::remove (self->ownSizeHints.begin(), self->ownSizeHints.end(), window),
                                  self->ownSizeHints.end());
    }

    // The framework's own answer to a ping goes to the root window with an
    // empty event mask, which delivers it to no client, and it knows the
    // ping only when the atom existed before it started (on a fresh server
    // it does not). Every event it reads passes through here instead, which
    // answers a ping the way the window manager listens.
    int X11Connection::readEvent (::Display* display, XEvent* event)
    {
        auto* self = getInstanceWithoutCreating();
        const auto result = self->frameworkNextEvent (display, event);

        // The replies go to the root window, where this program listens too:
        // a message there is a reply (ours or another program's), never a
        // ping.
        if (self->isPingOfAnswered (*event))
        {
            const auto root = self->root();
            auto reply = *event;
            reply.xclient.window = root;
            self->sendToRoot (reply, SubstructureNotifyMask | SubstructureRedirectMask);
            self->flush();
        }

        // A key as X sent it: the framework turns it into its own key code,
        // which loses the keypad and the modifiers it does not know. A key
        // kept by the filter goes nowhere: an event of no window is one the
        // framework reads and drops.
        if ((event->type == keyPressType || event->type == KeyRelease) && self->keyFilter != nullptr
            && self->keyFilter (event->xkey))
            event->xany.window = None;

        return result;
    }

    // Only a ping of our own window is answered, once.
    bool X11Connection::isPingOfAnswered (const XEvent& event) const
    {
        return event.type == ClientMessage && event.xclient.message_type == protocolsAtom && event.xclient.format == 32
               && (Atom) event.xclient.data.l[0] == pingAtom && event.xclient.window == pingedWindow;
    }
} // namespace ot::x11
