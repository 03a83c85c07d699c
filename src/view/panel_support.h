#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Where to get help, and what this installer is, laid over the whole view.
class panel_support final : public juce::Component, public juce::Button::Listener
{
public:
    panel_support();
    ~panel_support() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    float unit = 9.0f;
    juce::String settingsPath;

    static constexpr const char* discordInviteUrl = "https://discord.gg/orvanetessik";
    static constexpr const char* supportMailUrl = "mailto:support@orvanetessik.com";

    juce::String getAboutText() const;

    // Where the support texts are drawn, in the panel's coordinates: the
    // Discord and e-mail descriptions (0, 1) and the about text (2).
    juce::Rectangle<int> getTextArea (int index) const;

    // The two sections' descriptions, as drawn beside their tiles.
    static constexpr const char* discordText =
        "The Orvane Tessik Discord is a vibrant community of musicians and producers, and this is the fastest way "
        "to get answers to simple questions. Just join and drop in the appropriate channel. ";
    static constexpr const char* mailText =
        "If you have more complicated questions, or matters that need to remain private, concerning account "
        "information, etc., feel free to email us.";

    // Its controls in reading order: close, Discord, e-mail.
    std::array<juce::Button*, 3> getControls() const noexcept
    {
        return { closeButton.get(), discordButton.get(), mailButton.get() };
    }

private:
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::TextButton> mailButton;
    std::unique_ptr<juce::TextButton> discordButton;
    std::unique_ptr<juce::Drawable> discordIcon;
    std::unique_ptr<juce::Drawable> mailIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_support)
};
