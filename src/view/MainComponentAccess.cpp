/*
 * Works out, from the view's present state, which controls take the focus, what the hint line says
 * and what a screen reader is told. A panel counts as open only while its parent is this
 * component, so a panel object may exist without being the current page. The focus list is the
 * base for the rest: the preferred focus is chosen from it, most keys are looked up in it, and a
 * press goes through that lookup to the keyboard navigation.
 */
#include "MainComponent.h"

#include "core/viewmodel/Controls.h"

// MainComponent's facts for the keyboard and the screen reader: the hint
// line's text, the controls that take the focus, and what a reader is told
// and may press.

juce::String MainComponent::hintFor (const juce::Component* control) const
{
    if (control == nullptr)
        return {};

    const auto name = control->getName();
    const auto format = format_names.indexOf (name);
    // The range is tested before isInstalled is called: indexOf gives -1 for a control that is no
    // format, and the name table may be longer than the formats here. Both cases count as not
    // installed.
    const auto installed = format >= 0 && format < (int) ot::formats::count && isInstalled (format);
    return ot::access::hintFor (name.toStdString(), installed, productVersion.toStdString());
}

juce::String MainComponent::keyboardHint() const
{
    // Only once the keyboard has moved the focus: until then the line is
    // the pointer's alone.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // isParentOf looks through every level, so a control inside an open panel counts, while focus
    // in another window gives an empty text.
    return navigation.isRingShown() && focused != nullptr && isParentOf (focused) ? hintFor (focused) : juce::String();
}

//==============================================================================
std::vector<juce::Component*> MainComponent::getFocusableControls() const
{
    if (! focusable)
        return {};

    // An open panel replaces the view's list as a whole, so the controls it covers can't be
    // reached. The order matters: preferredFocus takes the first entry.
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
    // An empty list counts as an open panel too, so the opener is not handed the focus while
    // nothing may take it.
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

    // The licence text goes by a fixed key instead of its component name; findAccessibleControl
    // turns the same key back into the editor.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        facts.focusedKey = eulaPanel != nullptr && focused == &eulaPanel->getEditor()
                               ? std::string (ot::access::licenceKey)
                               : focused->getName().toStdString();

    // The card fades as a snapshot while the panel itself is hidden: it
    // shows for the fade's three seconds.
    facts.cardNumber = runCount;
    // The unsigned subtraction stays right when the counter wraps: a run at 4294967000 seen at
    // 1000 gives 1296 ms, still under 3000.
    facts.cardShown = successPanel != nullptr && juce::Time::getMillisecondCounter() - lastRunAt < 3000;
    facts.cardSucceeded = successPanel != nullptr && successPanel->operationSucceeded;
    facts.cardDetails = cardDetails.toStdString();
    return facts;
}

juce::Component* MainComponent::findAccessibleControl (const std::string& key) const
{
    if (key == ot::access::licenceKey)
        return eulaPanel != nullptr ? &eulaPanel->getEditor() : nullptr;

    // Searching backwards from position 0 tests the start of the key alone, so "CARD" and "CARD7"
    // both match.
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

    // The digits after the prefix are the index: "SUPPORT_TEXT2" gives 2. The area is then moved
    // from the panel's coordinates to the screen's.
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
