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
    auto names = ot::formats::column (&ot::formats::Row::name);
    names.addArray (juce::StringArray { "AAX", "AudioUnit V2", "AudioUnit V3" });
    return names;
}();
const juce::StringArray format_extensions = ot::formats::column (&ot::formats::Row::extension);
const juce::StringArray extra_names = []
{
    juce::StringArray names;

    for (auto i = ot::controls::firstExtra; i < ot::controls::view.size(); ++i)
        names.add (ot::controls::view[i].name);

    names.add ("SETTINGS");
    return names;
}();

MainComponent::MainComponent()
    : navigation (*this,
                  { [this] { return getFocusableControls(); }, [this] { return preferredFocus(); },
                    [this] { return closePanelByKey(); },
                    [this] { focusOfChildComponentChanged (focusChangedDirectly); }, [this] { return running; } })
    , work (ot::embedded::step)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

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
        selectedFlags[i] = isInstalled ((int) i);
        formatButtons[i] = ot::drawn::makeHitArea (*this, *this, format_names[(int) i]);
    }

    installButton = ot::drawn::makeHitArea (*this, *this, ot::controls::view[ot::controls::install].name);
    selectAllButton = ot::drawn::makeHitArea (*this, *this, ot::controls::view[ot::controls::selectAll].name);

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
    work.cancel();
    stopTimer();

    for (auto* button : { extraButtons[0].get(), extraButtons[1].get(), extraButtons[2].get(), extraButtons[3].get(),
                          formatButtons[0].get(), formatButtons[1].get(), formatButtons[2].get(), installButton.get(),
                          selectAllButton.get() })
        button->removeListener (this);
}

juce::File MainComponent::getBundle (int format) const
{
    return formatFolders[(size_t) format].getChildFile (ot::formats::bundleName ((size_t) format));
}

bool MainComponent::isInstalled (int format) const
{
    return getBundle (format).exists();
}

//==============================================================================
void MainComponent::resized()
{
    const auto square = getSquare();
    unit = 0.01f * (float) square.getWidth();
    const auto u = unit;
    const auto place = [u, origin = square.getPosition()] (juce::Component& c, float x, float y, float w, float h)
    { c.setBounds (ot::drawn::unitRect (u, x, y, w, h) + origin); };

    for (size_t i = 0; i < extraButtons.size(); ++i)
        place (*extraButtons[i], 4.0f + 11.5f * (float) i, 73.5f, 10.0f, 10.0f);

    place (*installButton, 86.0f, 73.5f, 10.0f, 10.0f);
    place (*selectAllButton, 80.0f, 22.5f, 16.0f, 4.0f);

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
    panel.unit = unit;
    panel.setBounds (getSquare());
    panel.setAlwaysOnTop (true);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // Drawn in the square alone; around it the window's own background shows.
    const auto square = getSquare();
    g.reduceClipRegion (square);
    g.setOrigin (square.getPosition());
    g.setFont (juce::Font (lookAndFeel.getFont (0)));

    paintFrame (g, (float) square.getWidth(), (float) square.getHeight());
    paintHeadings (g);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        paintTile (g, *extraButtons[i], extraIcons[i].get(), 2.0f, extra_names[(int) i],
                   ot::drawn::threeStateFill (*extraButtons[i]));

    // Pressed, and in the run's own mode, for as long as a run goes on.
    const auto& install = ot::controls::view[ot::controls::install];
    paintTile (g, *installButton, extraIcons[4].get(), 1.5f,
               (running ? runUninstalls : uninstallMode) ? ot::controls::uninstallCaption : install.spoken,
               running ? ot::palette::scheme().pressed : ot::drawn::threeStateFill (*installButton));

    paintSelectAll (g);

    for (size_t i = 0; i < formatButtons.size(); ++i)
        paintFormatRow (g, i);

    for (const auto& control : ot::controls::view)
        if (auto* button = findControl (control.name); button != nullptr && KeyboardNavigation::showsRingOn (*button))
            ot::drawn::drawFocusRing (g, drawnBounds (*button), unit);
}

juce::Rectangle<float> MainComponent::drawnBounds (const juce::Component& control) const
{
    return (control.getBounds() - getSquare().getPosition()).toFloat();
}

