#include "AccessibleTree.h"

#include "FocusOrder.h"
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
        if (key == "EULA")
            return "Click to read End-User License Agreement";
        if (key == "MANUAL")
            return "Click to open product manual in your web browser";
        if (key == "WEBSITE")
            return "Click to open product page on the Orvane Tessik website";
        if (key == "SUPPORT")
            return "Email and Discord support";
        if (key == "INSTALL")
            return "Click to install selected. Shift-click to uninstall selected";

        for (const auto& row : ot::formats::rows)
            if (key == row.name)
                return installed ? "Select to update " + key + " to " + productVersion : "Select to install " + key;

        return {};
    }

    std::vector<Node> describe (const ViewFacts& facts)
    {
        std::vector<Node> nodes;

        const auto button = [&nodes, &facts] (const char* key, const char* name) {
            nodes.push_back ({ key, Role::pushButton, name, hintFor (key, false, facts.productVersion), false, false });
        };
        const auto label = [&nodes] (std::string key, const std::string& text)
        {
            if (! text.empty())
                nodes.push_back ({ std::move (key), Role::label, text, {}, false, false });
        };

        switch (facts.page)
        {
            case Page::licence:
                // The drawn "X" is a close control; it is read as one.
                button ("X", "Close");
                nodes.push_back ({ licenceKey, Role::text, "LICENSE AGREEMENT", {}, false, false });
                break;

            case Page::support:
                button ("X", "Close");
                button ("DISCORD", "DISCORD");
                button ("MAIL", "E-MAIL");

                for (size_t i = 0; i < facts.supportTexts.size(); ++i)
                    label ("SUPPORT_TEXT" + std::to_string (i), facts.supportTexts[i]);
                break;

            case Page::view:
                label ("TITLE", facts.title);
                label ("VERSION", facts.versionLine);

                for (const auto* key : ot::focus::viewOrder)
                {
                    std::string k (key);
                    bool isRow = false;

                    for (size_t i = 0; i < ot::formats::count; ++i)
                    {
                        if (k != ot::formats::rows[i].name)
                            continue;

                        const auto installed = facts.installed[i];
                        nodes.push_back ({ k, Role::checkBox, k,
                                           std::string (installed ? "installed" : "not installed") + ". "
                                               + hintFor (k, installed, facts.productVersion),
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

        for (auto& node : nodes)
            node.focused = node.key == facts.focusedKey;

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
