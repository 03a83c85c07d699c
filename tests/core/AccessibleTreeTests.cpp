#include "core/AccessibleTree.h"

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

    EXPECT_EQ (lines (ot::access::describe (facts)), (std::vector<std::string> {
                                                         "check box|VST3|installed|checked|",
                                                         "check box|CLAP|not installed|checked|focused",
                                                         "check box|LV2|installed||",
                                                         "push button|SELECT ALL|||",
                                                         "push button|INSTALL|||",
                                                         "push button|EULA|||",
                                                         "push button|MANUAL|||",
                                                         "push button|WEBSITE|||",
                                                         "push button|SUPPORT|||",
                                                     }));

    // Shift held: the button reads UNINSTALL, and so does its name.
    facts.uninstallMode = true;
    EXPECT_EQ (lines (ot::access::describe (facts))[4], "push button|UNINSTALL|||");
}

// An open page covers the view: only its own controls are there.
TEST (AccessibleTree, PagesShowOnlyTheirOwnControls)
{
    ViewFacts facts;
    facts.page = Page::licence;
    facts.focusedKey = "X";
    EXPECT_EQ (lines (ot::access::describe (facts)),
               (std::vector<std::string> { "push button|X|||focused", "text|LICENSE AGREEMENT|||" }));

    facts.page = Page::support;
    EXPECT_EQ (lines (ot::access::describe (facts)),
               (std::vector<std::string> { "push button|X|||focused", "push button|DISCORD|||",
                                           "push button|E-MAIL|||" }));
}

// The card is there while it shows, saying what it draws, and each run's card
// is a new node, so that each one is announced.
TEST (AccessibleTree, EachRunsCardIsANewAlertWithItsOutcome)
{
    ViewFacts facts;
    EXPECT_EQ (ot::access::describe (facts).size(), 9u);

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

    facts.cardShown = false;
    EXPECT_EQ (ot::access::describe (facts).size(), 9u);
}
