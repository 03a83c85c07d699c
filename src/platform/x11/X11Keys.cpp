#include "X11Keys.h"

#include "X11Connection.h"
#include "platform/LateLibrary.h"

namespace ot::x11
{
    namespace
    {
        // The one snooper: the reader's hook is a plain function.
        std::function<bool (const KeyEvent&)>& snooperOf()
        {
            static std::function<bool (const KeyEvent&)> snooper;
            return snooper;
        }

        // Names of keysyms, from the X library the framework has loaded;
        // its table of functions has no such call.
        std::string nameOf (KeySym keysym)
        {
            static decltype (&::XKeysymToString) keysymToString = nullptr;
            static const platform::LateLibrary x11 ("libX11.so.6", { { "XKeysymToString", keysymToString } },
                                                    platform::LateLibrary::Unload::never);

            const char* name = x11.isOpen() ? keysymToString (keysym) : nullptr;
            return name != nullptr ? name : std::string();
        }

        bool filter (const XKeyEvent& xkey)
        {
            auto& snooper = snooperOf();

            if (! snooper)
                return false;

            // The keysym as the event's own state makes it (Num Lock, Shift
            // and the group included), as a GTK window reads it.
            auto copy = xkey;
            KeySym keysym = NoSymbol;
            char ignored[16];
            juce::X11Symbols::getInstance()->xLookupString (&copy, ignored, (int) sizeof (ignored), &keysym, nullptr);

            KeyEvent event;
            event.pressed = xkey.type != KeyRelease;
            event.keysym = (unsigned long) keysym;
            event.keycode = xkey.keycode;
            event.state = xkey.state;
            event.time = (unsigned long) xkey.time;
            event.name = nameOf (keysym);
            return snooper (event);
        }
    } // namespace

    void snoopKeys (std::function<bool (const KeyEvent&)> snooper)
    {
        snooperOf() = std::move (snooper);
        X11Connection::use ([] (X11Connection& x) { x.filterKeys (snooperOf() ? filter : nullptr); });
    }
} // namespace ot::x11
