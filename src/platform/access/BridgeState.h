#pragma once

#include "AtkApi.h"
#include "GlibLoop.h"
#include "core/viewmodel/AccessibleView.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the bridge's files share, inside the bridge alone: the accessible
// objects and what each stands for, and the functions each file gives the
// others. ATK calls the callbacks as plain C functions, with no room for an
// object of ours, so the state is one global.
namespace ot::access::bridge
{
    // The accessible objects. Each knows its key; everything else is read
    // from the view when asked.
    struct Tree
    {
        AccessibleView* view = nullptr;
        AtkObject* root = nullptr;
        AtkObject* frame = nullptr;
        std::vector<Node> nodes;
        std::vector<AtkObject*> children; // of the frame, as nodes
        std::map<std::string, AtkObject*> objects;
        std::map<AtkObject*, std::string> keys;
        GType plainType = 0, controlType = 0, textType = 0, windowType = 0;
        std::map<gulong, guint> hooks;
        std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> keySnoopers;
        guint nextSnooper = 1;
        std::unique_ptr<GlibLoop> loop;
        bool windowActive = false;
    };

    // It outlives the bridge, as the objects do: with no view they answer
    // with nothing.
    extern Tree tree;

    // The objects, their places and actions (AtkObjects.cpp).
    const Node* nodeOf (gpointer object);
    bool windowIsActive();
    // From the screen to the coordinates a reader asks in.
    ScreenArea toCoords (ScreenArea screen, AtkCoordType coords);
    AtkObject* makeObject (GType type, AtkRole role, const char* name, AtkObject* parent);
    AtkObject* objectFor (const Node& node);
    void objectClassInit (gpointer klass, gpointer);
    void componentInit (gpointer iface, gpointer);
    void actionInit (gpointer iface, gpointer);

    // The licence's text (AtkText.cpp): its interface, its caret and typing
    // told as they happen.
    void textInit (gpointer iface, gpointer);
    void tellCaret();
    void tellTextChange (const std::u32string& before, const std::u32string& after);

    // The readers' key listeners (KeySnoop.cpp).
    guint atkKeySnooperAdded (AtkKeySnoopFunc listener, gpointer data);
    void atkKeySnooperRemoved (guint id);

    // Keys are heard, as X sends them, while it is there.
    class KeySnoop final
    {
    public:
        KeySnoop();
        ~KeySnoop();

    private:
        JUCE_DECLARE_NON_COPYABLE (KeySnoop)
    };

    // The types, the toolkit's part of ATK and bringing the objects up to
    // date (AtkRegistration.cpp).
    bool registerTypes();
    void refresh();
    // The window's activation, then the focused control.
    void announceOpening();
} // namespace ot::access::bridge
