#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    // A bare X server (Xvfb with no window manager) knows none of the window
    // manager's atoms, and the framework looks them up without creating
    // them, so its windows would send property changes with atom 0. A desktop
    // always has them; create them here and hold the connection, so the
    // server keeps them for this whole run.
    void createWindowManagerAtoms()
    {
        static Display* keeper = XOpenDisplay (nullptr);
        if (keeper == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS",
                                  "WM_TAKE_FOCUS",
                                  "WM_DELETE_WINDOW",
                                  "_NET_WM_PING",
                                  "WM_CHANGE_STATE",
                                  "WM_STATE",
                                  "_NET_WM_USER_TIME",
                                  "_NET_ACTIVE_WINDOW",
                                  "_NET_WM_PID",
                                  "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_FRAME_EXTENTS",
                                  "_MOTIF_WM_HINTS",
                                  "XdndAware",
                                  "XdndEnter",
                                  "XdndLeave",
                                  "XdndPosition",
                                  "XdndStatus",
                                  "XdndDrop",
                                  "XdndFinished",
                                  "XdndSelection",
                                  "XdndTypeList",
                                  "XdndActionList",
                                  "XdndActionCopy",
                                  "XdndActionPrivate",
                                  "XdndActionDescription",
                                  "XdndActionMove",
                                  "XdndActionLink",
                                  "XdndActionAsk",
                                  "_XEMBED",
                                  "_XEMBED_INFO",
                                  "UTF8_STRING",
                                  "CLIPBOARD",
                                  "TARGETS" })
            XInternAtom (keeper, name, False);

        XSync (keeper, False);
    }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
