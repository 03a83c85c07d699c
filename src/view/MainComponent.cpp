/*
 * Drives the installer's window: clicks and keys on invisible hit areas select formats, open
 * panels or start a run. A run goes from buttonClicked through runSelected to a worker, comes back
 * by a posted call to finishRun, and ends in reportRunResult with a fading card. The running flag
 * ties these together: while it is set, clicks and Tab are ignored and the hint line belongs to
 * the progress text. That line is shared by progress, a failure's reason and the pointer or
 * keyboard hint, which is remembered while another text is showing. One timer serves both the
 * progress and the end of the card.
 */
#include "MainComponent.h"

#include "DrawnControls.h"
#include "EmbeddedResources.h"
#include "EulaText.h"
#include "Palette.h"
#include "core/viewmodel/Controls.h"
#include "core/install/InstallEngine.h"
#include "core/desktop/LinkOpener.h"
#include "core/formats/Product.h"
#include "core/settings/SharedSettings.h"
#include "platform/PostedCall.h"

#include <cstdio>
#include <memory>

using namespace ot::palette;

namespace
{
    // The failure look's amber, as in the card's warning icon.
    const juce::Colour failureColour = juce::Colour::fromString ("FFFFAA00");
} // namespace

// The formats this platform installs come first, from the format table.
const juce::StringArray format_names = []
{
    // The constructor and finishRun look names up by format index, so names without a table row
    // must stay behind those that have one.
    auto names = ot::formats::column (&ot::formats::Row::name);
    names.addArray (juce::StringArray { "AAX", "AudioUnit V2", "AudioUnit V3" });
    return names;
}();
const juce::StringArray format_extensions = ot::formats::column (&ot::formats::Row::extension);
const juce::StringArray extra_names = []
{
    // The extra buttons take these names by position, and buttonClicked later finds the command by
    // the name, so a name has to match its entry in the controls table.
    juce::StringArray names;

    for (auto i = ot::controls::firstExtra; i < ot::controls::view.size(); ++i)
        names.add (ot::controls::view[i].name);

    names.add ("SETTINGS");
    return names;
}();

// The order counts: folders are settled before recovery, recovery comes before the check for
// installed bundles, and the hit areas exist before navigation watches them. The size is set last,
// because it calls resized, which uses every button and the label.
MainComponent::MainComponent()
    : navigation (*this,
                  { [this] { return getFocusableControls(); }, [this] { return preferredFocus(); },
                    [this] { return closePanelByKey(); },
                    [this] { focusOfChildComponentChanged (focusChangedDirectly); }, [this] { return running; } })
    , work (ot::embedded::step)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Holds only until setSize below calls resized, which makes it a hundredth of the square's
    // side: 6 for 600 by 600.
    unit = 9.0f;
    uninstallMode = false;

    for (size_t i = 0; i < formatIcons.size(); ++i)
    {
        const auto icon = ot::embedded::named (ot::formats::rows[i].iconResource);
        formatIcons[i] = ot::drawn::loadIcon (icon.data, icon.size);
    }

    extraIcons[0] = ot::drawn::loadIcon (BinaryData::icon_eula_svg, BinaryData::icon_eula_svgSize);
    extraIcons[1] = ot::drawn::loadIcon (BinaryData::icon_manual_svg, BinaryData::icon_manual_svgSize);
    extraIcons[2] = ot::drawn::loadIcon (BinaryData::icon_web_svg, BinaryData::icon_web_svgSize);
    extraIcons[3] = ot::drawn::loadIcon (BinaryData::icon_help_svg, BinaryData::icon_help_svgSize);
    extraIcons[4] = ot::drawn::loadIcon (BinaryData::icon_install_svg, BinaryData::icon_install_svgSize);

    platformSuffix = " for Linux";

    const auto home = ot::paths::homeFolder();
    formatFolders = ot::formats::defaultFolders (home);

    productName = ot::product::name;
    // Only the first space is replaced: "A B C" would become "A_B C".
    productName = productName.replaceFirstOccurrenceOf (" ", "_");
    productVersion = ot::product::version;

    productPageUrl = juce::URL (productPageAddress);
    manualUrl = juce::URL (manualAddress);

    settingsFolder = ot::settings::settingsFolder();
    ot::settings::resolve (settingsFolder, formatFolders);

    // What a killed or cut-off install left behind is resolved before the rows
    // show what is installed; its trash is deleted once the window shows.
    work.recover (formatFolders);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = ot::drawn::makeHitArea (*this, *this, extra_names[(int) i]);

    for (size_t i = 0; i < formatButtons.size(); ++i)
    {
        // A format whose bundle is already on disk starts out selected.
        selectedFlags[i] = isInstalled ((int) i);
        formatButtons[i] = ot::drawn::makeHitArea (*this, *this, format_names[(int) i]);
    }

    installButton = ot::drawn::makeHitArea (*this, *this, ot::controls::view[ot::controls::install].name);
    selectAllButton = ot::drawn::makeHitArea (*this, *this, ot::controls::view[ot::controls::selectAll].name);

    // The cast is unchecked, so at this point the list may hold nothing but buttons.
    for (auto* control : getFocusableControls())
        navigation.watch (*static_cast<juce::Button*> (control), *this);

    versionLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*versionLabel);
    versionLabel->setJustificationType (juce::Justification::centred);
    versionLabel->setColour (juce::Label::textColourId, ot::palette::scheme().dimText);
    versionLabel->setText (ot::product::installerVersion, juce::dontSendNotification);

    setSize (600, 600);
}