void MainComponent::paintFrame (juce::Graphics& g, float W, float H)
{
    const auto u = unit;
    const auto& look = ot::palette::scheme();

    g.fillAll (look.background);

    g.setColour (look.topBar);
    g.fillRect (0.0f, 0.0f, 100.0f * u, 1.0f * u);

    g.setColour (look.grip);
    for (auto [cx, cy] : { std::pair { W - 1.5f * u, H - 1.5f * u }, std::pair { W - 1.5f * u, H - 3.5f * u },
                           std::pair { W - 3.5f * u, H - 1.5f * u } })
        g.fillEllipse (cx - 0.5f * u, cy - 0.5f * u, u, u);
}

void MainComponent::paintHeadings (juce::Graphics& g)
{
    const auto u = unit;
    const auto singleLine = [&g, u] (const juce::String& text, float x, float y)
    { g.drawSingleLineText (text, (int) (x * u), (int) (y * u), juce::Justification::left); };

    const auto& look = ot::palette::scheme();
    const juce::Rectangle<float> titleArea (4.0f * u, 8.0f * u, (float) getSquare().getWidth(), 12.0f * u);
    g.setColour (look.text);
    g.setFont (9.0f * u);
    g.drawText (getTitleText(), titleArea, juce::Justification::topLeft, true);

    g.setColour (look.dimText);
    g.setFont (4.0f * u);
    g.drawText (getVersionLineText(), titleArea, juce::Justification::bottomLeft, true);

    g.setColour (look.brightText);
    g.setFont (4.0f * u);
    singleLine ("ORVANE", 4.0f, 5.0f);

    // The second word keeps its place unless the first one runs into it.
    const auto secondX = ot::drawn::followingWordX (g.getCurrentFont(), "ORVANE", (float) (int) (4.0f * u), 13.0f * u);
    g.setColour (look.text);
    g.drawSingleLineText ("TESSIK", (int) secondX, (int) (5.0f * u), juce::Justification::left);

    g.setColour (look.dimText);
    g.setFont (3.0f * u);
    singleLine ("PLUGIN MANAGER", 75.0f, 4.0f);
    g.setFont (2.0f * u);
    singleLine (juce::String ("v") + ot::product::installerVersion, 75.0f, 6.0f);

    g.setColour (look.text);
    g.setFont (4.0f * u);
    singleLine ("FORMATS", 4.0f, 26.0f);
    g.fillRect (4.0f * u, 27.5f * u, 92.0f * u, 0.25f * u);
    singleLine ("EXTRAS", 4.0f, 70.0f);
    g.fillRect (4.0f * u, 71.5f * u, 92.0f * u, 0.25f * u);
}

