// A minimal VST3 host on JUCE's own hosting code: scans one bundle, creates
// its single plug-in, runs one block of a sine through it and prints one line
// a test can check:
//
//   VST3|<name>|<manufacturer>|<version>|audio <ins>:<outs>|params <names>|peak <output peak>|editor <w>x<h>
//
// Exits non-zero when any step fails or the output is silent or not finite.
// Usage: vst3_host <path/to/Name.vst3>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "vst3_host: %s\n", message.toRawUTF8());
        return 1;
    }

    int run (const juce::String& bundle)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);

        if (found.size() != 1)
            return fail ("expected one plug-in in " + bundle + ", found " + juce::String (found.size()));

        const auto& description = *found.getFirst();
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            return fail ("cannot create " + description.name + ": " + error);

        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, blockSize);

        const auto ins = instance->getTotalNumInputChannels();
        const auto outs = instance->getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (juce::jmax (ins, outs, 1), blockSize);
        buffer.clear();

        for (int ch = 0; ch < ins; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (
                    ch, i,
                    0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) sampleRate));

        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);

        auto peak = 0.0f;
        auto finite = true;

        for (int ch = 0; ch < outs; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                finite = finite && std::isfinite (s);
                peak = juce::jmax (peak, std::abs (s));
            }
        }

        juce::StringArray parameters;

        for (auto* parameter : instance->getParameters())
            parameters.add (parameter->getName (64));

        // The plug-in's own editor, as a host would open it.
        juce::String editorSize = "none";

        if (std::unique_ptr<juce::AudioProcessorEditor> editor { instance->createEditorIfNeeded() })
            editorSize = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight());

        std::printf ("VST3|%s|%s|%s|audio %d:%d|params %s|peak %.4f|editor %s\n", description.name.toRawUTF8(),
                     description.manufacturerName.toRawUTF8(), description.version.toRawUTF8(), ins, outs,
                     parameters.joinIntoString (",").toRawUTF8(), (double) peak, editorSize.toRawUTF8());

        instance->releaseResources();

        if (outs == 0 || ! finite || peak <= 0.0f)
            return fail ("the plug-in produced no usable audio");

        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: vst3_host <path/to/Name.vst3>");

    // The plug-in's editor code and JUCE's hosting expect a message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName());
}
