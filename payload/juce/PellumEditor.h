#pragma once

#include "PellumProcessor.h"

namespace pellum
{
    // Three knobs under the product's name; the parameter tree keeps them
    // and the host's automation in step.
    class PellumEditor final : public juce::AudioProcessorEditor
    {
    public:
        explicit PellumEditor (PellumProcessor& processor);

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        struct Knob
        {
            juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
            juce::Label label;
            std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        };

        Knob knobs[numParams];

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellumEditor)
    };
} // namespace pellum
