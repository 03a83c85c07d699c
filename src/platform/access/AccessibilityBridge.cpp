#include "AccessibilityBridge.h"

#if OT_HAVE_ATK_HEADERS

#include "BridgeState.h"

using namespace ot::access::bridge;

namespace
{
    void quietLog (const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
} // namespace

// What hears the keys while the view is there.
struct AccessibilityBridge::Followers
{
    KeySnoop keys;
};

AccessibilityBridge::AccessibilityBridge (std::unique_ptr<ot::access::AccessibleView> v)
    : view (std::move (v))
{
}

AccessibilityBridge::~AccessibilityBridge()
{
    view->setListener (nullptr);

    // The objects outlive the view (the bus may still ask): they answer
    // with nothing from now on. The loop stops being run here, while the
    // event loop is still there to let go of its descriptors.
    if (tree.view == view.get())
    {
        tree.view = nullptr;
        followers.reset();
        tree.loop.reset();
    }
}

bool AccessibilityBridge::start()
{
    if (running || tree.root != nullptr)
        return running;

    // No session bus: the bus library would start one of its own
    // (autolaunch), which outlives the program. Screen readers run on a
    // session bus anyway.
    if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isEmpty())
        return false;

    if (! loadApi())
        return false;

    // The bridge and the libraries below it complain on stderr when there
    // is no bus; without one the program simply runs as before.
    api.g_log_set_default_handler (quietLog, nullptr);

    if (! registerTypes())
        return false;

    tree.view = view.get();
    tree.root = makeObject (tree.plainType, ATK_ROLE_APPLICATION, "ot_installer", nullptr);
    tree.frame = makeObject (tree.windowType, ATK_ROLE_FRAME, view->getWindowName().c_str(), tree.root);
    // Known as it is now; the opening is told once the bridge listens.
    tree.windowActive = true;
    refresh();
    tree.windowActive = false;

    if (api.atk_bridge_adaptor_init (nullptr, nullptr) != 0)
    {
        tree.view = nullptr;
        return false;
    }

    running = true;
    tree.loop = std::make_unique<GlibLoop>();
    // Keys are heard as X sends them, the licence's caret and typing once
    // its page is there.
    followers = std::make_unique<Followers>();
    view->setListener (this);
    refresh();
    return true;
}

void AccessibilityBridge::viewChanged()
{
    if (tree.view == view.get())
        refresh();
}

void AccessibilityBridge::licenceTextChanged (const std::u32string& before, const std::u32string& after)
{
    tellTextChange (before, after);
}

void AccessibilityBridge::licenceClicked()
{
    tellCaret();
}

#else

struct AccessibilityBridge::Followers
{
};

AccessibilityBridge::AccessibilityBridge (std::unique_ptr<ot::access::AccessibleView> v)
    : view (std::move (v))
{
}

AccessibilityBridge::~AccessibilityBridge() = default;

bool AccessibilityBridge::start()
{
    return false;
}

void AccessibilityBridge::viewChanged() {}
void AccessibilityBridge::licenceTextChanged (const std::u32string&, const std::u32string&) {}
void AccessibilityBridge::licenceClicked() {}

#endif
