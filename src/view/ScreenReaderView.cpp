/*
 * Answers questions about the window, its controls and the licence text from the live view,
 * looking up the licence's editor afresh because it can come and go. Listening starts and ends in
 * setListener: while a listener is set, a view change first moves the watch to the current editor
 * and only then reaches the listener, and the editor's clicks and edits are passed on too. Two
 * things are remembered between calls: the licence's layout, which layOut rebuilds when it no
 * longer fits, and toldCaret, the caret position last handed out.
 */
#include "ScreenReaderView.h"

namespace
{
    ot::access::ScreenArea areaOf (juce::Rectangle<int> r)
    {
        return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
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

            // This is the loop's only way out: a probe that reaches the end of the text, or finds
            // no later character than the line before. It also keeps the starts strictly rising.
            if (index >= total || index <= starts.back())
                break;

            starts.push_back (index);
        }

        return starts;
    }
} // namespace

ScreenReaderView::ScreenReaderView (MainComponent& v)
    : view (v)
{
}

ScreenReaderView::~ScreenReaderView()
{
    // The view and the editor hold plain pointers to this object, so they must drop them here. The
    // view has to outlive this object for that.
    setListener (nullptr);
}

void ScreenReaderView::setListener (ot::access::AccessibleView::Listener* newListener)
{
    // The old registration goes before the new pointer is stored. Clearing the watch also makes
    // watchLicence below attach afresh and count the present caret as told.
    if (listener != nullptr)
    {
        view.removeChangeListener (this);
        stopWatchingLicence();
    }

    listener = newListener;

    if (listener != nullptr)
    {
        watchLicence();
        view.addChangeListener (this);
    }
}

void ScreenReaderView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The watch comes first, so that a listener asking about the licence from viewChanged finds
    // the layout and caret of the editor there is now.
    watchLicence();

    if (listener != nullptr)
        listener->viewChanged();
}

//==============================================================================
std::string ScreenReaderView::getWindowName() const
{
    return view.getTopLevelComponent()->getName().toStdString();
}

bool ScreenReaderView::isWindowActive() const
{
    return view.getPeer() != nullptr && view.getPeer()->isFocused();
}

bool ScreenReaderView::isWindowShowing() const
{
    return view.getTopLevelComponent()->isShowing();
}

ot::access::ScreenArea ScreenReaderView::getWindowArea() const
{
    return areaOf (view.getTopLevelComponent()->getScreenBounds());
}

void ScreenReaderView::focusWindow()
{
    view.getTopLevelComponent()->grabKeyboardFocus();
}

//==============================================================================
std::vector<ot::access::Node> ScreenReaderView::describe() const
{
    return ot::access::describe (view.getAccessFacts());
}

// The order of the cases matters: the card is tested before isShowing, which would refuse it while
// its panel is hidden. The panel's position is relative to its parent, so the sum with the card's
// area holds only while the panel is a direct child of the view.
std::optional<ot::access::ScreenArea> ScreenReaderView::findArea (const std::string& key) const
{
    auto* c = view.findAccessibleControl (key);

    // A text drawn by its page, with no control of its own: where it
    // stands, for readers that review the screen.
    if (c == nullptr)
        return areaOf (view.findAccessibleTextArea (key));

    // The card fades as a snapshot, with the panel itself hidden: its
    // place is where the card is drawn.
    if (auto* card = dynamic_cast<panel_success*> (c))
        return areaOf (
            view.localAreaToGlobal (card->getCardArea().getSmallestIntegerContainer() + card->getPosition()));

    if (c->isShowing())
        return areaOf (c->getScreenBounds());

    return std::nullopt;
}

bool ScreenReaderView::focus (const std::string& key)
{
    auto* c = view.findAccessibleControl (key);

    if (c == nullptr)
        return false;

    c->grabKeyboardFocus();
    return true;
}

bool ScreenReaderView::press (const std::string& key)
{
    return view.pressAccessibleControl (key);
}

//==============================================================================
juce::TextEditor* ScreenReaderView::findLicence() const
{
    return dynamic_cast<juce::TextEditor*> (view.findAccessibleControl (ot::access::licenceKey));
}

bool ScreenReaderView::hasLicence() const
{
    return findLicence() != nullptr;
}

const ot::access::LicenceLayout& ScreenReaderView::layOut (juce::TextEditor& editor)
{
    auto source = editor.getText();

    if (laidOut != &editor || laidOutWidth != editor.getWidth() || laidOutSource != source)
    {
        // The told caret belonged to another editor. No real caret is at -1, so the next
        // comparison is sure to see a move.
        if (laidOut != &editor)
            toldCaret = -1;

        laidOut = &editor;
        laidOutWidth = editor.getWidth();
        layout.text.clear();

        // One element per code point, so that an offset into this text is the same as the editor's
        // character index: an accented letter of two UTF-8 bytes takes one place.
        for (auto p = source.getCharPointer(); ! p.isEmpty();)
            layout.text += (char32_t) p.getAndAdvance();

        // Moved only after the loop above has read it, since the move may leave source empty.
        laidOutSource = std::move (source);
        layout.lineStarts = findLineStarts (editor);
    }

    return layout;
}

