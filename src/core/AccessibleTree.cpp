/*
 * Turns a snapshot of the view's state into the flat list of nodes a screen reader is given. The
 * open page picks the controls, then one pass marks the focused node, and a result card, if shown,
 * is appended last. It keeps no state between calls, so the keys alone tie a node to its
 * counterpart in an earlier list.
 */
#include "AccessibleTree.h"

#include "FocusOrder.h"
#include "Formats.h"

#include <cstring>

namespace ot::access
{
    const char* cardText (bool succeeded)
    {
        return succeeded ? "Operation Successful!" : "Operation failed!";
    }

    std::vector<Node> describe (const ViewFacts& facts)
    {
        std::vector<Node> nodes;

        const auto button = [&nodes] (const char* key, const char* name) {
            nodes.push_back ({ key, Role::pushButton, name, {}, false, false });
        };

        switch (facts.page)
        {
            case Page::licence:
                button ("X", "X");
                nodes.push_back ({ licenceKey, Role::text, "LICENSE AGREEMENT", {}, false, false });
                break;

            case Page::support:
                button ("X", "X");
                button ("DISCORD", "DISCORD");
                button ("MAIL", "E-MAIL");
                break;

            case Page::view:
                for (const auto* key : ot::focus::viewOrder)
                {
                    std::string k (key);
                    bool isRow = false;

                    // A key that names a format becomes a check box. Its index in rows also picks
                    // its entry in installed and selected, so the three must keep the same order.
                    for (size_t i = 0; i < ot::formats::count; ++i)
                    {
                        if (k != ot::formats::rows[i].name)
                            continue;

                        nodes.push_back ({ k, Role::checkBox, k, facts.installed[i] ? "installed" : "not installed",
                                           facts.selected[i], false });
                        isRow = true;
                    }

                    if (isRow)
                        continue;

                    if (k == "SELECT_ALL")
                        button (key, "SELECT ALL");
                    else if (k == "INSTALL")
                        button (key, facts.uninstallMode ? "UNINSTALL" : "INSTALL");
                    else
                        button (key, key);
                }
                break;
        }

        // Runs before the card is added, so the card never has the focus; a focusedKey that is not
        // on this page leaves no node focused.
        for (auto& node : nodes)
            node.focused = node.key == facts.focusedKey;

        // The run's number is part of the key: a second run gives CARD2 after CARD1, a new node
        // even when both cards say the same text.
        if (facts.cardShown && facts.cardNumber > 0)
            nodes.push_back ({ "CARD" + std::to_string (facts.cardNumber),
                               Role::alert,
                               cardText (facts.cardSucceeded),
                               {},
                               false,
                               false });

        return nodes;
    }
} // namespace ot::access
