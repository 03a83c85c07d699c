/*
 * Presents the program's controls to screen readers as ATK objects; built without the ATK headers,
 * it does nothing and start returns false. start loads the libraries, registers the object types,
 * builds a root, a frame and the frame's children, and then connects them to the accessibility
 * bus. After that a timer compares the view's nodes with the previous ones, signals the
 * differences and runs GLib's pending work. Questions from the bus arrive in plain C callbacks,
 * which look their object up in one global Tree. That state has no lock and relies on everything
 * running on the timer's thread.
 */
#include "AccessibilityBridge.h"

#include "MainComponent.h"
#include "core/AccessibleTree.h"

#if OT_HAVE_ATK_HEADERS

#include <atk/atk.h>
#include <dlfcn.h>

#include <map>

// Some calls are also macros; here they are only ever reached by pointer.
#undef g_object_ref
#undef g_strdup

// Nothing here is linked: every GLib and ATK call goes through a pointer
// taken from the library at run time, so that the program still starts on a
// system without them. The headers give the types and the structure layouts.
namespace
{
    // Pointers to the functions used from the four libraries. Each member must have the exact name
    // of its symbol, because load derives one from the other, and its signature must match the
    // headers, because dlsym cannot check it.
    struct Api
    {
        // glib
        gboolean (*g_main_context_iteration) (GMainContext*, gboolean) = nullptr;
        GLogFunc (*g_log_set_default_handler) (GLogFunc, gpointer) = nullptr;
        gchar* (*g_strdup) (const gchar*) = nullptr;
        gchar* (*g_utf8_substring) (const gchar*, glong, glong) = nullptr;
        glong (*g_utf8_strlen) (const gchar*, gssize) = nullptr;
        gchar* (*g_utf8_offset_to_pointer) (const gchar*, glong) = nullptr;
        gunichar (*g_utf8_get_char) (const gchar*) = nullptr;
        gchar** (*g_strsplit) (const gchar*, const gchar*, gint) = nullptr;
        void (*g_strfreev) (gchar**) = nullptr;
        // gobject
        GType (*g_type_register_static_simple) (GType, const gchar*, guint, GClassInitFunc, guint, GInstanceInitFunc,
                                                GTypeFlags) = nullptr;
        void (*g_type_add_interface_static) (GType, GType, const GInterfaceInfo*) = nullptr;
        gpointer (*g_type_class_ref) (GType) = nullptr;
        GType (*g_type_from_name) (const gchar*) = nullptr;
        gpointer (*g_object_new) (GType, const gchar*, ...) = nullptr;
        gpointer (*g_object_ref) (gpointer) = nullptr;
        guint (*g_signal_lookup) (const gchar*, GType) = nullptr;
        gulong (*g_signal_add_emission_hook) (guint, GQuark, GSignalEmissionHook, gpointer, GDestroyNotify) = nullptr;
        void (*g_signal_remove_emission_hook) (guint, gulong) = nullptr;
        void (*g_signal_emit_by_name) (gpointer, const gchar*, ...) = nullptr;
        // atk
        GType (*atk_object_get_type)() = nullptr;
        GType (*atk_action_get_type)() = nullptr;
        GType (*atk_component_get_type)() = nullptr;
        GType (*atk_text_get_type)() = nullptr;
        GType (*atk_util_get_type)() = nullptr;
        void (*atk_object_set_name) (AtkObject*, const gchar*) = nullptr;
        void (*atk_object_set_description) (AtkObject*, const gchar*) = nullptr;
        void (*atk_object_set_role) (AtkObject*, AtkRole) = nullptr;
        void (*atk_object_set_parent) (AtkObject*, AtkObject*) = nullptr;
        void (*atk_object_notify_state_change) (AtkObject*, AtkState, gboolean) = nullptr;
        AtkStateSet* (*atk_state_set_new)() = nullptr;
        gboolean (*atk_state_set_add_state) (AtkStateSet*, AtkStateType) = nullptr;
        // atk-bridge
        int (*atk_bridge_adaptor_init) (int*, char***) = nullptr;
    };

