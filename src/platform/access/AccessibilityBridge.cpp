#include "AccessibilityBridge.h"

#include "view/MainComponent.h"
#include "core/viewmodel/AccessibleTree.h"
#include "platform/x11/X11Keys.h"
#include "core/viewmodel/KeyText.h"
#include "core/viewmodel/TextBoundaries.h"

#if OT_HAVE_ATK_HEADERS

#include "platform/LateLibrary.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <poll.h>

#include <map>
#include <optional>

// Some calls are also macros; here they are only ever reached by pointer.
#undef g_object_ref
#undef g_strdup
#undef g_free

// Nothing here is linked: every GLib and ATK call goes through a pointer
// taken from the library at run time, so that the program still starts on a
// system without them. The headers give the types and the structure layouts.
namespace
{
    // The functions taken from each library, each named once: the headers
    // give their types.
#define OT_GLIB_FUNCTIONS(X)                                                                                           \
    X (g_main_context_default)                                                                                         \
    X (g_main_context_acquire)                                                                                         \
    X (g_main_context_release)                                                                                         \
    X (g_main_context_prepare)                                                                                         \
    X (g_main_context_query)                                                                                           \
    X (g_main_context_check)                                                                                           \
    X (g_main_context_dispatch)                                                                                        \
    X (g_log_set_default_handler)                                                                                      \
    X (g_strdup)                                                                                                       \
    X (g_free)                                                                                                         \
    X (g_strsplit)                                                                                                     \
    X (g_strfreev)
#define OT_GOBJECT_FUNCTIONS(X)                                                                                        \
    X (g_type_register_static_simple)                                                                                  \
    X (g_type_add_interface_static)                                                                                    \
    X (g_type_class_ref)                                                                                               \
    X (g_type_from_name)                                                                                               \
    X (g_object_new)                                                                                                   \
    X (g_object_ref)                                                                                                   \
    X (g_signal_lookup)                                                                                                \
    X (g_signal_add_emission_hook)                                                                                     \
    X (g_signal_remove_emission_hook)                                                                                  \
    X (g_signal_emit_by_name)
#define OT_ATK_FUNCTIONS(X)                                                                                            \
    X (atk_object_get_type)                                                                                            \
    X (atk_action_get_type)                                                                                            \
    X (atk_component_get_type)                                                                                         \
    X (atk_text_get_type)                                                                                              \
    X (atk_window_get_type)                                                                                            \
    X (atk_util_get_type)                                                                                              \
    X (atk_object_set_name)                                                                                            \
    X (atk_object_set_description)                                                                                     \
    X (atk_object_set_role)                                                                                            \
    X (atk_object_set_parent)                                                                                          \
    X (atk_object_notify_state_change)                                                                                 \
    X (atk_state_set_new)                                                                                              \
    X (atk_state_set_add_state)
#define OT_ATK_BRIDGE_FUNCTIONS(X) X (atk_bridge_adaptor_init)

    struct Api
    {
#define OT_POINTER(name) decltype (&::name) name = nullptr;
        OT_GLIB_FUNCTIONS (OT_POINTER)
        OT_GOBJECT_FUNCTIONS (OT_POINTER)
        OT_ATK_FUNCTIONS (OT_POINTER)
        OT_ATK_BRIDGE_FUNCTIONS (OT_POINTER)
#undef OT_POINTER
    };

    // The libraries' functions, taken once by load(). A global, like the
    // tree below: the ATK callbacks that call them are plain C functions.
    Api api;

