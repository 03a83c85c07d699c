#pragma once

#include "MainComponent.h"
#include "core/viewmodel/AccessibleView.h"

// The installer view as the accessibility bridge reads it. Besides the
// answers, it hears for the bridge the view's changes and the licence's
// typing and clicks, and keeps the licence's layout and the caret last told.
class ScreenReaderView final : public ot::access::AccessibleView,
                               private juce::ChangeListener,
                               private juce::TextEditor::Listener,
                               private juce::MouseListener
{
public:
    explicit ScreenReaderView (MainComponent& view);
    ~ScreenReaderView() override;

    void setListener (ot::access::AccessibleView::Listener*) override;

    std::string getWindowName() const override;
    bool isWindowActive() const override;
    bool isWindowShowing() const override;
    ot::access::ScreenArea getWindowArea() const override;
    void focusWindow() override;

    std::vector<ot::access::Node> describe() const override;
    std::optional<ot::access::ScreenArea> findArea (const std::string& key) const override;
    bool focus (const std::string& key) override;
    bool press (const std::string& key) override;

    bool hasLicence() const override;
    const ot::access::LicenceLayout& getLicenceLayout() override;
    int getLicenceLength() const override;
    bool isLicenceEditable() const override;
    bool isLicenceShowing() const override;
    int getLicenceCaret() const override;
    void setLicenceCaret (int offset) override;
    std::optional<int> takeLicenceCaretMove() override;
    ot::access::ScreenArea getLicenceCharacterArea (int offset) override;
    ot::access::ScreenArea getLicenceRangeArea (int start, int end) override;
    int findLicenceOffsetAt (int screenX, int screenY) override;

private:
    juce::TextEditor* findLicence() const;
    const ot::access::LicenceLayout& layOut (juce::TextEditor&);
    // Hears the licence's editor that the view has now, and no other.
    void watchLicence();
    void stopWatchingLicence();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void mouseUp (const juce::MouseEvent&) override;

    MainComponent& view;
    ot::access::AccessibleView::Listener* listener = nullptr;
    juce::Component::SafePointer<juce::TextEditor> watched;

    // The layout last made: of which editor, from which text at which
    // width; and the caret last told of that editor.
    juce::Component::SafePointer<juce::TextEditor> laidOut;
    juce::String laidOutSource;
    int laidOutWidth = -1;
    ot::access::LicenceLayout layout;
    int toldCaret = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenReaderView)
};
