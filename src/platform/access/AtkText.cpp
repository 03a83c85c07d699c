/*
 * Serves ATK's text interface from the view's licence layout and signals changes to it. The
 * callbacks ask licence() for the view first, and give empty text, zero, -1 or a refusal when
 * there is none. Units of text are found by textAround, through rangeAround and stringAround, and
 * leave as UTF-8 strings, while offsets count UTF-32 characters, not bytes. In the other
 * direction, tellTextChange compares two texts, signals the removal and then the insertion, and
 * ends with tellCaret.
 */
#include "BridgeState.h"

#include "core/viewmodel/TextBoundaries.h"

#include <juce_core/juce_core.h>

#include <optional>

// The licence through ATK's text interface: its characters, its units
// around an offset, where they are drawn, its caret; and its caret moves and
// typing told as they happen. The licence is the only text object.
namespace ot::access::bridge
{
    namespace
    {
        // The view while it has the licence.
        AccessibleView* licence()
        {
            // A missing view and a view without the licence look the same to the callers, so one
            // null check covers both.
            return tree.view != nullptr && tree.view->hasLicence() ? tree.view : nullptr;
        }

        // Out-of-range offsets are pulled in rather than refused, and the end never falls before
        // the start. For ten characters, 8 to 20 gives the last two, and 6 to 4 gives an empty
        // string.
        gchar* utf8 (const std::u32string& text, int start, int end)
        {
            start = juce::jlimit (0, (int) text.size(), start);
            end = juce::jlimit (start, (int) text.size(), end);
            juce::String s;

            for (auto i = start; i < end; ++i)
                s += (juce::juce_wchar) text[(size_t) i];

            // The caller frees the result with g_free, so it must be GLib's own copy; the JUCE
            // string ends with this function.
            return api.g_strdup (s.toRawUTF8());
        }

        void putArea (ScreenArea area, gint* x, gint* y, gint* w, gint* h)
        {
            *x = area.x;
            *y = area.y;
            *w = area.width;
            *h = area.height;
        }

        gchar* atkTextOfRange (AtkText*, gint start, gint end)
        {
            auto* view = licence();

            // Even the empty answer is allocated, since the caller frees it like any other.
            if (view == nullptr)
                return api.g_strdup ("");

            const auto& l = view->getLicenceLayout();
            // A negative end means up to the end of the text.
            return utf8 (l.text, start, end < 0 ? (gint) l.text.size() : end);
        }

        gint atkCharacterCount (AtkText*)
        {
            auto* view = licence();
            return view != nullptr ? view->getLicenceLength() : 0;
        }

        gunichar atkCharacterAt (AtkText*, gint offset)
        {
            auto* view = licence();

            if (view == nullptr)
                return 0;

            const auto& l = view->getLicenceLayout();
            // The range is tested while the offset is still signed: a negative one cast to size_t
            // would become a huge index. Outside the text the answer is 0.
            return offset >= 0 && offset < (gint) l.text.size() ? (gunichar) l.text[(size_t) offset] : (gunichar) 0;
        }

        gint atkCaretOffset (AtkText*)
        {
            auto* view = licence();
            return view != nullptr ? view->getLicenceCaret() : 0;
        }

        gboolean atkCaretOffsetSet (AtkText*, gint offset)
        {
            auto* view = licence();

            if (view == nullptr)
                return FALSE;

            // The offset goes to the view as it came, and TRUE only says that there was a licence
            // to take it. No signal is sent from here; that is left to tellCaret.
            view->setLicenceCaret (offset);
            return TRUE;
        }

        // The unit around offset and the text's length, or nothing without
        // the licence.
        struct Around
        {
            TextRange range;
            int length = 0;
        };

        // The length comes along so that atkTextAfterOffset can tell whether a unit is the last
        // one.
        std::optional<Around> rangeAround (gint offset, TextUnit unit)
        {
            auto* view = licence();

            if (view == nullptr)
                return std::nullopt;

            const auto& l = view->getLicenceLayout();
            return Around { textAround (l.text, l.lineStarts, offset, unit), (int) l.text.size() };
        }