    // The pointers may be called only after load has returned true.
    Api api;

    // Stops at the first library that cannot be opened. A missing symbol merely clears ok, so one
    // pass tries them all and the caller gets a single yes or no.
    bool load (Api& a)
    {
        void* libs[4] {};
        const char* names[4] { "libglib-2.0.so.0", "libgobject-2.0.so.0", "libatk-1.0.so.0", "libatk-bridge-2.0.so.0" };

        for (size_t i = 0; i < 4; ++i)
            if ((libs[i] = dlopen (names[i], RTLD_NOW | RTLD_LOCAL)) == nullptr)
                return false;

        bool ok = true;
        // The member's own type gives the type to cast to, so a signature is written just once, in
        // Api.
        const auto take = [&ok] (void* lib, auto& fn, const char* name)
        {
            fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (lib, name));
            ok = ok && fn != nullptr;
        };

// OT_TAKE (0, g_strdup) becomes take (libs[0], a.g_strdup, "g_strdup"). The number is the
// library's position in names.
#define OT_TAKE(lib, fn) take (libs[lib], a.fn, #fn)
        OT_TAKE (0, g_main_context_iteration);
        OT_TAKE (0, g_log_set_default_handler);
        OT_TAKE (0, g_strdup);
        OT_TAKE (0, g_utf8_substring);
        OT_TAKE (0, g_utf8_strlen);
        OT_TAKE (0, g_utf8_offset_to_pointer);
        OT_TAKE (0, g_utf8_get_char);
        OT_TAKE (0, g_strsplit);
        OT_TAKE (0, g_strfreev);
        OT_TAKE (1, g_type_register_static_simple);
        OT_TAKE (1, g_type_add_interface_static);
        OT_TAKE (1, g_type_class_ref);
        OT_TAKE (1, g_type_from_name);
        OT_TAKE (1, g_object_new);
        OT_TAKE (1, g_object_ref);
        OT_TAKE (1, g_signal_lookup);
        OT_TAKE (1, g_signal_add_emission_hook);
        OT_TAKE (1, g_signal_remove_emission_hook);
        OT_TAKE (1, g_signal_emit_by_name);
        OT_TAKE (2, atk_object_get_type);
        OT_TAKE (2, atk_action_get_type);
        OT_TAKE (2, atk_component_get_type);
        OT_TAKE (2, atk_text_get_type);
        OT_TAKE (2, atk_util_get_type);
        OT_TAKE (2, atk_object_set_name);
        OT_TAKE (2, atk_object_set_description);
        OT_TAKE (2, atk_object_set_role);
        OT_TAKE (2, atk_object_set_parent);
        OT_TAKE (2, atk_object_notify_state_change);
        OT_TAKE (2, atk_state_set_new);
        OT_TAKE (2, atk_state_set_add_state);
        OT_TAKE (3, atk_bridge_adaptor_init);
#undef OT_TAKE