void MainComponent::paintTile (juce::Graphics& g, const juce::Button& hitArea, juce::Drawable* icon, float inset,
                               const juce::String& caption, juce::Colour fill)
{
    const auto u = unit;
    const auto b = drawnBounds (hitArea);
    g.setColour (fill);
    g.fillRoundedRectangle (b, u);

    if (icon != nullptr)
        icon->drawWithin (g, b.reduced (inset * u), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (ot::palette::scheme().text);
    g.setFont (2.5f * u);
    g.drawText (caption, b.translated (0.0f, 3.5f * u), juce::Justification::centredBottom, true);
}

void MainComponent::paintSelectAll (juce::Graphics& g)
{
    const auto u = unit;
    const auto b = drawnBounds (*selectAllButton);
    const auto down = selectAllButton->isMouseButtonDown();
    const auto& look = ot::palette::scheme();
    g.setFont (3.0f * u);
    g.setColour (down ? look.pressed : look.selectAllIdle);
    g.fillRoundedRectangle (b, u);
    g.setColour (down ? look.pressedText : look.selectAllText);
    g.drawText (ot::controls::view[ot::controls::selectAll].spoken, b, juce::Justification::centred, true);
}

void MainComponent::paintFormatRow (juce::Graphics& g, size_t format)
{
    const auto u = unit;
    const auto& hitArea = *formatButtons[format];
    const auto b = drawnBounds (hitArea);
    const auto bundle = getBundle ((int) format);
    const auto installed = bundle.exists();
    auto version = installed ? bundle.getVersion() : juce::String();

    const auto& look = ot::palette::scheme();
    const auto hovered = hitArea.isMouseOver();

    if (installed)
        g.setColour (hovered ? look.rowInstalledHovered : look.rowInstalled);
    else
        g.setColour (hovered ? look.rowAbsentHovered : look.rowAbsent);

    g.fillRoundedRectangle (b, u);

    if (selectedFlags[format])
    {
        // Across the row's edge, or (apart from the focus ring) within it.
        const auto width = look.selectedOutlineWidth * u;
        g.setColour (look.selectedOutline);
        g.drawRoundedRectangle (look.outlineInside ? b.reduced (0.5f * width) : b, u, width);
    }

    g.setColour (look.rowText);
    const auto t = b.reduced (1.5f * u).translated (10.0f * u, 0.0f);
    g.setFont (3.5f * u);
    g.drawText (format_names[(int) format], t, juce::Justification::topLeft, true);

    g.setFont (3.0f * u);
    if (version.isNotEmpty())
        version = "v" + version + " ";
    g.drawText (installed ? version + "INSTALLED" : juce::String ("NOT INSTALLED"), t, juce::Justification::bottomLeft,
                true);

    if (formatIcons[format] != nullptr)
        formatIcons[format]->drawWithin (g, b.withWidth (10.0f * u).reduced (u), juce::RectanglePlacement::centred,
                                         1.0f);
}

juce::String MainComponent::hintFor (const juce::Component* control) const
{
    if (control == nullptr)
        return {};

    const auto name = control->getName();
    const auto format = format_names.indexOf (name);
    const auto installed = format >= 0 && format < (int) ot::formats::count && isInstalled (format);
    return ot::access::hintFor (name.toStdString(), installed, productVersion.toStdString());
}

juce::String MainComponent::keyboardHint() const
{
    // Only once the keyboard has moved the focus: until then the line is
    // the pointer's alone.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return navigation.isRingShown() && focused != nullptr && isParentOf (focused) ? hintFor (focused) : juce::String();
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    // A failed run's reason stays while the pointer rests where it was, or
    // leaves for no control.
    if (failureHint.isNotEmpty())
    {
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
    if (running)
        return;

    const auto index = ot::controls::indexOf (button->getName().toStdString());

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

    if (formats.empty())
        return finishRun ({});

    // The steps go to a worker, so that the window keeps drawing and
    // answering; the card follows from the message thread.
    running = true;
    runUninstalls = uninstallMode;
    runStartedAt = juce::Time::getMillisecondCounter();
    startTimer (100);
    repaint();
    sendChangeMessage();

    const auto mode = runUninstalls ? ot::install::Mode::uninstall : ot::install::Mode::install;
    const auto finished = [safe = juce::Component::SafePointer<MainComponent> (this)] (ot::run::RunOutcome outcome)
    { ot::platform::post (safe, [outcome = std::move (outcome)] (MainComponent& view) { view.finishRun (outcome); }); };

    if (! work.start (formats, mode, finished))
        finishRun ({ mode, formats, {}, {} });
}

void MainComponent::finishRun (const ot::run::RunOutcome& outcome)
{
    stopTimer();
    running = false;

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
    versionLabel->setText (pointerHint, juce::dontSendNotification);

    if (! succeeded && ! reasons.isEmpty())
        showFailureHint (ot::install::firstReason (reasons));

    repaint();
    reportRunResult (succeeded);
}

void MainComponent::timerCallback()
{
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
    eulaPanel = std::make_unique<panel_eula> (ot_eula);
    addAndMakeVisible (*eulaPanel);
    coverView (*eulaPanel);

    navigation.watch (eulaPanel->getCloseButton(), *eulaPanel);
    navigation.watch (eulaPanel->getEditor());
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
    supportPanel->getControls().front()->grabKeyboardFocus();
}

bool MainComponent::closePanelByKey()
{
    juce::Component* open = nullptr;

    if (eulaPanel != nullptr && eulaPanel->getParentComponent() == this)
        open = eulaPanel.get();
    else if (supportPanel != nullptr && supportPanel->getParentComponent() == this)
        open = supportPanel.get();

    if (open == nullptr)
        return false;

    ot::drawn::leaveParent (*open);

    if (auto* opener = panelOpener.getComponent())
        opener->grabKeyboardFocus();

    return true;
}

//==============================================================================
std::vector<juce::Component*> MainComponent::getFocusableControls() const
{
    if (! focusable)
        return {};

    if (eulaPanel != nullptr && eulaPanel->getParentComponent() == this)
        return { &eulaPanel->getCloseButton(), &eulaPanel->getEditor() };

    if (supportPanel != nullptr && supportPanel->getParentComponent() == this)
    {
        const auto controls = supportPanel->getControls();
        return { controls.begin(), controls.end() };
    }

    std::vector<juce::Component*> controls;

    for (const auto& control : ot::controls::view)
        if (auto* button = findControl (control.name))
            controls.push_back (button);

    return controls;
}

juce::Button* MainComponent::findControl (const juce::String& name) const
{
    for (auto* button : { formatButtons[0].get(), formatButtons[1].get(), formatButtons[2].get(), selectAllButton.get(),
                          installButton.get(), extraButtons[0].get(), extraButtons[1].get(), extraButtons[2].get(),
                          extraButtons[3].get() })
        if (button != nullptr && button->getName() == name)
            return button;

    return nullptr;
}

juce::Component* MainComponent::preferredFocus() const
{
    const auto controls = getFocusableControls();
    const auto panelOpen = controls.empty() || controls.front()->getParentComponent() != this;

    if (! panelOpen && panelOpener != nullptr)
        return panelOpener.getComponent();

    return controls.empty() ? nullptr : controls.front();
}

ot::access::ViewFacts MainComponent::getAccessFacts() const
{
    ot::access::ViewFacts facts;

    for (size_t i = 0; i < ot::formats::count; ++i)
    {
        facts.selected[i] = selectedFlags[i];
        facts.installed[i] = isInstalled ((int) i);
    }

    facts.uninstallMode = uninstallMode;
    facts.productVersion = productVersion.toStdString();
    facts.title = getTitleText().toStdString();
    facts.versionLine = getVersionLineText().toStdString();

    if (eulaPanel != nullptr && eulaPanel->getParentComponent() == this)
        facts.page = ot::access::Page::licence;
    else if (supportPanel != nullptr && supportPanel->getParentComponent() == this)
    {
        facts.page = ot::access::Page::support;
        facts.supportTexts = { panel_support::discordText, panel_support::mailText,
                               supportPanel->getAboutText().toStdString() };
    }

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        facts.focusedKey = eulaPanel != nullptr && focused == &eulaPanel->getEditor()
                               ? std::string (ot::access::licenceKey)
                               : focused->getName().toStdString();

    // The card fades as a snapshot while the panel itself is hidden: it
    // shows for the fade's three seconds.
    facts.cardNumber = runCount;
    facts.cardShown = successPanel != nullptr && juce::Time::getMillisecondCounter() - lastRunAt < 3000;
    facts.cardSucceeded = successPanel != nullptr && successPanel->operationSucceeded;
    facts.cardDetails = cardDetails.toStdString();
    return facts;
}

juce::Component* MainComponent::findAccessibleControl (const std::string& key) const
{
    if (key == ot::access::licenceKey)
        return eulaPanel != nullptr ? &eulaPanel->getEditor() : nullptr;

    if (key.rfind ("CARD", 0) == 0)
        return successPanel.get();

    for (auto* control : getFocusableControls())
        if (control->getName().toStdString() == key)
            return control;

    return nullptr;
}

juce::Rectangle<int> MainComponent::findAccessibleTextArea (const std::string& key) const
{
    const std::string prefix = "SUPPORT_TEXT";

    if (supportPanel == nullptr || supportPanel->getParentComponent() != this || ! supportPanel->isShowing()
        || key.rfind (prefix, 0) != 0)
        return {};

    const auto index = juce::String (key.substr (prefix.size())).getIntValue();
    return supportPanel->localAreaToGlobal (supportPanel->getTextArea (index));
}

bool MainComponent::pressAccessibleControl (const std::string& key)
{
    auto* control = findAccessibleControl (key);
    return control != nullptr && navigation.press (*control);
}

std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    return navigation.createTraverser();
}

//==============================================================================
void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    const std::bitset<4> now ((unsigned long) (modifiers.getRawFlags() & 0xf));
    const auto changed = now ^ lastModifiers;

    for (int bit = 0; bit < 4; ++bit)
        if (changed[(size_t) bit])
            modifierChanged (bit, now[(size_t) bit]);

    lastModifiers = now;
}

void MainComponent::modifierChanged (int modifierBit, bool isDown)
{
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
    if (failureHint.isNotEmpty() && juce::Component::getCurrentlyFocusedComponent() != failureHintFocus.getComponent())
        dropFailureHint();

    // The hint follows the keyboard as it follows the pointer.
    if (const auto hint = keyboardHint(); hint.isNotEmpty())
        return showHint (hint);

    sendChangeMessage();
}
