#include "BridgeState.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

// The types of the objects, the toolkit's part of ATK, and bringing the
// objects to the view's state with the bus told what changed.
namespace ot::access::bridge
{
    namespace
    {
        // The toolkit's part of ATK: the root, the global event listeners
        // through which the bridge hears every object's signals, and the
        // key listeners.
        AtkObject* atkRoot()
        {
            return tree.root;
        }

        const gchar* atkToolkitName()
        {
            return "JUCE";
        }

        const gchar* atkToolkitVersion()
        {
            return JUCE_STRINGIFY (JUCE_MAJOR_VERSION) "." JUCE_STRINGIFY (JUCE_MINOR_VERSION);
        }

        guint atkGlobalListenerAdded (GSignalEmissionHook listener, const gchar* eventType)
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
                        const auto hook = api.g_signal_add_emission_hook (signal, 0, listener, nullptr, nullptr);
                        tree.hooks[hook] = signal;
                        id = (guint) hook;
                    }
                }
            }

            api.g_strfreev (parts);
            return id;
        }

        void atkGlobalListenerRemoved (guint id)
        {
            if (const auto hook = tree.hooks.find (id); hook != tree.hooks.end())
            {
                api.g_signal_remove_emission_hook (hook->second, hook->first);
                tree.hooks.erase (hook);
            }
        }

        //==============================================================================
        bool isCard (const Node& node)
        {
            return node.role == Role::alert;
        }

        bool contains (const std::vector<AtkObject*>& objects, AtkObject* object)
        {
            return std::find (objects.begin(), objects.end(), object) != objects.end();
        }

        // The frame's children that left; a card that runs out stops
        // showing, then leaves.
        void tellChildrenGone (const std::vector<Node>& before, const std::vector<AtkObject*>& childrenBefore,
                               const std::vector<AtkObject*>& children)
        {
            for (size_t i = 0; i < childrenBefore.size(); ++i)
            {
                if (contains (children, childrenBefore[i]))
                    continue;

                if (isCard (before[i]))
                    api.atk_object_notify_state_change (childrenBefore[i], ATK_STATE_SHOWING, FALSE);

                api.g_signal_emit_by_name (tree.frame, "children-changed::remove", (guint) i, childrenBefore[i]);
            }
        }

        // The frame's children that came. A card that appears is a
        // notification that becomes showing, which every reader speaks;
        // newer readers also follow the announcement.
        void tellChildrenCome (const std::vector<AtkObject*>& childrenBefore)
        {
            for (size_t i = 0; i < tree.children.size(); ++i)
            {
                if (contains (childrenBefore, tree.children[i]))
                    continue;

                api.g_signal_emit_by_name (tree.frame, "children-changed::add", (guint) i, tree.children[i]);

                if (isCard (tree.nodes[i]))
                {
                    api.atk_object_notify_state_change (tree.children[i], ATK_STATE_SHOWING, TRUE);

                    if (api.g_signal_lookup ("announcement", api.atk_object_get_type()) != 0)
                        api.g_signal_emit_by_name (tree.frame, "announcement", tree.nodes[i].name.c_str());
                }
            }
        }

        // The window's activation, first of all, as a GTK window tells its
        // opening; true when it has just become active.
        bool tellActivation()
        {
            const auto active = windowIsActive();
            const auto activated = active && ! tree.windowActive;

            if (active != tree.windowActive)
            {
                tree.windowActive = active;
                api.g_signal_emit_by_name (tree.frame, active ? "activate" : "deactivate");
                api.atk_object_notify_state_change (tree.frame, ATK_STATE_ACTIVE, active);
            }

            return activated;
        }

        // Each node's name, description, check and focus as they changed;
        // the focus again when the window has just been activated.
        void tellStates (const std::vector<Node>& before, bool activated)
        {
            for (const auto& node : tree.nodes)
            {
                auto* object = tree.objects[node.key];
                const auto old =
                    std::find_if (before.begin(), before.end(), [&node] (const auto& n) { return n.key == node.key; });
                const auto known = old != before.end();

                if (known && old->name != node.name)
                    api.atk_object_set_name (object, node.name.c_str());

                if (known && old->description != node.description)
                    api.atk_object_set_description (object, node.description.c_str());

                if (known && old->checked != node.checked)
                    api.atk_object_notify_state_change (object, ATK_STATE_CHECKED, node.checked);

                if (known && old->focused && ! node.focused)
                    api.atk_object_notify_state_change (object, ATK_STATE_FOCUSED, FALSE);

                if (node.focused && (activated || ! known || ! old->focused))
                    api.atk_object_notify_state_change (object, ATK_STATE_FOCUSED, TRUE);
            }
        }
    } // namespace

    bool registerTypes()
    {
        const auto derive = [] (GType parent, const char* name, GClassInitFunc init)
        {
            return api.g_type_register_static_simple (parent, name, (guint) sizeof (AtkObjectClass), init,
                                                      (guint) sizeof (AtkObject), nullptr, (GTypeFlags) 0);
        };

        // The plain type answers for its place on screen; each of the others
        // derives from it and adds one interface. The frame is a window: its
        // activation is what readers announce.
        struct Kind
        {
            GType& type;
            const char* name; // nullptr: the plain type itself
            GType (*interface)();
            GInterfaceInitFunc init;
        };

        Kind kinds[] {
            { tree.plainType, nullptr, api.atk_component_get_type, componentInit },
            { tree.controlType, "OtAccessibleControl", api.atk_action_get_type, actionInit },
            { tree.textType, "OtAccessibleText", api.atk_text_get_type, textInit },
            { tree.windowType, "OtAccessibleWindow", api.atk_window_get_type, nullptr },
        };

        tree.plainType = derive (api.atk_object_get_type(), "OtAccessible", objectClassInit);

        for (auto& kind : kinds)
            if (kind.name != nullptr)
                kind.type = derive (tree.plainType, kind.name, nullptr);

        if (std::any_of (std::begin (kinds), std::end (kinds), [] (const Kind& kind) { return kind.type == 0; }))
            return false;

        for (const auto& kind : kinds)
        {
            const GInterfaceInfo info { kind.init, nullptr, nullptr };
            api.g_type_add_interface_static (kind.type, kind.interface(), &info);
        }

        auto* util = static_cast<AtkUtilClass*> (api.g_type_class_ref (api.atk_util_get_type()));
        util->get_root = atkRoot;
        util->get_toolkit_name = atkToolkitName;
        util->get_toolkit_version = atkToolkitVersion;
        util->add_global_event_listener = atkGlobalListenerAdded;
        util->remove_global_event_listener = atkGlobalListenerRemoved;
        util->add_key_event_listener = atkKeySnooperAdded;
        util->remove_key_event_listener = atkKeySnooperRemoved;
        return true;
    }

    // Brings the objects to the view's state and tells the bus what changed:
    // the children, then the window, then what has the focus in it.
    void refresh()
    {
        if (tree.view == nullptr)
            return;

        auto nodes = tree.view->describe();
        const auto before = tree.nodes;
        const auto childrenBefore = tree.children;

        std::vector<AtkObject*> children;

        for (const auto& node : nodes)
            children.push_back (objectFor (node));

        tellChildrenGone (before, childrenBefore, children);
        tree.nodes = std::move (nodes);
        tree.children = std::move (children);
        tellChildrenCome (childrenBefore);
        tellStates (before, tellActivation());

        if (tree.loop != nullptr)
            tree.loop->soon();
    }

    void announceOpening()
    {
        tree.windowActive = false;
        refresh();
    }
} // namespace ot::access::bridge
