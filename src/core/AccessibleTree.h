#pragma once

#include <array>
#include <string>
#include <vector>

// What a screen reader is told about the installer view: one node per
// control, in the keyboard's order, plus the licence text while its page is
// open and the result card while it shows. Built afresh from the view's
// state; the accessibility layer compares two descriptions to tell what
// changed.
namespace ot::access
{
    enum class Role
    {
        checkBox,
        pushButton,
        text,
        alert
    };

    struct Node
    {
        std::string key; // stable while the control lives
        Role role = Role::pushButton;
        std::string name;
        std::string description;
        bool checked = false;
        bool focused = false;
    };

    enum class Page
    {
        view,
        licence,
        support
    };

    struct ViewFacts
    {
        std::array<bool, 3> selected {};
        std::array<bool, 3> installed {};
        bool uninstallMode = false;
        Page page = Page::view;
        std::string focusedKey;
        int cardNumber = 0; // counts the runs; 0: no card yet
        bool cardShown = false;
        bool cardSucceeded = false;
    };

    std::vector<Node> describe (const ViewFacts&);

    inline constexpr const char* licenceKey = "LICENCE";

    // The text a card says, as it is drawn on it.
    const char* cardText (bool succeeded);
} // namespace ot::access