        // Gives the unit's text and its offsets together. The end is one past the last character,
        // as utf8 expects.
        gchar* stringAround (gint offset, TextUnit unit, gint* start, gint* end)
        {
            auto* view = licence();

            if (view == nullptr)
            {
                *start = *end = 0;
                return api.g_strdup ("");
            }

            const auto& l = view->getLicenceLayout();
            const auto range = textAround (l.text, l.lineStarts, offset, unit);
            *start = range.start;
            *end = range.end;
            return utf8 (l.text, range.start, range.end);
        }

        // The start and end forms of a boundary give the same unit, so a reader gets the same
        // range for either. A value outside the list is treated as a line.
        TextUnit unitOf (AtkTextBoundary boundary)
        {
            switch (boundary)
            {
                case ATK_TEXT_BOUNDARY_CHAR: return TextUnit::character;
                case ATK_TEXT_BOUNDARY_WORD_START:
                case ATK_TEXT_BOUNDARY_WORD_END: return TextUnit::word;
                case ATK_TEXT_BOUNDARY_SENTENCE_START:
                case ATK_TEXT_BOUNDARY_SENTENCE_END: return TextUnit::sentence;
                case ATK_TEXT_BOUNDARY_LINE_START:
                case ATK_TEXT_BOUNDARY_LINE_END: break;
            }

            return TextUnit::line;
        }

