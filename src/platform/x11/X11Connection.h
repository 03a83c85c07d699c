#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace ot::x11
{
    // This program's one way to the X server: the framework's own connection
    // (its display, its lock and its table of Xlib functions), with the
    // property, atom and client-message calls the desktop helpers make, and
    // the hooks into the framework's event reading and its writes of a
    // window's size hints. Only files built with the X headers include this.
    //
    // There is one, like the framework's display; it goes at shutdown,
    // before the framework's display does.
    class X11Connection final : private juce::DeletedAtShutdown
    {
    public:
        struct Opening
        {
            bool opened = false;
            juce::String reason; // Xlib's own, in one line; may be empty
        };

        // Opens the framework's display (the first call does; later ones find
        // it open), catching what Xlib says on stderr about a failure.
        static Opening open();

        // Calls fn (X11Connection&) with the display locked and returns its
        // result; without a display, returns the result type made of
        // withoutDisplay (nothing for void, a default value when left out).
        template <typename Fn, typename... WithoutDisplay>
        static auto use (Fn&& fn, WithoutDisplay&&... withoutDisplay)
        {
            using Result = decltype (fn (std::declval<X11Connection&>()));
            auto* connection = find();

            if (connection == nullptr)
                return Result (std::forward<WithoutDisplay> (withoutDisplay)...);

            const juce::XWindowSystemUtilities::ScopedXLock lock;
            return fn (*connection);
        }

        // Sends what is queued, and hands the events already read off the
        // socket to the framework's reader, which otherwise waits for the
        // socket to turn readable again.
        static void moveEvents();

        ::Display* display() const noexcept { return xDisplay; }
        juce::X11Symbols& xlib() const noexcept { return *juce::X11Symbols::getInstance(); }
        ::Window root() const;

        // An atom, made when no client has made it yet.
        Atom atom (const char* name) const;

        // An atom if some client has made it, or None.
        Atom existingAtom (const char* name) const;

        // A property of 32-bit items (longs, as Xlib hands them over), at
        // most maxItems of them; empty when it is not there, is of another
        // format, or the atom is None.
        std::vector<long> property32 (::Window, Atom property, long maxItems, Atom type = AnyPropertyType) const;

        // A property of bytes, whole and at most maxBytes long; empty when it
        // is not there, is of another format or is longer.
        std::vector<unsigned char> property8 (::Window, Atom property, long maxBytes,
                                              Atom type = AnyPropertyType) const;

        // The window that owns a selection, or None.
        ::Window selectionOwner (const char* selection) const;

        void setProperty32 (::Window, const char* name, Atom type, const std::vector<unsigned long>& items) const;
        void setUtf8Property (::Window, const char* name, const juce::String& text) const;

        // A client message about this window, its data all zero.
        XEvent clientMessage (::Window about, Atom type, int format) const;

        // Sent to the root window, for the clients that listen there to
        // these events (the window manager to the substructure ones).
        void sendToRoot (XEvent&, long eventMask) const;
        void flush() const;

        // From now on a ping of this window (the window manager asking
        // whether the program still answers) is answered the way the window
        // manager listens; see readEvent.
        void answerPings (::Window);

        // From now on every key event is handed to filter before the
        // framework reads it, as X sent it (see readEvent); one that filter
        // keeps (returns true for) never reaches the framework. nullptr stops.
        using KeyFilter = bool (*) (const XKeyEvent&);
        void filterKeys (KeyFilter);

        // Writes a window's size hints (WM_NORMAL_HINTS) as this program's
        // own. From the first call on, every other write of them (the
        // framework's, in its setBounds) is noted, so that
        // sizeHintsRewritten tells it without asking the server.
        void setOwnSizeHints (::Window, XSizeHints&);
        // True when something other than setOwnSizeHints has written the
        // window's size hints since it last did, or it never has.
        bool sizeHintsRewritten (::Window) const;

        JUCE_DECLARE_SINGLETON (X11Connection, false)

    private:
        X11Connection();
        ~X11Connection() override;

        // The connection, or nullptr without a display.
        static X11Connection* find();

        static int readEvent (::Display*, XEvent*);
        bool isPingOfAnswered (const XEvent&) const;
        void hookReader();
        static void otherSizeHintsWriter (::Display*, ::Window, XSizeHints*);

        ::Display* const xDisplay;

        // The event hook: the framework's own reader, and what a ping is.
        decltype (juce::X11Symbols::xNextEvent) frameworkNextEvent = nullptr;
        Atom protocolsAtom = None, pingAtom = None;
        ::Window pingedWindow = None;
        KeyFilter keyFilter = nullptr;

        // The size hints' hook: the framework's own writer, and the windows
        // whose hints are ours as last written.
        decltype (juce::X11Symbols::xSetWMNormalHints) frameworkSetSizeHints = nullptr;
        std::vector<::Window> ownSizeHints;

        JUCE_DECLARE_NON_COPYABLE (X11Connection)
    };
} // namespace ot::x11