MainComponent::~MainComponent()
{
    // The members go in reverse order; a panel leaving moves the keyboard
    // focus, and a button that loses it would call back into this half-gone
    // view. Stop listening first, and let no control take the focus over.
    focusable = false;
    giveAwayKeyboardFocus();
    // Asked for before the members go, so that a run under way can already be stopping when work
    // itself is destroyed.
    work.cancel();
    stopTimer();

    for (auto* button : { extraButtons[0].get(), extraButtons[1].get(), extraButtons[2].get(), extraButtons[3].get(),
                          formatButtons[0].get(), formatButtons[1].get(), formatButtons[2].get(), installButton.get(),
                          selectAllButton.get() })
        button->removeListener (this);
}

// The index is not checked: it must be that of a row in the format table.
juce::File MainComponent::getBundle (int format) const
{
    return formatFolders[(size_t) format].getChildFile (ot::formats::bundleName ((size_t) format));
}

bool MainComponent::isInstalled (int format) const
{
    // Tells only that something lies at the path, file or folder, not that it is complete.
    return getBundle (format).exists();
}

//==============================================================================
void MainComponent::resized()
{
    const auto square = getSquare();
    // Positions are in hundredths of the square. In a window of 800 by 600 the square is 600 wide
    // and starts at x 100, so unit is 6 and the install button, at 86 and 73.5, lands at 616 and
    // 441, 60 pixels wide.
    unit = 0.01f * (float) square.getWidth();
    const auto u = unit;
    const auto place = [u, origin = square.getPosition()] (juce::Component& c, float x, float y, float w, float h)
    { c.setBounds (ot::drawn::unitRect (u, x, y, w, h) + origin); };

    // Ten units of button and 1.5 of gap: the buttons start at 4, 15.5, 27 and so on.
    for (size_t i = 0; i < extraButtons.size(); ++i)
        place (*extraButtons[i], 4.0f + 11.5f * (float) i, 73.5f, 10.0f, 10.0f);

    place (*installButton, 86.0f, 73.5f, 10.0f, 10.0f);
    place (*selectAllButton, 80.0f, 22.5f, 16.0f, 4.0f);

    // Two columns, 4 to 49 and 51 to 96, leave a gap of 2 and margins of 4; the rows are 12 apart.
    place (*formatButtons[0], 4.0f, 30.0f, 45.0f, 10.0f);
    place (*formatButtons[1], 51.0f, 30.0f, 45.0f, 10.0f);
    place (*formatButtons[2], 4.0f, 42.0f, 45.0f, 10.0f);

    juce::Font labelFont (lookAndFeel.getFont (0));
    labelFont.setHeight (3.0f * u);
    versionLabel->setFont (labelFont);
    place (*versionLabel, 4.0f, 90.0f, 92.0f, 3.0f);

    // The licence and support panels follow, open or closed; the result card
    // keeps the size it was opened with.
    if (eulaPanel != nullptr)
        coverView (*eulaPanel);

    if (supportPanel != nullptr)
        coverView (*supportPanel);
}