        // The libraries stay: the bus keeps calling into them.
        return ok;
    }

    //==============================================================================
    // The accessible objects. Each knows its key; everything else is read
    // from the view when asked.
    struct Tree
    {
        MainComponent* view = nullptr;
        AtkObject* root = nullptr;
        AtkObject* frame = nullptr;
        // The view as last described. refresh replaces the whole vector, so a pointer from nodeOf
        // must not be kept beyond the current call.
        std::vector<ot::access::Node> nodes;
        // Entry i belongs to nodes[i]; refresh sets both together.
        std::vector<AtkObject*> children; // of the frame, as nodes
        // Entries are not removed when a control disappears, so a control that comes back under
        // the same key gets the same object again.
        std::map<std::string, AtkObject*> objects;
        // The reverse of objects, for callbacks that are given just the object.
        std::map<AtkObject*, std::string> keys;
        GType plainType = 0, controlType = 0, textType = 0;
        // From hook ID to signal ID, since GLib needs both to remove a hook.
        std::map<gulong, guint> hooks;
    };

    Tree tree;

    // Goes from object to key to node. The result is null for the root and the frame, which have
    // no key, and for a control that is not in the view at the moment.
    const ot::access::Node* nodeOf (gpointer object)
    {
        const auto key = tree.keys.find (static_cast<AtkObject*> (object));

        if (key == tree.keys.end())
            return nullptr;

        for (const auto& node : tree.nodes)
            if (node.key == key->second)
                return &node;

        return nullptr;
    }

    // Finds the live component behind an object, or null once the view is gone. The root and the
    // frame both stand for the whole window.
    juce::Component* componentOf (gpointer object)
    {
        if (tree.view == nullptr)
            return nullptr;

        if (object == tree.frame || object == tree.root)
            return tree.view->getTopLevelComponent();

        const auto key = tree.keys.find (static_cast<AtkObject*> (object));
        return key == tree.keys.end() ? nullptr : tree.view->findAccessibleControl (key->second);
    }

    gint nChildren (AtkObject* object)
    {
        if (object == tree.root)
            return 1;

        if (object == tree.frame)
            return (gint) tree.children.size();

        // Controls are leaves: the tree is the root, its one frame and the controls below that.
        return 0;
    }

    AtkObject* refChild (AtkObject* object, gint i)
    {
        AtkObject* child = nullptr;

        if (object == tree.root && i == 0)
            child = tree.frame;
        else if (object == tree.frame && i >= 0 && i < (gint) tree.children.size())
            child = tree.children[(size_t) i];

        // ATK expects a new reference from this call and the caller drops it. Without the extra
        // one, the bus would use up the reference that the tree relies on.
        return child != nullptr ? static_cast<AtkObject*> (api.g_object_ref (child)) : nullptr;
    }

    gint indexInParent (AtkObject* object)
    {
        if (object == tree.frame)
            return 0;

        for (size_t i = 0; i < tree.children.size(); ++i)
            if (tree.children[i] == object)
                return (gint) i;

        // Reached for the root and for controls that are no longer among the frame's children.
        return -1;
    }

    // Builds a new set for each call and hands its ownership to the caller. The states come from
    // the last nodes, not from the live controls, so they agree with what refresh has signalled.
    AtkStateSet* refStateSet (AtkObject* object)
    {
        auto* set = api.atk_state_set_new();

        for (auto state : { ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING })
            api.atk_state_set_add_state (set, state);

        // The peer is tested first because a view that is not on the desktop has none.
        if (object == tree.frame && tree.view != nullptr && tree.view->getPeer() != nullptr
            && tree.view->getPeer()->isFocused())
            api.atk_state_set_add_state (set, ATK_STATE_ACTIVE);

        if (const auto* node = nodeOf (object))
        {
            // An alert is a message to be read out, so keyboard focus does not apply to it.
            if (node->role != ot::access::Role::alert)
                api.atk_state_set_add_state (set, ATK_STATE_FOCUSABLE);

            if (node->focused)
                api.atk_state_set_add_state (set, ATK_STATE_FOCUSED);

            if (node->role == ot::access::Role::checkBox)
            {
                api.atk_state_set_add_state (set, ATK_STATE_CHECKABLE);

                if (node->checked)
                    api.atk_state_set_add_state (set, ATK_STATE_CHECKED);
            }

            if (node->role == ot::access::Role::text)
                api.atk_state_set_add_state (set, ATK_STATE_MULTI_LINE);
        }

        return set;
    }

    // Set on the plain type alone. The control and text types register no class init of their own,
    // and GObject starts a derived class as a copy of its parent's, so they get these four
    // functions too.
    void objectClassInit (gpointer klass, gpointer)
    {
        auto* k = static_cast<AtkObjectClass*> (klass);
        k->get_n_children = nChildren;
        k->ref_child = refChild;
        k->get_index_in_parent = indexInParent;
        k->ref_state_set = refStateSet;
    }

    //==============================================================================
    void getExtents (AtkComponent* object, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
    {
        *x = *y = *w = *h = 0;
        auto* c = componentOf (object);

        // The zeros set above are then the answer for a component that is gone or hidden.
        if (c == nullptr || ! c->isShowing())
            return;

        auto r = c->getScreenBounds();

        // Window coordinates count from the window's corner: a control at (300, 240) on screen, in
        // a window at (200, 200), is reported at (100, 40).
        if (coords == ATK_XY_WINDOW)
            r -= c->getTopLevelComponent()->getScreenPosition();

        *x = r.getX();
        *y = r.getY();
        *w = r.getWidth();
        *h = r.getHeight();
    }

    gboolean grabFocus (AtkComponent* object)
    {
        auto* c = componentOf (object);

        // The frame is refused because its component is the whole window, not one control.
        if (c == nullptr || object == static_cast<gpointer> (tree.frame))
            return FALSE;

        c->grabKeyboardFocus();
        return TRUE;
    }

    void componentInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkComponentIface*> (iface);
        i->get_extents = getExtents;
        i->grab_focus = grabFocus;
    }

    //==============================================================================
    gint actionCount (AtkAction* object)
    {
        // A control whose node has left the view offers no action.
        return nodeOf (object) != nullptr ? 1 : 0;
    }

    const gchar* actionName (AtkAction*, gint i)
    {
        return i == 0 ? "click" : nullptr;
    }

    // Answers at once and posts the press to the message loop. TRUE therefore means that the press
    // was accepted, not that it has been carried out.
    gboolean doAction (AtkAction* object, gint i)
    {
        const auto* node = nodeOf (object);

        if (i != 0 || node == nullptr || tree.view == nullptr)
            return FALSE;

        // Answered first; the click (maybe a whole install) runs next.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<MainComponent> (tree.view), key = node->key]
            {
                // The window may have closed before this runs. The key was copied because the node
                // it came from may have been replaced by a refresh in the meantime.
                if (safe != nullptr)
                    safe->pressAccessibleControl (key);
            });
        return TRUE;
    }

    void actionInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkActionIface*> (iface);
        i->get_n_actions = actionCount;
        i->get_name = actionName;
        i->do_action = doAction;
    }

    //==============================================================================
    std::string textOf (gpointer object)
    {
        // Anything that is not a text editor, or no longer exists, reads as an empty text, so the
        // text callbacks need no check of their own.
        if (auto* editor = dynamic_cast<juce::TextEditor*> (componentOf (object)))
            return editor->getText().toStdString();

        return {};
    }

    // Offsets count characters, not bytes, hence the UTF-8 functions. The result is newly
    // allocated and belongs to the caller.
    gchar* getText (AtkText* object, gint start, gint end)
    {
        const auto text = textOf (object);
        const auto length = api.g_utf8_strlen (text.c_str(), -1);
        // start is limited first because it is the lower bound for end. In a text of 5 characters,
        // 2 and -1 give characters 2 to 4, while 4 and 2 become 4 and 4, an empty string.
        start = juce::jlimit (0, (gint) length, start);
        end = end < 0 ? (gint) length : juce::jlimit (start, (gint) length, end);
        return api.g_utf8_substring (text.c_str(), start, end);
    }

    gint characterCount (AtkText* object)
    {
        const auto text = textOf (object);
        return (gint) api.g_utf8_strlen (text.c_str(), -1);
    }

    gunichar characterAt (AtkText* object, gint offset)
    {
        const auto text = textOf (object);

        // Walking past the terminator would read beyond the string, so the offset is checked
        // against the length first.
        if (offset < 0 || offset >= (gint) api.g_utf8_strlen (text.c_str(), -1))
            return 0;

        return api.g_utf8_get_char (api.g_utf8_offset_to_pointer (text.c_str(), offset));
    }

    gint caretOffset (AtkText* object)
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (componentOf (object)))
            return editor->getCaretPosition();

        return 0;
    }

    void textInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkTextIface*> (iface);
        i->get_text = getText;
        i->get_character_count = characterCount;
        i->get_character_at_offset = characterAt;
        i->get_caret_offset = caretOffset;
    }

    //==============================================================================
    // The toolkit's part of ATK: the root, and the global event listeners
    // through which the bridge hears every object's signals.
    AtkObject* getRoot()
    {
        return tree.root;
    }
    const gchar* toolkitName()
    {
        return "JUCE";
    }
    const gchar* toolkitVersion()
    {
        return JUCE_STRINGIFY (JUCE_MAJOR_VERSION) "." JUCE_STRINGIFY (JUCE_MINOR_VERSION);
    }

    // Returns the hook's ID, or 0 if the text does not split into three parts or names a type or
    // signal that GObject does not know.
    guint addGlobalListener (GSignalEmissionHook listener, const gchar* eventType)
    {
        // "ATK:AtkObject:state-change": toolkit, object type, signal.
        auto** parts = api.g_strsplit (eventType, ":", 3);
        guint id = 0;

        if (parts[0] != nullptr && parts[1] != nullptr && parts[2] != nullptr)
        {
            if (const auto type = api.g_type_from_name (parts[1]); type != 0)
            {
                if (const auto signal = api.g_signal_lookup (parts[2], type); signal != 0)
                {
                    // An emission hook runs whenever the signal is emitted on any object, so one
                    // call covers controls that are created later.
                    const auto hook = api.g_signal_add_emission_hook (signal, 0, listener, nullptr, nullptr);
                    tree.hooks[hook] = signal;
                    id = (guint) hook;
                }
            }
        }

        // Freed on every path, after the last use of the parts.
        api.g_strfreev (parts);
        return id;
    }

    void removeGlobalListener (guint id)
    {
        // An ID that was not handed out, or was already removed, is ignored.
        if (const auto hook = tree.hooks.find (id); hook != tree.hooks.end())
        {
            api.g_signal_remove_emission_hook (hook->second, hook->first);
            tree.hooks.erase (hook);
        }
    }

    // Drops the message. start installs this as the default handler for the whole process, not
    // just for this bridge.
    void quietLog (const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

    // The reference from creation is kept and nothing here releases it, which is why the tree can
    // hold plain pointers. The parent set here answers the way up; the way down goes through
    // refChild.
    AtkObject* makeObject (GType type, AtkRole role, const char* name, AtkObject* parent)
    {
        auto* object = static_cast<AtkObject*> (api.g_object_new (type, nullptr));
        api.atk_object_set_role (object, role);
        api.atk_object_set_name (object, name);

        if (parent != nullptr)
            api.atk_object_set_parent (object, parent);

        return object;
    }

    // Registers the types and fills in the toolkit's hooks. The order matters: the control and
    // text types derive from the plain one, and the interfaces must be in place before the first
    // object is made.
    bool registerTypes()
    {
        const auto objectType = api.atk_object_get_type();
        const auto size = [] (auto s) { return (guint) s; };

        // The sizes are ATK's own because the types add no fields; what belongs to an object is
        // kept in the tree's maps.
        tree.plainType =
            api.g_type_register_static_simple (objectType, "OtAccessible", size (sizeof (AtkObjectClass)),
                                               objectClassInit, size (sizeof (AtkObject)), nullptr, (GTypeFlags) 0);
        tree.controlType =
            api.g_type_register_static_simple (tree.plainType, "OtAccessibleControl", size (sizeof (AtkObjectClass)),
                                               nullptr, size (sizeof (AtkObject)), nullptr, (GTypeFlags) 0);
        tree.textType =
            api.g_type_register_static_simple (tree.plainType, "OtAccessibleText", size (sizeof (AtkObjectClass)),
                                               nullptr, size (sizeof (AtkObject)), nullptr, (GTypeFlags) 0);

        if (tree.plainType == 0 || tree.controlType == 0 || tree.textType == 0)
            return false;

        const GInterfaceInfo component { componentInit, nullptr, nullptr };
        const GInterfaceInfo action { actionInit, nullptr, nullptr };
        const GInterfaceInfo text { textInit, nullptr, nullptr };
        // Derived types inherit this interface, so controls and texts report their position as
        // well. Actions and text are added only where they apply.
        api.g_type_add_interface_static (tree.plainType, api.atk_component_get_type(), &component);
        api.g_type_add_interface_static (tree.controlType, api.atk_action_get_type(), &action);
        api.g_type_add_interface_static (tree.textType, api.atk_text_get_type(), &text);

        // ATK's global functions go through this class, so its slots have to be filled before the
        // bus adaptor starts and asks for the root. The class reference is kept.
        auto* util = static_cast<AtkUtilClass*> (api.g_type_class_ref (api.atk_util_get_type()));
        util->get_root = getRoot;
        util->get_toolkit_name = toolkitName;
        util->get_toolkit_version = toolkitVersion;
        util->add_global_event_listener = addGlobalListener;
        util->remove_global_event_listener = removeGlobalListener;
        return true;
    }

    AtkRole atkRole (ot::access::Role role)
    {
        switch (role)
        {
            case ot::access::Role::checkBox: return ATK_ROLE_CHECK_BOX;
            case ot::access::Role::text: return ATK_ROLE_TEXT;
            case ot::access::Role::alert: return ATK_ROLE_NOTIFICATION;
            case ot::access::Role::pushButton: break;
        }

        // Reached by pushButton. With no default label, a compiler that checks switches can point
        // out a role added later.
        return ATK_ROLE_PUSH_BUTTON;
    }

    // Returns the object for the node's key, making it on first sight. The role seen then fixes
    // both the type and the ATK role, so a key should keep its role.
    AtkObject* objectFor (const ot::access::Node& node)
    {
        if (const auto found = tree.objects.find (node.key); found != tree.objects.end())
            return found->second;

        // An alert gets the plain type, which has no action to press; everything that is neither
        // text nor alert can be clicked.
        const auto type = node.role == ot::access::Role::text    ? tree.textType
                          : node.role == ot::access::Role::alert ? tree.plainType
                                                                 : tree.controlType;
        auto* object = makeObject (type, atkRole (node.role), node.name.c_str(), tree.frame);
        api.atk_object_set_description (object, node.description.c_str());
        tree.objects[node.key] = object;
        tree.keys[object] = node.key;
        return object;
    }

    // Brings the objects to the view's state and tells the bus what changed.
    void refresh()
    {
        if (tree.view == nullptr)
            return;

        auto nodes = ot::access::describe (tree.view->getAccessFacts());
        // The old state is copied because the comparisons below run after the tree already holds
        // the new one.
        const auto before = tree.nodes;
        const auto childrenBefore = tree.children;

        std::vector<AtkObject*> children;

        for (const auto& node : nodes)
            children.push_back (objectFor (node));

        // Replaced before any signal goes out: a listener may ask for the children while it
        // handles one, and must find the list that the signal speaks of.
        tree.nodes = std::move (nodes);
        tree.children = children;

        // Removals give the old position and additions the new one. If A, B, C becomes A, C, D,
        // then B is removed at 1 and D is added at 2, while A and C stay silent.
        for (size_t i = 0; i < childrenBefore.size(); ++i)
            if (std::find (children.begin(), children.end(), childrenBefore[i]) == children.end())
                api.g_signal_emit_by_name (tree.frame, "children-changed::remove", (guint) i, childrenBefore[i]);

        for (size_t i = 0; i < children.size(); ++i)
        {
            if (std::find (childrenBefore.begin(), childrenBefore.end(), children[i]) != childrenBefore.end())
                continue;

            api.g_signal_emit_by_name (tree.frame, "children-changed::add", (guint) i, children[i]);

            // A card that appears is also said at once by readers that
            // follow announcements.
            if (tree.nodes[i].role == ot::access::Role::alert
                && api.g_signal_lookup ("announcement", api.atk_object_get_type()) != 0)
                api.g_signal_emit_by_name (tree.frame, "announcement", tree.nodes[i].name.c_str());
        }

        // Old and new nodes are matched by key, so a control that merely moved in the list causes
        // no signal here.
        for (const auto& node : tree.nodes)
        {
            auto* object = tree.objects[node.key];
            const auto old =
                std::find_if (before.begin(), before.end(), [&node] (const auto& n) { return n.key == node.key; });
            // Has to be tested before old is used, because for a new node old is the end iterator.
            const auto known = old != before.end();

            if (known && old->name != node.name)
                api.atk_object_set_name (object, node.name.c_str());

            if (known && old->description != node.description)
                api.atk_object_set_description (object, node.description.c_str());

            if (known && old->checked != node.checked)
                api.atk_object_notify_state_change (object, ATK_STATE_CHECKED, node.checked);

            // A control that appears with the focus already on it counts as gaining it.
            if (node.focused && (! known || ! old->focused))
                api.atk_object_notify_state_change (object, ATK_STATE_FOCUSED, TRUE);
        }
    }
} // namespace

