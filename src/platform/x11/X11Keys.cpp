#include "X11Keys.h"

#include "X11Connection.h"

namespace ot::x11
{
    unsigned hardwareKeycode (unsigned long keysym)
    {
        return X11Connection::use ([keysym] (X11Connection& x)
                                   { return (unsigned) x.xlib().xKeysymToKeycode (x.display(), (KeySym) keysym); },
                                   0u);
    }
} // namespace ot::x11