juce::Rectangle<int> MainComponent::getSquare() const noexcept
{
    const auto side = juce::jmin (getWidth(), getHeight());
    return getLocalBounds().withSizeKeepingCentre (side, side);
}

template <typename Panel>
void MainComponent::coverView (Panel& panel)
{
    // The scale is set before the bounds, so that a layout triggered by the new size already works
    // with it.
    panel.unit = unit;
    panel.setBounds (getSquare());
    panel.setAlwaysOnTop (true);
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    // A failed run's reason stays while the pointer rests where it was, or
    // leaves for no control.
    if (failureHint.isNotEmpty())
    {
        // Entering another control drops the reason. Leaving the first one only forgets it, so
        // coming back to that same control counts as entering and drops the reason too.
        if (button->isMouseOver() && button != failureHintOver.getComponent())
            dropFailureHint();
        else if (! button->isMouseOver() && button == failureHintOver.getComponent())
            failureHintOver = nullptr;
    }

    // Off the pointer, the line tells about the keyboard's control, if any.
    const auto hint = button->isMouseOver() ? hintFor (button) : keyboardHint();

    if (hint.isEmpty() && button->isMouseOver())
        return; // SELECT_ALL keeps the line as it is

    showHint (hint);
}

void MainComponent::showHint (const juce::String& text)
{
    // During a run the line tells its progress; the pointer's hint comes
    // back after it.
    pointerHint = text;

    if (running || failureHint.isNotEmpty())
        return;

    versionLabel->setText (text, juce::dontSendNotification);
    sendChangeMessage();
}

void MainComponent::showFailureHint (const juce::String& text)
{
    // Pointer and focus are noted as they stand now: the reason gives way only when one of them
    // moves on. With no control under the pointer, the first one entered drops it.
    failureHint = text;
    failureHintOver = nullptr;

    for (auto* control : getFocusableControls())
        if (control->isMouseOver())
            failureHintOver = control;

    failureHintFocus = juce::Component::getCurrentlyFocusedComponent();
    versionLabel->setColour (juce::Label::textColourId, failureColour);
    versionLabel->setText (text, juce::dontSendNotification);
    sendChangeMessage();
}

void MainComponent::dropFailureHint()
{
    if (failureHint.isEmpty())
        return;

    failureHint.clear();
    versionLabel->setColour (juce::Label::textColourId, ot::palette::scheme().dimText);
    versionLabel->setText (running ? juce::String() : pointerHint, juce::dontSendNotification);
    sendChangeMessage();
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    // Key presses come through here as well, by way of navigation, so this one test keeps the
    // selection unchanged during a run.
    if (running)
        return;

    const auto index = ot::controls::indexOf (button->getName().toStdString());

    // The first entries of the controls table are the formats, so their index doubles as the
    // format index; an unknown name falls through to the default case.
    if (index >= 0 && (size_t) index < ot::formats::count)
    {
        selectedFlags[(size_t) index] = ! selectedFlags[(size_t) index];
        repaint();
        sendChangeMessage();
        return;
    }

    switch (index)
    {
        case ot::controls::eula: openEulaPanel(); break;
        case ot::controls::website: ot::openLink (productPageUrl); break;
        case ot::controls::manual: ot::openLink (manualUrl); break;
        case ot::controls::support: openSupportPanel(); break;
        case ot::controls::install: runSelected(); break;
        case ot::controls::selectAll:
            // Selects only: a second click does not clear the selection.
            selectedFlags.fill (true);
            repaint();
            sendChangeMessage();
            break;
        default: break;
    }
}