        gchar* atkTextAtOffset (AtkText*, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
        {
            return stringAround (offset, unitOf (boundary), start, end);
        }

        // The unit before the one at offset, and the one after it.
        gchar* atkTextBeforeOffset (AtkText*, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
        {
            const auto at = rangeAround (offset, unitOf (boundary));

            // Nothing comes before a unit that starts at 0.
            if (! at || at->range.start == 0)
            {
                *start = *end = 0;
                return api.g_strdup ("");
            }

            // The character just before this unit belongs to the previous one. If the units are 0
            // to 6 and 6 to 10, offset 7 lies in the second, and asking around 5 gives the first.
            return stringAround (at->range.start - 1, unitOf (boundary), start, end);
        }

        gchar* atkTextAfterOffset (AtkText*, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
        {
            const auto at = rangeAround (offset, unitOf (boundary));

            // After the last unit the answer is an empty range at its end, so the offsets still
            // point to a place in the text.
            if (! at || at->range.end >= at->length)
            {
                *start = *end = at ? at->range.end : 0;
                return api.g_strdup ("");
            }

            // The end is not part of the unit, so it is already the first offset of the next.
            return stringAround (at->range.end, unitOf (boundary), start, end);
        }

        gchar* atkStringAtOffset (AtkText*, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
        {
            // Paragraphs can be asked for only here, as AtkTextBoundary has no such value.
            // Anything not listed counts as a line.
            const auto unit = granularity == ATK_TEXT_GRANULARITY_CHAR        ? TextUnit::character
                              : granularity == ATK_TEXT_GRANULARITY_WORD      ? TextUnit::word
                              : granularity == ATK_TEXT_GRANULARITY_SENTENCE  ? TextUnit::sentence
                              : granularity == ATK_TEXT_GRANULARITY_PARAGRAPH ? TextUnit::paragraph
                                                                              : TextUnit::line;
            return stringAround (offset, unit, start, end);
        }

        void atkCharacterExtents (AtkText*, gint offset, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
        {
            *x = *y = *w = *h = 0;

            // The zeros stay while the licence is not showing. The view gives screen positions,
            // which toCoords shifts if the reader asked for window ones.
            if (auto* view = licence(); view != nullptr && view->isLicenceShowing())
                putArea (toCoords (view->getLicenceCharacterArea (offset), coords), x, y, w, h);
        }

        void atkRangeExtents (AtkText*, gint start, gint end, AtkCoordType coords, AtkTextRectangle* rect)
        {
            *rect = {};

            // An empty or reversed range covers no characters and leaves the rectangle at zero.
            if (auto* view = licence(); view != nullptr && view->isLicenceShowing() && end > start)
                putArea (toCoords (view->getLicenceRangeArea (start, end), coords), &rect->x, &rect->y, &rect->width,
                         &rect->height);
        }

        gint atkOffsetAtPoint (AtkText*, gint x, gint y, AtkCoordType coords)
        {
            auto* view = licence();

            if (view == nullptr || ! view->isLicenceShowing())
                return -1;

            // The reverse of toCoords, because the view searches by screen position: with the
            // window at (100, 50), the point (30, 40) becomes (130, 90).
            if (coords == ATK_XY_WINDOW)
            {
                const auto window = view->getWindowArea();
                x += window.x;
                y += window.y;
            }

            return view->findLicenceOffsetAt (x, y);
        }

        // One run of plain text: a reader splits each line by runs.
        AtkAttributeSet* atkRunAttributes (AtkText* object, gint, gint* start, gint* end)
        {
            *start = 0;
            *end = atkCharacterCount (object);
            // A null set is an empty list: the run has no attributes to tell.
            return nullptr;
        }

        void emitTextSignal (AtkObject* object, const char* signal, const std::u32string& text, size_t start,
                             size_t length)
        {
            auto* utf8Text = utf8 (text, (int) start, (int) (start + length));
            api.g_signal_emit_by_name (object, signal, (gint) start, (gint) length, utf8Text);
            // The emission is over once the call above returns, so the text can be freed here.
            api.g_free (utf8Text);
        }
    } // namespace

    // Fills the interface for the text type alone; the callbacks can therefore ignore which object
    // they are called for.
    void textInit (gpointer iface, gpointer)
    {
        auto* i = static_cast<AtkTextIface*> (iface);
        i->get_text = atkTextOfRange;
        i->get_character_count = atkCharacterCount;
        i->get_character_at_offset = atkCharacterAt;
        i->get_caret_offset = atkCaretOffset;
        i->set_caret_offset = atkCaretOffsetSet;
        i->get_text_at_offset = atkTextAtOffset;
        i->get_text_before_offset = atkTextBeforeOffset;
        i->get_text_after_offset = atkTextAfterOffset;
        i->get_string_at_offset = atkStringAtOffset;
        i->get_character_extents = atkCharacterExtents;
        i->get_range_extents = atkRangeExtents;
        i->get_offset_at_point = atkOffsetAtPoint;
        i->get_run_attributes = atkRunAttributes;
    }

    void tellCaret()
    {
        // The object exists only after a refresh has met the licence among the nodes; before that
        // there is nothing to signal from.
        const auto object = tree.objects.find (licenceKey);

        if (object == tree.objects.end() || tree.view == nullptr)
            return;

        if (const auto caret = tree.view->takeLicenceCaretMove())
        {
            api.g_signal_emit_by_name (object->second, "text-caret-moved", (gint) *caret);

            if (tree.loop != nullptr)
                tree.loop->soon();
        }
    }

    // Turns two whole texts into at most one removal and one insertion. From "abcd" to "abXd",
    // head is 2 and tail is 1, so one character is removed and one inserted, both at offset 2.
    void tellTextChange (const std::u32string& before, const std::u32string& after)
    {
        const auto object = tree.objects.find (licenceKey);

        if (object == tree.objects.end())
            return;

        // What changed: the stretch between the common start and end.
        size_t head = 0;

        while (head < before.size() && head < after.size() && before[head] == after[head])
            ++head;

        size_t tail = 0;

        // The tail may not reach into the head. From "aa" to "aaa", head is 2 and nothing of the
        // old text is left, so tail stays 0 and one character is inserted at 2. Counting the same
        // characters twice would make the unsigned subtraction below wrap around.
        while (tail < before.size() - head && tail < after.size() - head
               && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;

        const auto removed = before.size() - head - tail;
        const auto inserted = after.size() - head - tail;

        // The removed characters can be read only from the old text, the inserted ones only from
        // the new. Both start at head, which is the same offset in either text once the removal is
        // told.
        if (removed > 0)
            emitTextSignal (object->second, "text-remove", before, head, removed);

        if (inserted > 0)
            emitTextSignal (object->second, "text-insert", after, head, inserted);

        // The caret comes last, so that its offset refers to the text the reader has just been
        // told of.
        tellCaret();
    }
} // namespace ot::access::bridge
