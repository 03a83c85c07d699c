#pragma once

#include "core/formats/Formats.h"

#include <array>
#include <cstddef>
#include <string_view>

// The one home of the controls' names: the component names the click
// handlers dispatch on, what a screen reader reads, the hint line's text
// and the order the keyboard walks.
namespace ot::access
{
    enum class Role
    {
        checkBox,
        pushButton,
        text,
        alert,
        label
    };
} // namespace ot::access

namespace ot::controls
{
    struct Control
    {
        const char* name;   // the component's name
        const char* spoken; // what a screen reader reads
        ot::access::Role role;
        const char* hint; // the hint line's text; the rows' hints depend on what is installed
    };

    using ot::access::Role;

    // The installer view's controls in the keyboard's order: Tab walks it
    // forward, Shift+Tab back, round. The format rows come first, in the
    // format table's order.
    inline constexpr std::array<Control, 9> view { {
        { ot::formats::rows[0].name, ot::formats::rows[0].name, Role::checkBox, nullptr },
        { ot::formats::rows[1].name, ot::formats::rows[1].name, Role::checkBox, nullptr },
        { ot::formats::rows[2].name, ot::formats::rows[2].name, Role::checkBox, nullptr },
        { "SELECT_ALL", "SELECT ALL", Role::pushButton, nullptr },
        { "INSTALL", "INSTALL", Role::pushButton, "Click to install selected. Shift-click to uninstall selected" },
        { "EULA", "EULA", Role::pushButton, "Click to read End-User License Agreement" },
        { "MANUAL", "MANUAL", Role::pushButton, "Click to open product manual in your web browser" },
        { "WEBSITE", "WEBSITE", Role::pushButton, "Click to open product page on the Orvane Tessik website" },
        { "SUPPORT", "SUPPORT", Role::pushButton, "Email and Discord support" },
    } };

    // Places in that table.
    enum Index : size_t
    {
        selectAll = ot::formats::count,
        install,
        eula,
        manual,
        website,
        support
    };
    inline constexpr size_t firstExtra = eula; // the icon tiles along the bottom, EULA to SUPPORT

    // The caption and name of INSTALL while Shift is held.
    inline constexpr const char* uninstallCaption = "UNINSTALL";

    // The pages' controls. The drawn "X" closes a page and is read as one.
    inline constexpr Control close { "X", "Close", Role::pushButton, nullptr };
    inline constexpr Control discord { "DISCORD", "DISCORD", Role::pushButton, nullptr };
    inline constexpr Control mail { "MAIL", "E-MAIL", Role::pushButton, nullptr };

    // The place of the view's control of that name, or -1.
    int indexOf (std::string_view name) noexcept;
} // namespace ot::controls
