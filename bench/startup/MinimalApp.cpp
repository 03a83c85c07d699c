// The smallest window app on the same JUCE build: the yardstick for the
// installer's start-up. It shows one 600 by 600 component filled with the
// installer's top-bar blue, under a native title bar; with --text it also
// draws "Hello World!" in the default font, as the framework's own minimal
// GUI example does (the first font use scans the system's fonts).
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
    class Content final : public juce::Component
    {
    public:
        explicit Content (bool withText)
            : text (withText)
        {
            setSize (600, 600);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff0094d8));
            if (text)
            {
                g.setFont (16.0f);
                g.setColour (juce::Colours::white);
                g.drawText ("Hello World!", getLocalBounds(), juce::Justification::centred, true);
            }
        }

    private:
        bool text;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    class Window final : public juce::DocumentWindow
    {
    public:
        explicit Window (bool withText)
            : DocumentWindow ("ot_minimal", juce::Colours::black, allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new Content (withText), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::quit(); }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    class MinimalApp final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "ot_minimal"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void initialise (const juce::String& commandLine) override
        {
            window = std::make_unique<Window> (commandLine.contains ("--text"));
        }
        void shutdown() override { window = nullptr; }

    private:
        std::unique_ptr<Window> window;
    };
} // namespace

START_JUCE_APPLICATION (MinimalApp)
