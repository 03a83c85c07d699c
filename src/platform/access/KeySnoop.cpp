#include "BridgeState.h"

#include "core/viewmodel/KeyText.h"
#include "platform/x11/X11Keys.h"

#include <juce_events/juce_events.h>

// Keys, as a GTK window hands them over: every press and release that X
// sends the window goes to the readers' key listeners before the view sees
// it, with the keysym, hardware code and modifier mask X gives (the keypad,
// Insert and Caps Lock included: a reader's commands are made of them). They
// echo it, and keep the keys of their own commands, which then never reach
// the view.
namespace ot::access::bridge
{
    namespace
    {
        bool tellKey (const ot::x11::KeyEvent& key)
        {
            if (tree.keySnoopers.empty())
                return false;

            // What the key before did to the caret is told first, as a GTK
            // window tells it while it handles that key: a reader takes a
            // caret move for the last key it has heard (Ctrl+Right a word,
            // not a character, only while Control is still down).
            tellCaret();

            auto text = keyEventString (key.keysym, key.state, key.name);

            AtkKeyEventStruct event {};
            event.type = key.pressed ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
            event.state = key.state;
            event.keyval = (guint) key.keysym;
            event.string = text.data();
            event.length = (gint) text.size();
            event.keycode = (guint16) key.keycode;
            event.timestamp = (guint32) key.time;

            // A copy: a listener may go while it is told.
            auto consumed = false;
            const auto snoopers = tree.keySnoopers;

            for (const auto& [id, snooper] : snoopers)
                consumed = snooper.first (&event, snooper.second) != 0 || consumed;

            if (tree.loop != nullptr)
                tree.loop->soon();

            // The caret has moved once the view has handled the key.
            if (! consumed)
                juce::MessageManager::callAsync (tellCaret);

            return consumed;
        }
    } // namespace

    KeySnoop::KeySnoop()
    {
        ot::x11::snoopKeys (tellKey);
    }

    KeySnoop::~KeySnoop()
    {
        ot::x11::snoopKeys ({});
    }

    guint atkKeySnooperAdded (AtkKeySnoopFunc listener, gpointer data)
    {
        const auto id = tree.nextSnooper++;
        tree.keySnoopers[id] = { listener, data };

        // The bridge listens from now on (it starts to once a reader is
        // known, the key listener last): the window's opening is told now.
        juce::MessageManager::callAsync (announceOpening);
        return id;
    }

    void atkKeySnooperRemoved (guint id)
    {
        tree.keySnoopers.erase (id);
    }
} // namespace ot::access::bridge
