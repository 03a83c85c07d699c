#pragma once

#include "Controls.h"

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
        // What the card's notification says after its drawn text: the
        // formats done, or why the run failed.
        std::string cardDetails;
        // Drawn texts that are read, not pressed: the view's title and
        // version line, the support page's descriptions (the settings path
        // among them).
        std::string title;
        std::string versionLine;
        std::vector<std::string> supportTexts;
        // For the hint of each row.
        std::string productVersion;
    };

    std::vector<Node> describe (const ViewFacts&);

    inline constexpr const char* licenceKey = "LICENCE";

    // The text a card says, as it is drawn on it.
    const char* cardText (bool succeeded);

    // What the hint line says about a control of the view (by key), or
    // nothing for a control that leaves the line as it is.
    std::string hintFor (const std::string& key, bool installed, const std::string& productVersion);
} // namespace ot::access
