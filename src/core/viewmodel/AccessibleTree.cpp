/*
 * Turns a snapshot of the installer view's state into the flat list of nodes a screen reader gets.
 * describe builds it from scratch in three stages: the nodes of the open page, then the focus
 * flag, then the result card. Names and order come from the control table, the wording from
 * hintFor and cardText. Nothing is kept between calls, so equal facts give equal lists.
 */
#include "AccessibleTree.h"

#include "core/formats/Formats.h"

#include <cstring>

namespace ot::access
{
    const char* cardText (bool succeeded)
    {
        return succeeded ? "Operation Successful!" : "Operation failed!";
    }

    std::string hintFor (const std::string& key, bool installed, const std::string& productVersion)
    {
        const auto index = ot::controls::indexOf (key);

        // A name outside the view's table, such as the pages' X or MAIL, has no hint. The -1 must
        // not reach the casts below: as a size_t it would index far past the table.
        if (index < 0)
            return {};

        if ((size_t) index < ot::formats::count)
            return installed ? "Select to update " + key + " to " + productVersion : "Select to install " + key;

        // SELECT_ALL has a null hint, and a std::string must not be built from a null pointer.
        const auto* hint = ot::controls::view[(size_t) index].hint;
        return hint != nullptr ? hint : "";
    }

    std::vector<Node> describe (const ViewFacts& facts)
    {
        std::vector<Node> nodes;

        // Passing false for installed is harmless: only the format rows' hints depend on it, and
        // those rows are not added through here.
        const auto button = [&nodes, &facts] (const ot::controls::Control& control, const char* spoken)
        {
            nodes.push_back ({ control.name, control.role, spoken, hintFor (control.name, false, facts.productVersion),
                               false, false });
        };
        const auto label = [&nodes] (std::string key, const std::string& text)
        {
            if (! text.empty())
                nodes.push_back ({ std::move (key), Role::label, text, {}, false, false });
        };

        switch (facts.page)
        {
            case Page::licence:
                button (ot::controls::close, ot::controls::close.spoken);
                nodes.push_back ({ licenceKey, Role::text, "LICENSE AGREEMENT", {}, false, false });
                break;

            case Page::support:
                for (const auto* control : { &ot::controls::close, &ot::controls::discord, &ot::controls::mail })
                    button (*control, control->spoken);

                // The number is the text's place in the list, so an empty text leaves a gap and
                // the later keys keep theirs: with the second of three empty, SUPPORT_TEXT0 and
                // SUPPORT_TEXT2 remain.
                for (size_t i = 0; i < facts.supportTexts.size(); ++i)
                    label ("SUPPORT_TEXT" + std::to_string (i), facts.supportTexts[i]);
                break;

            case Page::view:
                label ("TITLE", facts.title);
                label ("VERSION", facts.versionLine);

                for (size_t i = 0; i < ot::formats::count; ++i)
                {
                    const std::string key (ot::controls::view[i].name);
                    const auto installed = facts.installed[i];
                    nodes.push_back ({ key, Role::checkBox, key,
                                       std::string (installed ? "installed" : "not installed") + ". "
                                           + hintFor (key, installed, facts.productVersion),
                                       facts.selected[i], false });
                }

                for (size_t i = ot::formats::count; i < ot::controls::view.size(); ++i)
                {
                    const auto& control = ot::controls::view[i];
                    // Only the spoken name follows the mode. The key stays INSTALL, so the reader
                    // sees one control renamed, not another one.
                    button (control, i == ot::controls::install && facts.uninstallMode ? ot::controls::uninstallCaption
                                                                                       : control.spoken);
                }
                break;
        }

        // Done before the card is added, so the card is never marked focused. A focusedKey that is
        // not on this page leaves every node unfocused.
        for (auto& node : nodes)
            node.focused = node.key == facts.focusedKey;

        // The run's number is in the key, so a second run's card is a new node, CARD2 after CARD1,
        // even when both say the same.
        if (facts.cardShown && facts.cardNumber > 0)
            nodes.push_back ({ "CARD" + std::to_string (facts.cardNumber),
                               Role::alert,
                               facts.cardDetails.empty()
                                   ? std::string (cardText (facts.cardSucceeded))
                                   : std::string (cardText (facts.cardSucceeded)) + " " + facts.cardDetails,
                               {},
                               false,
                               false });

        return nodes;
    }
} // namespace ot::access