const ot::access::LicenceLayout& ScreenReaderView::getLicenceLayout()
{
    // Without an editor, the layout last made is returned as it stands.
    auto* editor = findLicence();
    return editor != nullptr ? layOut (*editor) : layout;
}

int ScreenReaderView::getLicenceLength() const
{
    auto* editor = findLicence();
    return editor != nullptr ? editor->getTotalNumChars() : 0;
}

bool ScreenReaderView::isLicenceEditable() const
{
    auto* editor = findLicence();
    return editor != nullptr && ! editor->isReadOnly();
}

bool ScreenReaderView::isLicenceShowing() const
{
    auto* editor = findLicence();
    return editor != nullptr && editor->isShowing();
}

int ScreenReaderView::getLicenceCaret() const
{
    auto* editor = findLicence();
    return editor != nullptr ? editor->getCaretPosition() : 0;
}

void ScreenReaderView::setLicenceCaret (int offset)
{
    // toldCaret is left alone, so a move made here is still reported by takeLicenceCaretMove.
    if (auto* editor = findLicence())
        editor->setCaretPosition (offset);
}

std::optional<int> ScreenReaderView::takeLicenceCaretMove()
{
    auto* editor = laidOut.getComponent();

    if (editor == nullptr || findLicence() != editor)
        return std::nullopt;

    const auto caret = editor->getCaretPosition();

    // Each position is told once: after a move to 12 the first call gives 12 and the next gives
    // nothing. A caret that has moved away and back between two calls counts as unmoved.
    if (caret == toldCaret)
        return std::nullopt;

    toldCaret = caret;
    return caret;
}

ot::access::ScreenArea ScreenReaderView::getLicenceCharacterArea (int offset)
{
    auto* editor = findLicence();

    if (editor == nullptr)
        return {};

    const auto& l = layOut (*editor);
    auto caret = editor->getCaretRectangleForCharIndex (offset);
    auto width = 0;

    // The width is the distance to the next caret, as 48 - 40 = 8, while both are on one line. A
    // line's last character has its next caret on the line below, so its glyph is measured
    // instead. At the end of the text there is no character, and the width of 0 becomes 1 on
    // return.
    if (offset >= 0 && offset < (int) l.text.size())
    {
        const auto next = editor->getCaretRectangleForCharIndex (offset + 1);
        width = next.getY() == caret.getY()
                    ? next.getX() - caret.getX()
                    : juce::roundToInt (editor->getFont().getStringWidthFloat (
                        juce::String::charToString ((juce::juce_wchar) l.text[(size_t) offset])));
    }

    return areaOf (editor->localAreaToGlobal (caret.withWidth (std::max (width, 1))));
}

ot::access::ScreenArea ScreenReaderView::getLicenceRangeArea (int start, int end)
{
    auto* editor = findLicence();

    if (editor == nullptr)
        return {};

    // A range over several lines gets one rectangle around them all, which can take in text
    // outside the range.
    return areaOf (editor->localAreaToGlobal (editor->getTextBounds ({ start, end }).getBounds()));
}

int ScreenReaderView::findLicenceOffsetAt (int screenX, int screenY)
{
    auto* editor = findLicence();
    return editor != nullptr
               ? editor->getTextIndexAt (editor->getLocalPoint (nullptr, juce::Point<int> (screenX, screenY)))
               : -1;
}

//==============================================================================
void ScreenReaderView::watchLicence()
{
    auto* editor = findLicence();

    // The safe pointer turns null when its editor is deleted, so a new editor is never taken for
    // the old one, even at the same address.
    if (editor == watched.getComponent())
        return;

    stopWatchingLicence();
    watched = editor;

    if (editor != nullptr)
    {
        editor->addListener (this);
        // The editor's text lies in child components, so their clicks must be heard as well.
        editor->addMouseListener (this, true);
        layOut (*editor);
        // Set after layOut, which resets it to -1 for a new editor. Opening the licence is thus
        // not reported as a caret move.
        toldCaret = editor->getCaretPosition();
    }
}

void ScreenReaderView::stopWatchingLicence()
{
    if (auto* editor = watched.getComponent())
    {
        editor->removeListener (this);
        editor->removeMouseListener (this);
    }

    watched = nullptr;
}

void ScreenReaderView::mouseUp (const juce::MouseEvent&)
{
    if (listener != nullptr)
        listener->licenceClicked();
}

void ScreenReaderView::textEditorTextChanged (juce::TextEditor& editor)
{
    // A copy, taken before layOut rewrites the same member in place. It is empty if the last
    // layout was another editor's.
    const auto before = laidOut == &editor ? layout.text : std::u32string();
    const auto& after = layOut (editor).text;

    if (listener != nullptr)
        listener->licenceTextChanged (before, after);
}
