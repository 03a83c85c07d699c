/*
 * Answers ATK's questions about a tree of two levels under the root: the root's one child is the
 * frame, and the frame's children stand for the view's nodes. The callbacks get only a pointer,
 * which leads through tree.keys to a key, and the key to a Node or to an area asked of the view.
 * objectFor makes an object at first need and fills both maps that these lookups rest on. Without
 * a view, extents stay zero, and focus and actions are refused.
 */
#include "BridgeState.h"

#include <juce_events/juce_events.h>

// The accessible objects: the tree's shape, each object's states, its place
// on the screen and its one action.
namespace ot::access::bridge
{
    Tree tree;

    namespace
    {
        // The pointer is only looked up, so any address may be asked about. The root and the frame
        // get nullptr, as objectFor, which enters the keys, does not make them.
        const std::string* keyOf (gpointer object)
        {
            const auto key = tree.keys.find (static_cast<AtkObject*> (object));
            return key == tree.keys.end() ? nullptr : &key->second;
        }

        gint atkChildCount (AtkObject* object)
        {
            if (object == tree.root)
                return 1;

            if (object == tree.frame)
                return (gint) tree.children.size();

            return 0;
        }

        AtkObject* atkChildRef (AtkObject* object, gint i)
        {
            AtkObject* child = nullptr;

            if (object == tree.root && i == 0)
                child = tree.frame;
            else if (object == tree.frame && i >= 0 && i < (gint) tree.children.size())
                child = tree.children[(size_t) i];

            // ATK's caller owns the reference it gets here and drops it when done. Without the
            // extra one, that would use up the tree's own.
            return child != nullptr ? static_cast<AtkObject*> (api.g_object_ref (child)) : nullptr;
        }

        gint atkIndexInParent (AtkObject* object)
        {
            if (object == tree.frame)
                return 0;

            for (size_t i = 0; i < tree.children.size(); ++i)
                if (tree.children[i] == object)
                    return (gint) i;

            // The root has no parent, and an object that has left the frame has no place in it;
            // both get -1.
            return -1;
        }

        AtkStateSet* atkStateSetRef (AtkObject* object)
        {
            // The caller owns the new set. The root and the frame have no node, so they get none
            // of the states a node adds below.
            auto* set = api.atk_state_set_new();

            for (auto state : { ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING })
                api.atk_state_set_add_state (set, state);

            if (object == tree.frame && windowIsActive())
                api.atk_state_set_add_state (set, ATK_STATE_ACTIVE);

            if (const auto* node = nodeOf (object))
            {
                // Alerts and labels are only read, so they are not offered as places for the
                // focus.
                if (node->role != Role::alert && node->role != Role::label)
                    api.atk_state_set_add_state (set, ATK_STATE_FOCUSABLE);

                if (node->focused)
                    api.atk_state_set_add_state (set, ATK_STATE_FOCUSED);

                if (node->role == Role::checkBox)
                {
                    // Checkable is told even while the box is off, so that a reader can tell an
                    // unchecked box from a control with no check.
                    api.atk_state_set_add_state (set, ATK_STATE_CHECKABLE);

                    if (node->checked)
                        api.atk_state_set_add_state (set, ATK_STATE_CHECKED);
                }

                if (node->role == Role::text)
                {
                    api.atk_state_set_add_state (set, ATK_STATE_MULTI_LINE);

                    // The licence can be typed in, as its page has always allowed.
                    if (tree.view != nullptr && tree.view->isLicenceEditable())
                        api.atk_state_set_add_state (set, ATK_STATE_EDITABLE);
                }
            }

            return set;
        }