// Only remembers the view; nothing is loaded or shown before start.
AccessibilityBridge::AccessibilityBridge (MainComponent& v)
    : view (v)
{
}

// Only the bridge whose view is in the tree clears it, so destroying another one does not cut off
// the one in use.
AccessibilityBridge::~AccessibilityBridge()
{
    // Comes first so that no further refresh asks a view that is going away.
    stopTimer();

    // The objects outlive the view (the bus may still ask): they answer
    // with nothing from now on.
    if (tree.view == &view)
        tree.view = nullptr;
}

// Connects the view to the bus and returns whether the bridge is running. On false the program can
// carry on without it.
bool AccessibilityBridge::start()
{
    // The tree is shared by the whole process, so it is built once: a later call, or a second
    // bridge, just gets its own running flag back.
    if (running || tree.root != nullptr)
        return running;

    // No session bus: the bus library would start one of its own
    // (autolaunch), which outlives the program. Screen readers run on a
    // session bus anyway.
    if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isEmpty())
        return false;

    if (! load (api))
        return false;

    // The bridge and the libraries below it complain on stderr when there
    // is no bus; without one the program simply runs as before.
    api.g_log_set_default_handler (quietLog, nullptr);

    if (! registerTypes())
        return false;

    // The order matters: refresh does nothing without a view, the frame needs the root as its
    // parent, and the controls need the frame. They are all in place before the adaptor starts
    // asking.
    tree.view = &view;
    tree.root = makeObject (tree.plainType, ATK_ROLE_APPLICATION, "ot_installer", nullptr);
    tree.frame = makeObject (tree.plainType, ATK_ROLE_FRAME, "ot_installer", tree.root);
    refresh();

    if (api.atk_bridge_adaptor_init (nullptr, nullptr) != 0)
    {
        // Without a view the callbacks find no components and refresh does nothing. The root
        // remains, so a later start does not try again.
        tree.view = nullptr;
        return false;
    }

    running = true;
    // Every 50 ms, which is also about how long a reader's question may wait for an answer while
    // the message thread is idle.
    startTimer (50);
    return true;
}

void AccessibilityBridge::timerCallback()
{
    // Runs before the bus is served, so that questions in this tick are answered from the current
    // state.
    refresh();

    // FALSE means do not wait, and the loop ends as soon as nothing was dispatched. The limit of
    // 64 keeps a busy bus from holding up the window; the rest waits for the next tick.
    for (int i = 0; i < 64 && api.g_main_context_iteration (nullptr, FALSE); ++i)
    {
    }
}

#else

// The same members exist without ATK, so code that uses the bridge needs no condition of its own.
AccessibilityBridge::AccessibilityBridge (MainComponent& v)
    : view (v)
{
}

AccessibilityBridge::~AccessibilityBridge() = default;

bool AccessibilityBridge::start()
{
    return false;
}

// Needed because the class declares it, though start never sets the timer going in this build.
void AccessibilityBridge::timerCallback() {}

#endif
