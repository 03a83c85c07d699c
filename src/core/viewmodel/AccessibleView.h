#pragma once

#include "AccessibleTree.h"

#include <optional>
#include <string>
#include <vector>

// The installer's view as the accessibility bridge reads it, and all the
// bridge knows of it: the window, the nodes of the reader's tree and where
// they stand, pressing and focusing them, and the licence's text and layout.
// The view implements it; every call is on the message thread, and every
// area is in screen pixels.
namespace ot::access
{
    struct ScreenArea
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // The licence as a reader sees it: its characters, and where each
    // displayed line starts.
    struct LicenceLayout
    {
        std::u32string text;
        std::vector<int> lineStarts;
    };

    class AccessibleView
    {
    public:
        // What the bridge hears from the view.
        class Listener
        {
        public:
            virtual ~Listener() = default;

            // Anything the view shows has changed: the selection, the mode,
            // the installed states, a page, the focus, the hint line, a card.
            virtual void viewChanged() = 0;
            // The licence's text went from before to after (typing).
            virtual void licenceTextChanged (const std::u32string& before, const std::u32string& after) = 0;
            // A click in the licence, which may have moved its caret.
            virtual void licenceClicked() = 0;
        };

        virtual ~AccessibleView() = default;

        // The one listener, or none: it hears the changes from now on.
        virtual void setListener (Listener*) = 0;

        // The top-level window.
        virtual std::string getWindowName() const = 0;
        virtual bool isWindowActive() const = 0;
        virtual bool isWindowShowing() const = 0;
        virtual ScreenArea getWindowArea() const = 0;
        virtual void focusWindow() = 0;

        // The reader's nodes now, in the keyboard's order (AccessibleTree).
        virtual std::vector<Node> describe() const = 0;
        // Where a node stands: a control while it shows, the card where it
        // is drawn, a text without a control of its own where its page draws
        // it (an empty area when it does not). Nothing for a control that is
        // there but hidden, or for no node at all.
        virtual std::optional<ScreenArea> findArea (const std::string& key) const = 0;
        // Gives the node's control the keyboard focus; false without one.
        virtual bool focus (const std::string& key) = 0;
        // Does what a click on the node's control does; false without one.
        virtual bool press (const std::string& key) = 0;

        // The licence, from its page's first opening (it stays, hidden,
        // after the page closes). The rest below only while it is there.
        virtual bool hasLicence() const = 0;
        // Laid out again only when the text or the editor's width changes.
        virtual const LicenceLayout& getLicenceLayout() = 0;
        virtual int getLicenceLength() const = 0;
        virtual bool isLicenceEditable() const = 0;
        virtual bool isLicenceShowing() const = 0;
        virtual int getLicenceCaret() const = 0;
        virtual void setLicenceCaret (int offset) = 0;
        // The caret, once, when it has moved since it was last taken here (or
        // since the licence's page opened); nothing while the licence laid
        // out last is not the one now there.
        virtual std::optional<int> takeLicenceCaretMove() = 0;
        // Where a character and a range of characters are drawn, and the
        // character at a point.
        virtual ScreenArea getLicenceCharacterArea (int offset) = 0;
        virtual ScreenArea getLicenceRangeArea (int start, int end) = 0;
        virtual int findLicenceOffsetAt (int screenX, int screenY) = 0;
    };
} // namespace ot::access
