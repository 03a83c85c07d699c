#pragma once

#include "KeyboardNavigation.h"
#include "LookAndFeel.h"
#include "core/viewmodel/AccessibleTree.h"
#include "core/formats/Formats.h"
#include "core/install/Reasons.h"
#include "panel_eula.h"
#include "panel_success.h"
#include "panel_support.h"
#include "run/InstallWork.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <bitset>

// Shared tables. Only the first three formats exist on Linux; "SETTINGS" has
// no button here.
extern const juce::StringArray format_names;
extern const juce::StringArray format_extensions;
extern const juce::StringArray extra_names;

// The installer view: the whole content of the main window. It tells its
// change listeners (asynchronously) whenever anything it shows changes: the
// selection, the mode, the installed states, a page opening or closing, the
// focused control, the hint line, a card appearing or running out.
// It spans files by concern: MainComponent.cpp (state, clicks, runs),
// MainComponentPaint.cpp (the drawing) and MainComponentAccess.cpp (the
// facts for the keyboard and the screen reader).
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ChangeBroadcaster,
                            private juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    void modifierChanged (int modifierBit, bool isDown);

    // The work that waits for the window's first frame: emptying the trash
    // that the start-up's recovery filled.
    void startUp();

    // True from INSTALL until the run's card: the steps run on a worker
    // thread, and the controls ignore clicks and keys meanwhile.
    bool isRunning() const noexcept { return running; }
    // Asks a run under way to stop at its next archive entry.
    void cancelRun() noexcept { work.cancel(); }

    void childrenChanged() override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The controls that take the keyboard focus now, in order: the open
    // panel's, else the view's.
    std::vector<juce::Component*> getFocusableControls() const;
    // The view's own hit area of that command name, or none.
    juce::Button* findControl (const juce::String& name) const;
    bool isFocusRingShown() const noexcept { return navigation.isRingShown(); }

    // What a screen reader is told, and the controls it names by key.
    ot::access::ViewFacts getAccessFacts() const;
    juce::Component* findAccessibleControl (const std::string& key) const;
    // Where a text without a control of its own is drawn, on the screen
    // (the support page's texts); empty for any other key.
    juce::Rectangle<int> findAccessibleTextArea (const std::string& key) const;
    // Does what a click on that control does; false when it is not there.
    bool pressAccessibleControl (const std::string& key);

    // Read-only views for the tests and the window.
    float getUnit() const noexcept { return unit; }
    bool isSelected (int format) const noexcept { return selectedFlags[(size_t) format]; }
    bool isUninstallMode() const noexcept { return uninstallMode; }
    const juce::File& getFormatFolder (int format) const noexcept { return formatFolders[(size_t) format]; }
    const juce::File& getSettingsFolder() const noexcept { return settingsFolder; }
    juce::File getBundle (int format) const;

    // Where the picture goes: the largest square that fits, centred. A window
    // manager may hold the window oblong (maximised, tiled, full screen).
    juce::Rectangle<int> getSquare() const noexcept;
    bool isInstalled (int format) const;
    juce::String getHintText() const { return versionLabel->getText(); }
    // The drawn title and the version line under it.
    juce::String getTitleText() const { return productName.toUpperCase() + " DEMO"; }
    juce::String getVersionLineText() const { return "Version " + productVersion + platformSuffix; }
    juce::Label& getVersionLabel() noexcept { return *versionLabel; }
    panel_eula* getEulaPanel() const noexcept { return eulaPanel.get(); }
    panel_support* getSupportPanel() const noexcept { return supportPanel.get(); }
    panel_success* getSuccessPanel() const noexcept { return successPanel.get(); }

    static constexpr const char* productPageAddress = "https://orvanetessik.com/plugins/pellum";
    static constexpr const char* manualAddress = "https://orvanetessik.com/downloads/manuals/Pellum_3_Manual.pdf";

private:
    void runSelected();
    void finishRun (const ot::run::RunOutcome&);
    void reportRunResult (bool succeeded);
    void timerCallback() override;
    void showHint (const juce::String& text);
    // After a failed run the hint line tells why, in the failure colour,
    // until the pointer enters another control, the keyboard moves the focus
    // or the next run starts.
    void showFailureHint (const juce::String& text);
    void dropFailureHint();
    void collectTrashLater();
    void openEulaPanel();
    void openSupportPanel();
    bool closePanelByKey();
    juce::Component* preferredFocus() const;
    // The hint line's text for a control, and for the keyboard's control.
    juce::String hintFor (const juce::Component* control) const;
    juce::String keyboardHint() const;

    // The drawing, part by part, in the square's own coordinates.
    juce::Rectangle<float> drawnBounds (const juce::Component& control) const;
    void paintFrame (juce::Graphics&, float width, float height);
    void paintHeadings (juce::Graphics&);
    void paintTile (juce::Graphics&, const juce::Button& hitArea, juce::Drawable* icon, float inset,
                    const juce::String& caption, juce::Colour fill);
    void paintSelectAll (juce::Graphics&);
    void paintFormatRow (juce::Graphics&, size_t format);

    // Gives a panel the view's unit and bounds, on top of everything.
    template <typename Panel>
    void coverView (Panel& panel);

    std::bitset<4> lastModifiers;
    CustomLookAndFeel lookAndFeel;
    float unit = 9.0f;
    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;
    std::array<std::unique_ptr<juce::TextButton>, 4> extraButtons;
    std::array<std::unique_ptr<juce::TextButton>, ot::formats::count> formatButtons;
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::TextButton> selectAllButton;
    std::unique_ptr<panel_eula> eulaPanel;
    std::unique_ptr<panel_support> supportPanel;
    std::unique_ptr<juce::Label> versionLabel;
    std::array<std::unique_ptr<juce::Drawable>, ot::formats::count> formatIcons;
    std::array<std::unique_ptr<juce::Drawable>, 5> extraIcons;
    std::unique_ptr<panel_success> successPanel;
    juce::URL productPageUrl;
    juce::URL manualUrl;
    juce::File settingsFolder;
    bool uninstallMode = false;
    std::array<bool, ot::formats::count> selectedFlags {};
    ot::formats::Folders formatFolders;

    // Whether a run is under way (INSTALL is drawn meanwhile in the run's
    // own mode, which the install work keeps), when it began, and what the
    // pointer's hint would say meanwhile.
    bool running = false;
    juce::uint32 runStartedAt = 0;
    juce::String pointerHint;

    // The failed run's first reason on the hint line, the control under the
    // pointer and the focused one when it was shown; and what the last card
    // tells a screen reader beyond its drawn text.
    juce::String failureHint;
    juce::Component::SafePointer<juce::Component> failureHintOver, failureHintFocus;
    juce::String cardDetails;

    // The control that opened the panel now open, to take the focus back.
    juce::Component::SafePointer<juce::Component> panelOpener;
    bool focusable = true;
    int runCount = 0;
    juce::uint32 lastRunAt = 0;
    KeyboardNavigation navigation;

    // The install work: the start-up's recovery, the runs and the trash.
    // Last, so that it goes first: its trash stops between two leftovers,
    // then it stops a run at its next archive entry and waits for it.
    ot::run::InstallWork work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