void MainComponent::runSelected()
{
    dropFailureHint();
    std::vector<size_t> formats;

    for (size_t i = 0; i < selectedFlags.size(); ++i)
        if (selectedFlags[i])
            formats.push_back (i);

    // An empty selection skips the worker and the timer but still gets its card and its reason,
    // through the same ending as a real run.
    if (formats.empty())
        return finishRun ({});

    // The steps go to a worker, so that the window keeps drawing and
    // answering; the card follows from the message thread.
    running = true;
    runStartedAt = juce::Time::getMillisecondCounter();
    startTimer (100);
    repaint();
    sendChangeMessage();

    const auto mode = uninstallMode ? ot::install::Mode::uninstall : ot::install::Mode::install;
    // This only posts: finishRun touches components and so has to run on the message thread. The
    // safe pointer covers a window closed in the meantime, and the outcome moves into the posted
    // call.
    const auto finished = [safe = juce::Component::SafePointer<MainComponent> (this)] (ot::run::RunOutcome outcome)
    { ot::platform::post (safe, [outcome = std::move (outcome)] (MainComponent& view) { view.finishRun (outcome); }); };

    // When the run is refused, no finished call will come, so the view ends it here; otherwise
    // running would stay set and block every later click.
    if (! work.start (formats, mode, finished))
        finishRun ({ mode, formats, {}, {} });
}

void MainComponent::finishRun (const ot::run::RunOutcome& outcome)
{
    stopTimer();
    running = false;

    // Every format of the run is deselected, failed ones included, so trying again takes a new
    // selection.
    for (const auto format : outcome.formats)
        selectedFlags[format] = false;

    const auto succeeded = ot::install::allSucceeded (outcome.results);
    const auto home = ot::paths::homeFolder().getFullPathName();
    juce::StringArray reasons;

    for (const auto& failure : outcome.failures)
        reasons.add (ot::install::reasonFor (failure, outcome.mode, home));

    if (outcome.formats.empty())
    {
        reasons.add (ot::install::nothingSelected);
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
        std::fprintf (stderr, "%s: %s\n", program.toRawUTF8(), ot::install::nothingSelected);
        std::fflush (stderr);
    }

    juce::StringArray done;

    for (const auto format : outcome.formats)
        done.add (format_names[(int) format]);

    cardDetails = succeeded ? ot::install::doneLine (outcome.mode, done) : ot::install::reasonSentences (reasons);
    // The remembered hint replaces the progress text first; a failure's reason then goes over it.
    // The other way round the reason would be lost at once.
    versionLabel->setText (pointerHint, juce::dontSendNotification);

    if (! succeeded && ! reasons.isEmpty())
        showFailureHint (ot::install::firstReason (reasons));

    repaint();
    reportRunResult (succeeded);
}

void MainComponent::timerCallback()
{
    // The timer has two uses: every 100 ms during a run it fetches the progress, and after a run
    // its single tick, three seconds on, marks the end of the card.
    if (! running)
    {
        // The last card has run out.
        stopTimer();
        sendChangeMessage();
        return;
    }

    // A run short enough to go unnoticed shows nothing of itself.
    if (juce::Time::getMillisecondCounter() - runStartedAt < 500)
        return;

    const auto progress = work.getProgress();

    if (! progress.has_value())
        return;

    const auto text = ot::run::describe (*progress);

    // Ticks can come faster than the text changes, so listeners are told only of a new text.
    if (text != versionLabel->getText())
    {
        versionLabel->setText (text, juce::dontSendNotification);
        sendChangeMessage();
    }
}

void MainComponent::reportRunResult (bool succeeded)
{
    ++runCount;
    lastRunAt = juce::Time::getMillisecondCounter();

    // A new card every run; the one before is destroyed here, while its
    // snapshot (if still fading) runs out on its own.
    successPanel = std::make_unique<panel_success>();
    addAndMakeVisible (*successPanel);
    successPanel->operationSucceeded = succeeded;
    coverView (*successPanel);

    // The fade works on a snapshot taken now, so everything above is final.
    juce::Desktop::getInstance().getAnimator().animateComponent (successPanel.get(), getSquare(), 0.0f, 3000, true, 0.0,
                                                                 0.0);
    collectTrashLater();
    sendChangeMessage();

    // The card is shown for the fade's three seconds; its listeners hear
    // when it has run out.
    startTimer (3000);
}

