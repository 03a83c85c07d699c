/*
 * Declares the processor that a host talks to: a Drive, the parameter tree that controls it and a
 * table of pointers to the tree's live values. The host calls prepareToPlay before it sends blocks
 * to processBlock, and both read the values through that table. There is one fixed program, so
 * settings travel through the two state methods instead.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "../dsp/PellumDsp.h"

namespace pellum
{
    // The VST3 and LV2 face of Pellum: the shared DSP behind JUCE's
    // parameter tree, so hosts can automate, save and restore it.
    class PellumProcessor final : public juce::AudioProcessor
    {
    public:
        PellumProcessor();

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
        void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override { return true; }

        const juce::String getName() const override { return JucePlugin_Name; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }

        // One program is reported rather than none, since some hosts cope badly with zero.
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return "Default"; }
        void changeProgramName (int, const juce::String&) override {}

        void getStateInformation (juce::MemoryBlock& destData) override;
        void setStateInformation (const void* data, int sizeInBytes) override;

        juce::AudioProcessorValueTreeState parameters;

    private:
        // Static because it runs in the constructor's initialiser list, while parameters is still
        // being built.
        static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

        Drive drive;
        // Points into parameters that the tree owns, so these are valid for as long as the tree
        // is.
        std::atomic<float>* values[numParams] {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellumProcessor)
    };
} // namespace pellum
