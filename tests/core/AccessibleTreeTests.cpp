#include "core/viewmodel/AccessibleTree.h"

#include <gtest/gtest.h>

using ot::access::Node;
using ot::access::Page;
using ot::access::Role;
using ot::access::ViewFacts;

namespace
{
    std::string roleName (Role r)
    {
        switch (r)
        {
            case Role::checkBox: return "check box";
            case Role::pushButton: return "push button";
            case Role::text: return "text";
            case Role::alert: return "alert";
            case Role::label: return "label";
        }
        return "?";
    }

    // "role|name|description|checked|focused", one line per node.
    std::vector<std::string> lines (const std::vector<Node>& nodes)
    {
        std::vector<std::string> out;
        for (const auto& n : nodes)
            out.push_back (roleName (n.role) + "|" + n.name + "|" + n.description + "|" + (n.checked ? "checked" : "")
                           + "|" + (n.focused ? "focused" : ""));
        return out;
    }
} // namespace

// What a screen reader hears, as the window shows it: rows are check boxes
// (checked = selected, described by their installed state), everything else
// a button named with its caption, in the keyboard's order.
TEST (AccessibleTree, ViewReadsAsTheWindowShowsIt)
{
    ViewFacts facts;
    facts.installed = { true, false, true };
    facts.selected = { true, true, false };
    facts.focusedKey = "CLAP";
    facts.productVersion = "3.0.14";
    facts.title = "PELLUM DEMO";
    facts.versionLine = "Version 3.0.14 for Linux";

    // The hints are the hint line's, word for word.
    EXPECT_EQ (lines (ot::access::describe (facts)),
               (std::vector<std::string> {
                   "label|PELLUM DEMO|||",
                   "label|Version 3.0.14 for Linux|||",
                   "check box|VST3|installed. Select to update VST3 to 3.0.14|checked|",
                   "check box|CLAP|not installed. Select to install CLAP|checked|focused",
                   "check box|LV2|installed. Select to update LV2 to 3.0.14||",
                   "push button|SELECT ALL|||",
                   "push button|INSTALL|Click to install selected. Shift-click to uninstall selected||",
                   "push button|EULA|Click to read End-User License Agreement||",
                   "push button|MANUAL|Click to open product manual in your web browser||",
                   "push button|WEBSITE|Click to open product page on the Orvane Tessik website||",
                   "push button|SUPPORT|Email and Discord support||",
               }));

    // Shift held: the button reads UNINSTALL, and so does its name.
    facts.uninstallMode = true;
    EXPECT_EQ (lines (ot::access::describe (facts))[6],
               "push button|UNINSTALL|Click to install selected. Shift-click to uninstall selected||");
}

// An open page covers the view: only its own controls and texts are there.
// The drawn close control is read as "Close".
TEST (AccessibleTree, PagesShowOnlyTheirOwnControls)
{
    ViewFacts facts;
    facts.page = Page::licence;
    facts.focusedKey = "X";
    facts.title = "PELLUM DEMO";
    facts.supportTexts = { "Discord text", "Mail text", "at /home/u/.config/x/PluginManagerSettings.txt" };
    EXPECT_EQ (lines (ot::access::describe (facts)),
               (std::vector<std::string> { "push button|Close|||focused", "text|LICENSE AGREEMENT|||" }));

    facts.page = Page::support;
    EXPECT_EQ (lines (ot::access::describe (facts)),
               (std::vector<std::string> { "push button|Close|||focused", "push button|DISCORD|||",
                                           "push button|E-MAIL|||", "label|Discord text|||", "label|Mail text|||",
                                           "label|at /home/u/.config/x/PluginManagerSettings.txt|||" }));
}

// The card is there while it shows, saying what it draws, and each run's card
// is a new node, so that each one is announced.
TEST (AccessibleTree, EachRunsCardIsANewAlertWithItsOutcome)
{
    ViewFacts facts;
    EXPECT_EQ (ot::access::describe (facts).size(), 9u) << "no title or version facts: no labels";

    facts.cardNumber = 1;
    facts.cardShown = true;
    facts.cardSucceeded = false;
    const auto first = ot::access::describe (facts);
    ASSERT_EQ (first.size(), 10u);
    EXPECT_EQ (first.back().role, Role::alert);
    EXPECT_EQ (first.back().name, "Operation failed!");

    facts.cardNumber = 2;
    facts.cardSucceeded = true;
    const auto second = ot::access::describe (facts);
    ASSERT_EQ (second.size(), 10u);
    EXPECT_EQ (second.back().name, "Operation Successful!");
    EXPECT_NE (second.back().key, first.back().key);

    // The notification goes on with what was done or why it failed; the
    // drawn card keeps its text.
    facts.cardDetails = "Uninstalled VST3 and LV2.";
    EXPECT_EQ (ot::access::describe (facts).back().name, "Operation Successful! Uninstalled VST3 and LV2.");
    facts.cardSucceeded = false;
    facts.cardDetails = "CLAP not installed: ~/.clap is a file, not a folder.";
    EXPECT_EQ (ot::access::describe (facts).back().name,
               "Operation failed! CLAP not installed: ~/.clap is a file, not a folder.");
    EXPECT_STREQ (ot::access::cardText (false), "Operation failed!");
    facts.cardDetails.clear();
    facts.cardSucceeded = true;

    facts.cardShown = false;
    EXPECT_EQ (ot::access::describe (facts).size(), 9u);
}