void MainComponent::startUp()
{
    collectTrashLater();
}

void MainComponent::collectTrashLater()
{
    // Posted, so that the frame or the card being drawn now comes first.
    ot::platform::post (this, [] (MainComponent& view) { view.work.collectTrash(); });
}

void MainComponent::openEulaPanel()
{
    // A closed panel leaves the view but stays owned, so it is destroyed only here, when the next
    // one replaces it. The new one's controls therefore have to be watched afresh.
    eulaPanel = std::make_unique<panel_eula> (ot_eula);
    addAndMakeVisible (*eulaPanel);
    coverView (*eulaPanel);

    navigation.watch (eulaPanel->getCloseButton(), *eulaPanel);
    navigation.watch (eulaPanel->getEditor());
    // Remembered so that Escape can give the focus back to the button that opened the panel.
    panelOpener = findControl (ot::controls::view[ot::controls::eula].name);
    eulaPanel->getCloseButton().grabKeyboardFocus();
}

void MainComponent::openSupportPanel()
{
    supportPanel = std::make_unique<panel_support>();
    addAndMakeVisible (*supportPanel);
    supportPanel->settingsPath = settingsFolder.getFullPathName();
    coverView (*supportPanel);

    for (auto* control : supportPanel->getControls())
        navigation.watch (*control, *supportPanel);
    panelOpener = findControl (ot::controls::view[ot::controls::support].name);
    // The panel must offer at least one control, as front needs a list that is not empty.
    supportPanel->getControls().front()->grabKeyboardFocus();
}

bool MainComponent::closePanelByKey()
{
    juce::Component* open = nullptr;

    // Having a panel does not mean it is open, since a closed one is kept; its parent tells.
    if (eulaPanel != nullptr && eulaPanel->getParentComponent() == this)
        open = eulaPanel.get();
    else if (supportPanel != nullptr && supportPanel->getParentComponent() == this)
        open = supportPanel.get();

    if (open == nullptr)
        return false;

    // The panel leaves first: removing a component that has the focus makes the framework pass it
    // on, and the opener must have the last word.
    ot::drawn::leaveParent (*open);

    if (auto* opener = panelOpener.getComponent())
        opener->grabKeyboardFocus();

    return true;
}

//==============================================================================
void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // The low four flags are compared with the last ones seen, so only keys that changed are
    // reported. Going from 0001 to 0011 gives 0010: one call, for bit 1, down.
    const std::bitset<4> now ((unsigned long) (modifiers.getRawFlags() & 0xf));
    const auto changed = now ^ lastModifiers;

    for (int bit = 0; bit < 4; ++bit)
        if (changed[(size_t) bit])
            modifierChanged (bit, now[(size_t) bit]);

    lastModifiers = now;
}

void MainComponent::modifierChanged (int modifierBit, bool isDown)
{
    // Bit 0 is Shift, so uninstall mode lasts as long as the key is held. A run under way is not
    // affected, as runSelected passed it the mode at its start.
    if (modifierBit == 0 && uninstallMode != isDown)
    {
        uninstallMode = isDown;
        sendChangeMessage();
    }

    repaint();
}

void MainComponent::childrenChanged()
{
    // A page or a card came or went.
    sendChangeMessage();
}

void MainComponent::focusOfChildComponentChanged (FocusChangeType)
{
    // The reason stays while the component that had the focus when it appeared still has it.
    if (failureHint.isNotEmpty() && juce::Component::getCurrentlyFocusedComponent() != failureHintFocus.getComponent())
        dropFailureHint();

    // The hint follows the keyboard as it follows the pointer.
    if (const auto hint = keyboardHint(); hint.isNotEmpty())
        return showHint (hint);

    // With no keyboard hint the line stays as it is, but listeners still hear that the focus
    // moved.
    sendChangeMessage();
}
