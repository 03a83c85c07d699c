/*
 * Runs the shared drive on the host's audio, controlled by a parameter tree. The constructor
 * builds the tree from parameterInfos and keeps a pointer to each parameter's atomic value;
 * prepareToPlay and processBlock load those atomics and pass them to the drive, so the audio path
 * does no lookup by string ID. Saving and restoring go through the same tree, as XML packed into
 * the host's binary block.
 */
#include "PellumProcessor.h"
#include "PellumEditor.h"

namespace pellum
{
    PellumProcessor::PellumProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , parameters (*this, nullptr, "PELLUM", createLayout())
    {
        // The slots follow the order of parameterInfos, so driveParam, toneParam and outputParam
        // must index that table in the same order.
        for (int i = 0; i < numParams; ++i)
            values[i] = parameters.getRawParameterValue (parameterInfos[i].id);
    }

    juce::AudioProcessorValueTreeState::ParameterLayout PellumProcessor::createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& param : parameterInfos)
        {
            // For a parameter in Hz the geometric mean of the ends lands at mid-travel: a range of
            // 100 to 10000 would have 1000 there. This needs a minimum above zero.
            juce::NormalisableRange<float> range (param.minValue, param.maxValue);

            // The tone knob is heard in octaves, not in hertz.
            if (juce::String (param.unit) == "Hz")
                range.setSkewForCentre (std::sqrt (param.minValue * param.maxValue));

            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { param.id, 1 }, param.name,
                                                                     range, param.defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withLabel (
                                                                         param.unit)));
        }

        return layout;
    }

    bool PellumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        const auto& out = layouts.getMainOutputChannelSet();
        // Input and output must have the same width because processBlock works in place on one set
        // of channels.
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
               && layouts.getMainInputChannelSet() == out;
    }

    void PellumProcessor::prepareToPlay (double sampleRate, int)
    {
        drive.setParameters (values[driveParam]->load(), values[toneParam]->load(), values[outputParam]->load());
        drive.prepare (sampleRate);
    }

    void PellumProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        juce::ScopedNoDenormals noDenormals;

        // Output channels without a matching input may arrive holding leftovers, so they are
        // silenced before the drive reads the buffer.
        for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

        // Loaded once per block, so a knob moved during a block is heard from the next one.
        drive.setParameters (values[driveParam]->load(), values[toneParam]->load(), values[outputParam]->load());
        drive.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    }

    juce::AudioProcessorEditor* PellumProcessor::createEditor()
    {
        return new PellumEditor (*this);
    }

    void PellumProcessor::getStateInformation (juce::MemoryBlock& destData)
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void PellumProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        // Data that does not parse, or whose root tag is not this tree's type, leaves the current
        // parameters as they are.
        if (auto xml = getXmlFromBinary (data, sizeInBytes))
            if (xml->hasTagName (parameters.state.getType()))
                parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }
} // namespace pellum

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new pellum::PellumProcessor();
}
