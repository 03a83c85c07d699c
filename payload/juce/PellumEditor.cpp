/*
 * Builds the plug-in window: a title strip with a row of knobs below it, one for each entry of
 * parameterInfos. The constructor ties each slider to its parameter, paint() draws the strip and
 * resized() places the knobs.
 */
#include "PellumEditor.h"

namespace pellum
{
    namespace
    {
        const juce::Colour background { 0xff1b1f24 };
        const juce::Colour accent { 0xff0094d8 };
    } // namespace

    PellumEditor::PellumEditor (PellumProcessor& processor)
        : AudioProcessorEditor (processor)
    {
        for (int i = 0; i < numParams; ++i)
        {
            auto& knob = knobs[i];
            knob.slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
            knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
            knob.label.setText (parameterInfos[i].name, juce::dontSendNotification);
            knob.label.setJustificationType (juce::Justification::centred);
            // Keeps slider and parameter in step both ways, and takes the slider's range from the
            // parameter. The id must exist in the processor's tree.
            knob.attachment =
                std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters,
                                                                                        parameterInfos[i].id,
                                                                                        knob.slider);
            addAndMakeVisible (knob.slider);
            addAndMakeVisible (knob.label);
        }

        // Comes last because it triggers resized(), which lays out the knobs.
        setSize (420, 200);
    }

    void PellumEditor::paint (juce::Graphics& g)
    {
        g.fillAll (background);
        g.setColour (juce::Colours::white);
        g.setFont (20.0f);
        // The 40 pixels match the strip resized() keeps free.
        g.drawText (JucePlugin_Name, getLocalBounds().removeFromTop (40).reduced (12, 0),
                    juce::Justification::centredLeft);
        g.setColour (juce::Colours::grey);
        g.setFont (13.0f);
        g.drawText (JucePlugin_Manufacturer " " JucePlugin_VersionString,
                    getLocalBounds().removeFromTop (40).reduced (12, 0), juce::Justification::centredRight);
    }

    void PellumEditor::resized()
    {
        auto area = getLocalBounds().withTrimmedTop (40).reduced (8);
        // Integer division: 420 - 16 = 404 gives columns of 134, with 2 pixels left over at the
        // right.
        const auto width = area.getWidth() / numParams;

        for (auto& knob : knobs)
        {
            auto column = area.removeFromLeft (width);
            knob.label.setBounds (column.removeFromTop (20));
            knob.slider.setBounds (column);
        }
    }
} // namespace pellum