        //==============================================================================
        void atkExtents (AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
        {
            *x = *y = *w = *h = 0;
            // AtkComponent and AtkObject are unrelated types to C++, though both name the same
            // instance. As a plain pointer it can be compared with the tree's objects.
            const gpointer object = component;

            if (tree.view == nullptr)
                return;

            // Stays empty for a hidden window, an unknown object or a key the view finds no area
            // for; the zeros set above are then the answer.
            std::optional<ScreenArea> area;

            if (object == tree.frame || object == tree.root)
            {
                if (tree.view->isWindowShowing())
                    area = tree.view->getWindowArea();
            }
            else if (const auto* key = keyOf (object))
            {
                area = tree.view->findArea (*key);
            }

            if (area.has_value())
            {
                const auto r = toCoords (*area, coords);
                *x = r.x;
                *y = r.y;
                *w = r.width;
                *h = r.height;
            }
        }

        // The root stands for the whole window and brings the focus to it; the frame refuses. For
        // any other object the answer is the view's own, by key.
        gboolean atkGrabFocus (AtkComponent* component)
        {
            const gpointer object = component;

            if (tree.view == nullptr || object == tree.frame)
                return FALSE;

            if (object == tree.root)
            {
                tree.view->focusWindow();
                return TRUE;
            }

            const auto* key = keyOf (object);
            return key != nullptr && tree.view->focus (*key) ? TRUE : FALSE;
        }

        //==============================================================================
        gint atkActionCount (AtkAction* object)
        {
            return nodeOf (object) != nullptr ? 1 : 0;
        }

        const gchar* atkActionName (AtkAction*, gint i)
        {
            return i == 0 ? "click" : nullptr;
        }

        gboolean atkDoAction (AtkAction* object, gint i)
        {
            // An object keeps its key after its node has left the description, but nodeOf then
            // finds nothing and the action is refused.
            const auto* node = nodeOf (object);

            if (i != 0 || node == nullptr || tree.view == nullptr)
                return FALSE;

            // Answered first; the click (maybe a whole install) runs next,
            // unless the bridge has gone meanwhile.
            juce::MessageManager::callAsync (
                [view = tree.view, key = node->key]
                {
                    // The captured view is compared before it is used, so a view the tree has let
                    // go is not called. The key is a copy, because a refresh may replace
                    // tree.nodes before this runs.
                    if (tree.view == view)
                        view->press (key);
                });
            // TRUE means that the click was accepted, not that it has been carried out.
            return TRUE;
        }

        AtkRole atkRole (Role role)
        {
            switch (role)
            {
                case Role::checkBox: return ATK_ROLE_CHECK_BOX;
                case Role::text: return ATK_ROLE_TEXT;
                case Role::alert: return ATK_ROLE_NOTIFICATION;
                case Role::label: return ATK_ROLE_LABEL;
                case Role::pushButton: break;
            }

            return ATK_ROLE_PUSH_BUTTON;
        }
    } // namespace

    // Goes from pointer to key, then searches the present nodes for that key. The result points
    // into tree.nodes, so it must not be kept across a refresh, which replaces them.
    const Node* nodeOf (gpointer object)
    {
        const auto* key = keyOf (object);

        if (key == nullptr)
            return nullptr;

        for (const auto& node : tree.nodes)
            if (node.key == *key)
                return &node;

        return nullptr;
    }

    bool windowIsActive()
    {
        return tree.view != nullptr && tree.view->isWindowActive();
    }

    // Only the origin moves, never the size. With the window at (100, 50), an area at (130, 90)
    // becomes (30, 40) in window coordinates; for other coordinate types it stays as it is.
    ScreenArea toCoords (ScreenArea screen, AtkCoordType coords)
    {
        if (coords == ATK_XY_WINDOW && tree.view != nullptr)
        {
            const auto window = tree.view->getWindowArea();
            screen.x -= window.x;
            screen.y -= window.y;
        }

        return screen;
    }

    AtkObject* makeObject (GType type, AtkRole role, const char* name, AtkObject* parent)
    {
        auto* object = static_cast<AtkObject*> (api.g_object_new (type, nullptr));
        api.atk_object_set_role (object, role);
        api.atk_object_set_name (object, name);

        if (parent != nullptr)
            api.atk_object_set_parent (object, parent);

        return object;
    }

    // One key keeps one object, so refresh can compare pointers to see which children came and
    // which left. Type and role are fixed when the object is made.
    AtkObject* objectFor (const Node& node)
    {
        if (const auto found = tree.objects.find (node.key); found != tree.objects.end())
            return found->second;

        // The type decides which interface a reader finds: text for the licence, none beyond the
        // component for alerts and labels, and the action for the rest.
        const auto type = node.role == Role::text                                ? tree.textType
                          : node.role == Role::alert || node.role == Role::label ? tree.plainType
                                                                                 : tree.controlType;
        auto* object = makeObject (type, atkRole (node.role), node.name.c_str(), tree.frame);
        api.atk_object_set_description (object, node.description.c_str());
        // The two maps are filled together: objects finds the object again by key, and keys lets
        // the callbacks find their way back from the pointer.
        tree.objects[node.key] = object;
        tree.keys[object] = node.key;
        return object;
    }

    // Runs for the plain type. The derived types pass no class function of their own and inherit
    // these entries, as GObject copies the parent's class.
    void objectClassInit (gpointer klass, gpointer)
    {
        auto* k = static_cast<AtkObjectClass*> (klass);
        k->get_n_children = atkChildCount;
        k->ref_child = atkChildRef;
        k->get_index_in_parent = atkIndexInParent;
        k->ref_state_set = atkStateSetRef;
    }

    void componentInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkComponentIface*> (iface);
        i->get_extents = atkExtents;
        i->grab_focus = atkGrabFocus;
    }

    // Added to the control type alone, so alerts, labels and the text offer no action.
    void actionInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkActionIface*> (iface);
        i->get_n_actions = atkActionCount;
        i->get_name = atkActionName;
        i->do_action = atkDoAction;
    }
} // namespace ot::access::bridge
