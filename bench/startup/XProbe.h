#pragma once

// Finding a program's window and reading its pixels from the screen, for the
// start-up benchmarks.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace xprobe
{
    inline long windowPid (Display* d, Window w)
    {
        static const Atom netWmPid = XInternAtom (d, "_NET_WM_PID", False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty (d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            if (count == 1)
                pid = (long) *(const unsigned long*) data;
            XFree (data);
        }
        return pid;
    }

    // The window of that process with that title (other instances may be up).
    inline Window findWindow (Display* d, Window w, const char* name, pid_t owner)
    {
        // The framework writes WM_NAME as UTF8_STRING, which XFetchName skips.
        static const Atom netWmName = XA_WM_NAME;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* title = nullptr;
        if (XGetWindowProperty (d, w, netWmName, 0, 256, False, AnyPropertyType, &type, &format, &count, &after, &title)
                == Success
            && title != nullptr)
        {
            const bool match = std::strcmp ((const char*) title, name) == 0;
            XFree (title);
            if (match && windowPid (d, w) == owner)
                return w;
        }

        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &n))
        {
            for (unsigned i = 0; i < n && found == 0; ++i)
                found = findWindow (d, children[i], name, owner);
            if (children != nullptr)
                XFree (children);
        }
        return found;
    }

    // Windows come and go while the tree is walked: ignore the errors.
    inline int ignoreErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    // The colour of one pixel of a window, as 0xRRGGBB; -1 when it is not
    // on the screen.
    inline long windowPixel (Display* d, Window w, int x, int y)
    {
        XWindowAttributes attributes;
        Window child;
        int rx = 0, ry = 0;
        const auto root = DefaultRootWindow (d);

        if (! XGetWindowAttributes (d, w, &attributes) || attributes.map_state != IsViewable
            || ! XTranslateCoordinates (d, w, root, x, y, &rx, &ry, &child))
            return -1;

        auto* image = XGetImage (d, root, rx, ry, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return -1;

        const auto pixel = (long) (XGetPixel (image, 0, 0) & 0xffffff);
        XDestroyImage (image);
        return pixel;
    }

    // The middle of the figures (the upper one of an even count).
    inline double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
} // namespace xprobe