    bool load (Api& a)
    {
        using ot::platform::LateLibrary;
#define OT_ROW(name) { #name, a.name },
        // The libraries stay: the bus keeps calling into them.
        const LateLibrary libraries[] {
            { "libglib-2.0.so.0", { OT_GLIB_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libgobject-2.0.so.0", { OT_GOBJECT_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libatk-1.0.so.0", { OT_ATK_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libatk-bridge-2.0.so.0", { OT_ATK_BRIDGE_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
        };
#undef OT_ROW

        return std::all_of (std::begin (libraries), std::end (libraries),
                            [] (const LateLibrary& library) { return library.isOpen(); });
    }

    //==============================================================================
    // GLib's default main context, run by the framework's event loop: its
    // file descriptors are watched there, its next timeout is a timer, and
    // each wake-up is one prepare-query-check-dispatch round, as GLib's own
    // loop does it. Idle, nothing runs.
    class GlibLoop final : private juce::Timer, private juce::AsyncUpdater
    {
    public:
        GlibLoop()
            : context (api.g_main_context_default())
        {
        }

        ~GlibLoop() override
        {
            cancelPendingUpdate();
            stopTimer();

            for (const auto& [fd, events] : watched)
                juce::LinuxEventLoop::unregisterFdCallback (fd);
        }

        // After this program sent or queued something itself: its sources
        // may have changed, and no one else wakes the context.
        void soon() { triggerAsyncUpdate(); }

    private:
        void handleAsyncUpdate() override { pump(); }

        void timerCallback() override
        {
            stopTimer();
            pump();
        }

        void pump()
        {
            if (! api.g_main_context_acquire (context))
            {
                startTimer (5); // another thread runs it just now
                return;
            }

            if (prepared)
            {
                std::vector<pollfd> ready;

                for (const auto& f : fds)
                    ready.push_back ({ f.fd, (short) f.events, 0 });

                ::poll (ready.data(), (nfds_t) ready.size(), 0);

                for (size_t i = 0; i < fds.size(); ++i)
                    fds[i].revents = (gushort) ready[i].revents;

                if (api.g_main_context_check (context, priority, fds.data(), (gint) fds.size()))
                    api.g_main_context_dispatch (context);
            }

            const auto due = api.g_main_context_prepare (context, &priority) != FALSE;
            gint timeout = -1;
            fds.resize (std::max<size_t> (fds.size(), 8));
            auto count = api.g_main_context_query (context, priority, &timeout, fds.data(), (gint) fds.size());

            if ((size_t) count > fds.size())
            {
                fds.resize ((size_t) count);
                count = api.g_main_context_query (context, priority, &timeout, fds.data(), (gint) fds.size());
            }

            fds.resize ((size_t) count);
            prepared = true;
            api.g_main_context_release (context);

            watch();

            if (due || timeout == 0)
                triggerAsyncUpdate();
            else if (timeout > 0)
                startTimer (timeout);
            else
                stopTimer();
        }

        void watch()
        {
            std::map<int, short> wanted;

            for (const auto& f : fds)
                wanted[f.fd] |= (short) f.events;

            for (auto it = watched.begin(); it != watched.end();)
            {
                const auto w = wanted.find (it->first);

                if (w != wanted.end() && w->second == it->second)
                {
                    ++it;
                    continue;
                }

                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = watched.erase (it);
            }

            for (const auto& [fd, events] : wanted)
            {
                if (watched.count (fd) != 0)
                    continue;

                juce::LinuxEventLoop::registerFdCallback (
                    fd, [this] (int) { pump(); }, events);
                watched[fd] = events;
            }
        }

        GMainContext* context;
        std::vector<GPollFD> fds;
        std::map<int, short> watched;
        gint priority = 0;
        bool prepared = false;
    };

    //==============================================================================
    // The licence as a reader sees it: its characters, and where each
    // displayed line starts. Laid out again only when the text or the
    // editor's width changes.
    struct Layout
    {
        juce::Component::SafePointer<juce::TextEditor> editor;
        juce::String source;
        int width = -1;
        std::u32string text;
        std::vector<int> lineStarts;
        int caret = -1;
    };

    //==============================================================================
    // The accessible objects. Each knows its key; everything else is read
    // from the view when asked.
    struct Tree
    {
        MainComponent* view = nullptr;
        AtkObject* root = nullptr;
        AtkObject* frame = nullptr;
        std::vector<ot::access::Node> nodes;
        std::vector<AtkObject*> children; // of the frame, as nodes
        std::map<std::string, AtkObject*> objects;
        std::map<AtkObject*, std::string> keys;
        GType plainType = 0, controlType = 0, textType = 0, windowType = 0;
        std::map<gulong, guint> hooks;
        std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> keySnoopers;
        guint nextSnooper = 1;
        std::unique_ptr<GlibLoop> loop;
        bool windowActive = false;
        Layout layout;
    };

    // The one global of the objects' state: ATK calls the functions below as
    // plain C functions, with no room for an object of ours. It outlives
    // the bridge, as the objects do.
    Tree tree;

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

        return 0;
    }

    AtkObject* refChild (AtkObject* object, gint i)
    {
        AtkObject* child = nullptr;

        if (object == tree.root && i == 0)
            child = tree.frame;
        else if (object == tree.frame && i >= 0 && i < (gint) tree.children.size())
            child = tree.children[(size_t) i];

        return child != nullptr ? static_cast<AtkObject*> (api.g_object_ref (child)) : nullptr;
    }

    gint indexInParent (AtkObject* object)
    {
        if (object == tree.frame)
            return 0;

        for (size_t i = 0; i < tree.children.size(); ++i)
            if (tree.children[i] == object)
                return (gint) i;

        return -1;
    }

    bool windowIsActive()
    {
        return tree.view != nullptr && tree.view->getPeer() != nullptr && tree.view->getPeer()->isFocused();
    }

    AtkStateSet* refStateSet (AtkObject* object)
    {
        auto* set = api.atk_state_set_new();

        for (auto state : { ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING })
            api.atk_state_set_add_state (set, state);

        if (object == tree.frame && windowIsActive())
            api.atk_state_set_add_state (set, ATK_STATE_ACTIVE);

        if (const auto* node = nodeOf (object))
        {
            if (node->role != ot::access::Role::alert && node->role != ot::access::Role::label)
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
            {
                api.atk_state_set_add_state (set, ATK_STATE_MULTI_LINE);

                // The licence can be typed in, as its page has always allowed.
                if (auto* editor = dynamic_cast<juce::TextEditor*> (componentOf (object));
                    editor != nullptr && ! editor->isReadOnly())
                    api.atk_state_set_add_state (set, ATK_STATE_EDITABLE);
            }
        }

        return set;
    }

    void objectClassInit (gpointer klass, gpointer)
    {
        auto* k = static_cast<AtkObjectClass*> (klass);
        k->get_n_children = nChildren;
        k->ref_child = refChild;
        k->get_index_in_parent = indexInParent;
        k->ref_state_set = refStateSet;
    }

    //==============================================================================
    juce::Rectangle<int> toCoords (juce::Rectangle<int> screen, AtkCoordType coords)
    {
        if (coords == ATK_XY_WINDOW && tree.view != nullptr)
            screen -= tree.view->getTopLevelComponent()->getScreenPosition();

        return screen;
    }

    void getExtents (AtkComponent* object, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
    {
        *x = *y = *w = *h = 0;
        auto* c = componentOf (object);

        // A text drawn by its page, with no control of its own: where it
        // stands, for readers that review the screen.
        if (c == nullptr)
        {
            const auto key = tree.keys.find (static_cast<AtkObject*> (static_cast<gpointer> (object)));

            if (tree.view != nullptr && key != tree.keys.end())
            {
                const auto r = toCoords (tree.view->findAccessibleTextArea (key->second), coords);
                *x = r.getX();
                *y = r.getY();
                *w = r.getWidth();
                *h = r.getHeight();
            }

            return;
        }

        juce::Rectangle<int> r;

        // The card fades as a snapshot, with the panel itself hidden: its
        // place is where the card is drawn.
        if (auto* card = dynamic_cast<panel_success*> (c); card != nullptr && tree.view != nullptr)
            r = tree.view->localAreaToGlobal (card->getCardArea().getSmallestIntegerContainer() + card->getPosition());
        else if (c->isShowing())
            r = c->getScreenBounds();
        else
            return;

        r = toCoords (r, coords);
        *x = r.getX();
        *y = r.getY();
        *w = r.getWidth();
        *h = r.getHeight();
    }

    gboolean grabFocus (AtkComponent* object)
    {
        auto* c = componentOf (object);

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
        return nodeOf (object) != nullptr ? 1 : 0;
    }

    const gchar* actionName (AtkAction*, gint i)
    {
        return i == 0 ? "click" : nullptr;
    }

    gboolean doAction (AtkAction* object, gint i)
    {
        const auto* node = nodeOf (object);

        if (i != 0 || node == nullptr || tree.view == nullptr)
            return FALSE;

        // Answered first; the click (maybe a whole install) runs next.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<MainComponent> (tree.view), key = node->key]
            {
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
    juce::TextEditor* editorOf (gpointer object)
    {
        return dynamic_cast<juce::TextEditor*> (componentOf (object));
    }

    // Where each line starts, as the editor wraps it: the character the
    // editor finds at the left edge of each line's middle.
    std::vector<int> findLineStarts (const juce::TextEditor& editor)
    {
        std::vector<int> starts { 0 };
        const auto total = editor.getTotalNumChars();
        const auto origin = editor.getCaretRectangleForCharIndex (0);
        const auto lineHeight = editor.getFont().getHeight() * editor.getLineSpacing();

        if (lineHeight <= 0.0f)
            return starts;

        for (int line = 1;; ++line)
        {
            const auto y = origin.getY() + juce::roundToInt (((float) line + 0.5f) * lineHeight);
            const auto index = editor.getTextIndexAt (origin.getX() - 4, y);

            if (index >= total || index <= starts.back())
                break;

            starts.push_back (index);
        }

        return starts;
    }

    const Layout& layoutOf (juce::TextEditor& editor)
    {
        auto source = editor.getText();

        if (tree.layout.editor != &editor || tree.layout.width != editor.getWidth() || tree.layout.source != source)
        {
            if (tree.layout.editor != &editor)
                tree.layout.caret = -1;

            tree.layout.editor = &editor;
            tree.layout.width = editor.getWidth();
            tree.layout.text.clear();

            for (auto p = source.getCharPointer(); ! p.isEmpty();)
                tree.layout.text += (char32_t) p.getAndAdvance();

            tree.layout.source = std::move (source);
            tree.layout.lineStarts = findLineStarts (editor);
        }

        return tree.layout;
    }

    gchar* utf8 (const std::u32string& text, int start, int end)
    {
        start = juce::jlimit (0, (int) text.size(), start);
        end = juce::jlimit (start, (int) text.size(), end);
        juce::String s;

        for (auto i = start; i < end; ++i)
            s += (juce::juce_wchar) text[(size_t) i];

        return api.g_strdup (s.toRawUTF8());
    }

    gchar* getText (AtkText* object, gint start, gint end)
    {
        auto* editor = editorOf (object);

        if (editor == nullptr)
            return api.g_strdup ("");

        const auto& l = layoutOf (*editor);
        return utf8 (l.text, start, end < 0 ? (gint) l.text.size() : end);
    }

    // What fn gives for the licence's editor, or withoutEditor.
    template <typename Result, typename Fn>
    Result fromEditor (AtkText* object, Result withoutEditor, Fn&& fn)
    {
        auto* editor = editorOf (object);
        return editor != nullptr ? fn (*editor) : withoutEditor;
    }

    gint characterCount (AtkText* object)
    {
        return fromEditor (object, 0, [] (juce::TextEditor& editor) { return editor.getTotalNumChars(); });
    }

    gunichar characterAt (AtkText* object, gint offset)
    {
        return fromEditor (object, (gunichar) 0,
                           [offset] (juce::TextEditor& editor)
                           {
                               const auto& l = layoutOf (editor);
                               return offset >= 0 && offset < (gint) l.text.size() ? (gunichar) l.text[(size_t) offset]
                                                                                   : (gunichar) 0;
                           });
    }

    gint caretOffset (AtkText* object)
    {
        return fromEditor (object, 0, [] (juce::TextEditor& editor) { return editor.getCaretPosition(); });
    }

    gboolean setCaretOffset (AtkText* object, gint offset)
    {
        return fromEditor (object, (gboolean) FALSE,
                           [offset] (juce::TextEditor& editor)
                           {
                               editor.setCaretPosition (offset);
                               return (gboolean) TRUE;
                           });
    }

    // The unit around offset, or nothing without the licence.
    std::optional<ot::access::TextRange> rangeAround (AtkText* object, gint offset, ot::access::TextUnit unit)
    {
        auto* editor = editorOf (object);

        if (editor == nullptr)
            return std::nullopt;

        const auto& l = layoutOf (*editor);
        return ot::access::textAround (l.text, l.lineStarts, offset, unit);
    }

    gchar* stringAround (AtkText* object, gint offset, ot::access::TextUnit unit, gint* start, gint* end)
    {
        const auto range = rangeAround (object, offset, unit);
        *start = range ? range->start : 0;
        *end = range ? range->end : 0;
        return range ? utf8 (tree.layout.text, range->start, range->end) : api.g_strdup ("");
    }

    ot::access::TextUnit unitOf (AtkTextBoundary boundary)
    {
        switch (boundary)
        {
            case ATK_TEXT_BOUNDARY_CHAR: return ot::access::TextUnit::character;
            case ATK_TEXT_BOUNDARY_WORD_START:
            case ATK_TEXT_BOUNDARY_WORD_END: return ot::access::TextUnit::word;
            case ATK_TEXT_BOUNDARY_SENTENCE_START:
            case ATK_TEXT_BOUNDARY_SENTENCE_END: return ot::access::TextUnit::sentence;
            case ATK_TEXT_BOUNDARY_LINE_START:
            case ATK_TEXT_BOUNDARY_LINE_END: break;
        }

        return ot::access::TextUnit::line;
    }

    gchar* textAtOffset (AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
    {
        return stringAround (object, offset, unitOf (boundary), start, end);
    }

    // The unit before the one at offset, and the one after it.
    gchar* textBeforeOffset (AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
    {
        const auto at = rangeAround (object, offset, unitOf (boundary));

        if (! at || at->start == 0)
        {
            *start = *end = 0;
            return api.g_strdup ("");
        }

        return stringAround (object, at->start - 1, unitOf (boundary), start, end);
    }

    gchar* textAfterOffset (AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
    {
        const auto at = rangeAround (object, offset, unitOf (boundary));

        if (! at || at->end >= (gint) tree.layout.text.size())
        {
            *start = *end = at ? at->end : 0;
            return api.g_strdup ("");
        }

        return stringAround (object, at->end, unitOf (boundary), start, end);
    }

    gchar* stringAtOffset (AtkText* object, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
    {
        const auto unit = granularity == ATK_TEXT_GRANULARITY_CHAR        ? ot::access::TextUnit::character
                          : granularity == ATK_TEXT_GRANULARITY_WORD      ? ot::access::TextUnit::word
                          : granularity == ATK_TEXT_GRANULARITY_SENTENCE  ? ot::access::TextUnit::sentence
                          : granularity == ATK_TEXT_GRANULARITY_PARAGRAPH ? ot::access::TextUnit::paragraph
                                                                          : ot::access::TextUnit::line;
        return stringAround (object, offset, unit, start, end);
    }

    juce::Rectangle<int> characterBounds (juce::TextEditor& editor, int offset)
    {
        const auto& l = layoutOf (editor);
        auto caret = editor.getCaretRectangleForCharIndex (offset);
        auto width = 0;

        if (offset >= 0 && offset < (int) l.text.size())
        {
            const auto next = editor.getCaretRectangleForCharIndex (offset + 1);
            width = next.getY() == caret.getY()
                        ? next.getX() - caret.getX()
                        : juce::roundToInt (editor.getFont().getStringWidthFloat (
                            juce::String::charToString ((juce::juce_wchar) l.text[(size_t) offset])));
        }

        return editor.localAreaToGlobal (caret.withWidth (std::max (width, 1)));
    }

    void characterExtents (AtkText* object, gint offset, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
    {
        *x = *y = *w = *h = 0;

        if (auto* editor = editorOf (object); editor != nullptr && editor->isShowing())
        {
            const auto r = toCoords (characterBounds (*editor, offset), coords);
            *x = r.getX();
            *y = r.getY();
            *w = r.getWidth();
            *h = r.getHeight();
        }
    }

    void rangeExtents (AtkText* object, gint start, gint end, AtkCoordType coords, AtkTextRectangle* rect)
    {
        *rect = {};

        if (auto* editor = editorOf (object); editor != nullptr && editor->isShowing() && end > start)
        {
            const auto local = editor->getTextBounds ({ start, end }).getBounds();
            const auto r = toCoords (editor->localAreaToGlobal (local), coords);
            *rect = { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
        }
    }

    gint offsetAtPoint (AtkText* object, gint x, gint y, AtkCoordType coords)
    {
        auto* editor = editorOf (object);

        if (editor == nullptr || ! editor->isShowing())
            return -1;

        auto point = juce::Point<int> (x, y);

        if (coords == ATK_XY_WINDOW)
            point += editor->getTopLevelComponent()->getScreenPosition();

        return editor->getTextIndexAt (editor->getLocalPoint (nullptr, point));
    }

    // One run of plain text: a reader splits each line by runs.
    AtkAttributeSet* runAttributes (AtkText* object, gint, gint* start, gint* end)
    {
        *start = 0;
        *end = characterCount (object);
        return nullptr;
    }

    void textInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkTextIface*> (iface);
        i->get_text = getText;
        i->get_character_count = characterCount;
        i->get_character_at_offset = characterAt;
        i->get_caret_offset = caretOffset;
        i->set_caret_offset = setCaretOffset;
        i->get_text_at_offset = textAtOffset;
        i->get_text_before_offset = textBeforeOffset;
        i->get_text_after_offset = textAfterOffset;
        i->get_string_at_offset = stringAtOffset;
        i->get_character_extents = characterExtents;
        i->get_range_extents = rangeExtents;
        i->get_offset_at_point = offsetAtPoint;
        i->get_run_attributes = runAttributes;
    }

    //==============================================================================
    // Keys, as a GTK window hands them over: every press and release that X
    // sends the window goes to the readers' key listeners before the view
    // sees it, with the keysym, hardware code and modifier mask X gives
    // (the keypad, Insert and Caps Lock included: a reader's commands are
    // made of them). They echo it, and keep the keys of their own commands,
    // which then never reach the view.
    void tellCaret();

    bool tellKey (const ot::x11::KeyEvent& key)
    {
        if (tree.keySnoopers.empty())
            return false;

        // What the key before did to the caret is told first, as a GTK
        // window tells it while it handles that key: a reader takes a caret
        // move for the last key it has heard (Ctrl+Right a word, not a
        // character, only while Control is still down).
        tellCaret();

        auto text = ot::access::keyEventString (key.keysym, key.state, key.name);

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

    // Keys are heard while it is there.
    class KeySnoop final
    {
    public:
        KeySnoop() { ot::x11::snoopKeys (tellKey); }
        ~KeySnoop() { ot::x11::snoopKeys ({}); }

    private:
        JUCE_DECLARE_NON_COPYABLE (KeySnoop)
    };

    //==============================================================================
    // The toolkit's part of ATK: the root, the global event listeners
    // through which the bridge hears every object's signals, and the key
    // listeners.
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
                    const auto hook = api.g_signal_add_emission_hook (signal, 0, listener, nullptr, nullptr);
                    tree.hooks[hook] = signal;
                    id = (guint) hook;
                }
            }
        }

        api.g_strfreev (parts);
        return id;
    }

    void removeGlobalListener (guint id)
    {
        if (const auto hook = tree.hooks.find (id); hook != tree.hooks.end())
        {
            api.g_signal_remove_emission_hook (hook->second, hook->first);
            tree.hooks.erase (hook);
        }
    }

    void announceOpening();

    guint addKeyListener (AtkKeySnoopFunc listener, gpointer data)
    {
        const auto id = tree.nextSnooper++;
        tree.keySnoopers[id] = { listener, data };

        // The bridge listens from now on (it starts to once a reader is
        // known, the key listener last): the window's opening is told now.
        juce::MessageManager::callAsync (announceOpening);
        return id;
    }

    void removeKeyListener (guint id)
    {
        tree.keySnoopers.erase (id);
    }

    void quietLog (const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

    AtkObject* makeObject (GType type, AtkRole role, const char* name, AtkObject* parent)
    {
        auto* object = static_cast<AtkObject*> (api.g_object_new (type, nullptr));
        api.atk_object_set_role (object, role);
        api.atk_object_set_name (object, name);

        if (parent != nullptr)
            api.atk_object_set_parent (object, parent);

        return object;
    }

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
        util->get_root = getRoot;
        util->get_toolkit_name = toolkitName;
        util->get_toolkit_version = toolkitVersion;
        util->add_global_event_listener = addGlobalListener;
        util->remove_global_event_listener = removeGlobalListener;
        util->add_key_event_listener = addKeyListener;
        util->remove_key_event_listener = removeKeyListener;
        return true;
    }

    AtkRole atkRole (ot::access::Role role)
    {
        switch (role)
        {
            case ot::access::Role::checkBox: return ATK_ROLE_CHECK_BOX;
            case ot::access::Role::text: return ATK_ROLE_TEXT;
            case ot::access::Role::alert: return ATK_ROLE_NOTIFICATION;
            case ot::access::Role::label: return ATK_ROLE_LABEL;
            case ot::access::Role::pushButton: break;
        }

        return ATK_ROLE_PUSH_BUTTON;
    }

    AtkObject* objectFor (const ot::access::Node& node)
    {
        if (const auto found = tree.objects.find (node.key); found != tree.objects.end())
            return found->second;

        const auto type = node.role == ot::access::Role::text ? tree.textType
                          : node.role == ot::access::Role::alert || node.role == ot::access::Role::label
                              ? tree.plainType
                              : tree.controlType;
        auto* object = makeObject (type, atkRole (node.role), node.name.c_str(), tree.frame);
        api.atk_object_set_description (object, node.description.c_str());
        tree.objects[node.key] = object;
        tree.keys[object] = node.key;
        return object;
    }

    //==============================================================================
    // The licence's caret and typing, told as they happen.
    void tellCaret()
    {
        auto* editor = tree.layout.editor.getComponent();
        const auto object = tree.objects.find (ot::access::licenceKey);

        if (editor == nullptr || object == tree.objects.end() || tree.view == nullptr
            || tree.view->findAccessibleControl (ot::access::licenceKey) != editor)
            return;

        if (const auto caret = editor->getCaretPosition(); caret != tree.layout.caret)
        {
            tree.layout.caret = caret;
            api.g_signal_emit_by_name (object->second, "text-caret-moved", (gint) caret);

            if (tree.loop != nullptr)
                tree.loop->soon();
        }
    }

    class TextWatch final : private juce::TextEditor::Listener, private juce::MouseListener
    {
    public:
        ~TextWatch() override { detach(); }

        void watch (juce::TextEditor* editor)
        {
            if (editor == watched.getComponent())
                return;

            detach();
            watched = editor;

            if (editor != nullptr)
            {
                editor->addListener (this);
                editor->addMouseListener (this, true);
                layoutOf (*editor);
                tree.layout.caret = editor->getCaretPosition();
            }
        }

    private:
        void detach()
        {
            if (auto* editor = watched.getComponent())
            {
                editor->removeListener (this);
                editor->removeMouseListener (this);
            }

            watched = nullptr;
        }

        void mouseUp (const juce::MouseEvent&) override { tellCaret(); }

        void textEditorTextChanged (juce::TextEditor& editor) override
        {
            const auto object = tree.objects.find (ot::access::licenceKey);
            const auto before = tree.layout.editor == &editor ? tree.layout.text : std::u32string();
            const auto& after = layoutOf (editor).text;

            if (object == tree.objects.end())
                return;

            // What changed: the stretch between the common start and end.
            size_t head = 0;

            while (head < before.size() && head < after.size() && before[head] == after[head])
                ++head;

            size_t tail = 0;

            while (tail < before.size() - head && tail < after.size() - head
                   && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
                ++tail;

            const auto removed = before.size() - head - tail;
            const auto inserted = after.size() - head - tail;

            if (removed > 0)
            {
                auto* text = utf8 (before, (int) head, (int) (head + removed));
                api.g_signal_emit_by_name (object->second, "text-remove", (gint) head, (gint) removed, text);
                g_free_text (text);
            }

            if (inserted > 0)
            {
                auto* text = utf8 (after, (int) head, (int) (head + inserted));
                api.g_signal_emit_by_name (object->second, "text-insert", (gint) head, (gint) inserted, text);
                g_free_text (text);
            }

            tellCaret();
        }

        static void g_free_text (gchar* text) { api.g_free (text); }

        juce::Component::SafePointer<juce::TextEditor> watched;
    };

    //==============================================================================
    // Brings the objects to the view's state and tells the bus what changed.
    void refresh()
    {
        if (tree.view == nullptr)
            return;

        auto nodes = ot::access::describe (tree.view->getAccessFacts());
        const auto before = tree.nodes;
        const auto childrenBefore = tree.children;
        const auto isCard = [] (const ot::access::Node& node) { return node.role == ot::access::Role::alert; };

        std::vector<AtkObject*> children;

        for (const auto& node : nodes)
            children.push_back (objectFor (node));

        for (size_t i = 0; i < childrenBefore.size(); ++i)
        {
            if (std::find (children.begin(), children.end(), childrenBefore[i]) != children.end())
                continue;

            // A card that runs out stops showing, then leaves.
            if (isCard (before[i]))
                api.atk_object_notify_state_change (childrenBefore[i], ATK_STATE_SHOWING, FALSE);

            api.g_signal_emit_by_name (tree.frame, "children-changed::remove", (guint) i, childrenBefore[i]);
        }

        tree.nodes = std::move (nodes);
        tree.children = children;

        for (size_t i = 0; i < children.size(); ++i)
        {
            if (std::find (childrenBefore.begin(), childrenBefore.end(), children[i]) != childrenBefore.end())
                continue;

            api.g_signal_emit_by_name (tree.frame, "children-changed::add", (guint) i, children[i]);

            // A card that appears is a notification that becomes showing,
            // which every reader speaks; newer readers also follow the
            // announcement.
            if (isCard (tree.nodes[i]))
            {
                api.atk_object_notify_state_change (children[i], ATK_STATE_SHOWING, TRUE);

                if (api.g_signal_lookup ("announcement", api.atk_object_get_type()) != 0)
                    api.g_signal_emit_by_name (tree.frame, "announcement", tree.nodes[i].name.c_str());
            }
        }

        // The window first, then what has the focus in it, as a GTK window
        // tells its opening.
        const auto active = windowIsActive();
        const auto activated = active && ! tree.windowActive;

        if (active != tree.windowActive)
        {
            tree.windowActive = active;
            api.g_signal_emit_by_name (tree.frame, active ? "activate" : "deactivate");
            api.atk_object_notify_state_change (tree.frame, ATK_STATE_ACTIVE, active);
        }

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

        if (tree.loop != nullptr)
            tree.loop->soon();
    }

    // The window's activation, then the focused control.
    void announceOpening()
    {
        tree.windowActive = false;
        refresh();
    }

} // namespace

// What hears the keys and the licence's caret while the view is there.
struct AccessibilityBridge::Followers
{
    KeySnoop keys;
    TextWatch licence;
};

AccessibilityBridge::AccessibilityBridge (MainComponent& v)
    : view (v)
{
}

AccessibilityBridge::~AccessibilityBridge()
{
    view.removeChangeListener (this);

    // The objects outlive the view (the bus may still ask): they answer
    // with nothing from now on. The loop stops being run here, while the
    // event loop is still there to let go of its descriptors.
    if (tree.view == &view)
    {
        tree.view = nullptr;
        followers.reset();
        tree.loop.reset();
    }
}

// Keys are heard as X sends them, the licence's caret once its page is there.
void AccessibilityBridge::follow()
{
    if (followers == nullptr)
        followers = std::make_unique<Followers>();

    followers->licence.watch (dynamic_cast<juce::TextEditor*> (view.findAccessibleControl (ot::access::licenceKey)));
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

    if (! load (api))
        return false;

    // The bridge and the libraries below it complain on stderr when there
    // is no bus; without one the program simply runs as before.
    api.g_log_set_default_handler (quietLog, nullptr);

    if (! registerTypes())
        return false;

    tree.view = &view;
    tree.root = makeObject (tree.plainType, ATK_ROLE_APPLICATION, "ot_installer", nullptr);
    tree.frame =
        makeObject (tree.windowType, ATK_ROLE_FRAME, view.getTopLevelComponent()->getName().toRawUTF8(), tree.root);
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
    follow();
    view.addChangeListener (this);
    refresh();
    return true;
}

void AccessibilityBridge::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (tree.view != &view)
        return;

    follow();
    refresh();
}

#else

struct AccessibilityBridge::Followers
{
};

AccessibilityBridge::AccessibilityBridge (MainComponent& v)
    : view (v)
{
}

AccessibilityBridge::~AccessibilityBridge() = default;

void AccessibilityBridge::follow() {}

bool AccessibilityBridge::start()
{
    return false;
}

void AccessibilityBridge::changeListenerCallback (juce::ChangeBroadcaster*) {}

#endif
