// A bare VST3 host: no framework, only dlopen and the format's interface
// headers. It loads a .vst3 bundle's Linux binary, creates its first audio
// processor class through GetPluginFactory, runs one block of silence and then
// one of a sine through it, and prints one line a test can check (the peak is
// the sine block's):
//
//   VST3|<class name>|<vendor>|audio <in channels>:<out channels>|peak <output peak>
//
// Exits non-zero when any step fails or the output is silent or not finite.
// Usage: vst3_bare_host <path/to/Plugin.vst3>

#define INIT_CLASS_IID
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    // Used for the announced maximum, the processed count and the length of every channel buffer,
    // so the three cannot drift apart.
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    int fail (const std::string& message)
    {
        std::fprintf (stderr, "vst3_bare_host: %s\n", message.c_str());
        return 1;
    }

    // The host context handed to the plug-in: a name, nothing else.
    class HostApplication final : public Vst::IHostApplication
    {
    public:
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char* text = "bare host";
            // The end is tested after the write, so the terminating zero is copied as well. The
            // text takes 10 of the 128 places, and its plain ASCII characters can be widened one
            // by one.
            for (int i = 0;; ++i)
            {
                name[i] = (Vst::TChar) text[i];
                if (text[i] == 0)
                    break;
            }
            return kResultOk;
        }

        // Clears the result too, so a caller that looks only at the pointer sees that nothing was
        // created.
        tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
        {
            *object = nullptr;
            return kNotImplemented;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            // Both ids lead to the same object, because IHostApplication derives from FUnknown. No
            // reference is added, as this class does not count them.
            if (FUnknownPrivate::iidEqual (iid, FUnknown::iid)
                || FUnknownPrivate::iidEqual (iid, IHostApplication::iid))
            {
                *object = this;
                return kResultOk;
            }
            *object = nullptr;
            return kNoInterface;
        }

        // The object lives on main's stack and must not delete itself, so both calls report a
        // fixed count. It stays alive past the component's terminate and release.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    // Channels of each audio bus on one side, all buses switched on.
    std::vector<int32> activateBuses (Vst::IComponent* component, Vst::BusDirection direction)
    {
        // One entry per bus, in bus order. makeBuses and wire in main rely on that order to match
        // buffers with buses.
        std::vector<int32> channels;
        const int32 count = component->getBusCount (Vst::kAudio, direction);

        for (int32 i = 0; i < count; ++i)
        {
            // Starts zeroed, so a bus that the plug-in does not describe counts as having no
            // channels.
            Vst::BusInfo info {};
            component->getBusInfo (Vst::kAudio, direction, i, info);
            component->activateBus (Vst::kAudio, direction, i, true);
            channels.push_back (info.channelCount);
        }

        return channels;
    }

    // A stereo bus with a mono side chain, {2, 1}, gives 3.
    int total (const std::vector<int32>& channels)
    {
        int sum = 0;
        for (auto c : channels)
            sum += c;
        return sum;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: vst3_bare_host <path/to/Plugin.vst3>");

    std::string bundle = argv[1];
    // Without this, a path ending in a slash would give an empty stem below. The size test keeps a
    // lone "/" from becoming an empty string.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    const auto slash = bundle.find_last_of ('/');
    // For /x/Synth.vst3 the stem is Synth and the binary is
    // /x/Synth.vst3/Contents/x86_64-linux/Synth.so. A path without a slash is used from its start,
    // and a name without the suffix is kept whole.
    std::string stem = bundle.substr (slash == std::string::npos ? 0 : slash + 1);
    stem = stem.substr (0, stem.rfind (".vst3"));
    const std::string binary = bundle + "/Contents/x86_64-linux/" + stem + ".so";

    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail (std::string ("dlopen failed: ") + dlerror());

    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*) ();

    auto moduleEntry = (EntryFunction) dlsym (library, "ModuleEntry");
    auto moduleExit = (ExitFunction) dlsym (library, "ModuleExit");
    auto getFactory = (FactoryFunction) dlsym (library, "GetPluginFactory");

    // All three are required before any is called, so a module is not entered unless it can also
    // be left.
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        return fail ("the binary lacks ModuleEntry, ModuleExit or GetPluginFactory");

    // Receives the library handle and has to succeed before the factory is requested; ModuleExit
    // is its counterpart at the end.
    if (! moduleEntry (library))
        return fail ("ModuleEntry failed");

    IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return fail ("GetPluginFactory returned nothing");

    PFactoryInfo factoryInfo {};
    factory->getFactoryInfo (&factoryInfo);

    PClassInfo classInfo {};
    bool found = false;
    // Testing found in the loop condition stops at the first match and leaves classInfo describing
    // it. Classes of other categories, such as edit controllers, are passed over.
    for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
        found = factory->getClassInfo (i, &classInfo) == kResultOk
                && std::strcmp (classInfo.category, kVstAudioEffectClass) == 0;

    if (! found)
        return fail ("the factory has no audio processor class");

    Vst::IComponent* component = nullptr;
    if (factory->createInstance (classInfo.cid, Vst::IComponent::iid, (void**) &component) != kResultOk
        || component == nullptr)
        return fail ("createInstance of the component failed");

    // Must outlive the component, which is given its address in initialize.
    HostApplication host;
    if (component->initialize (&host) != kResultOk)
        return fail ("IComponent::initialize failed");

    Vst::IAudioProcessor* processor = nullptr;
    // A second interface of the component, with its own reference, which is why processor is
    // released separately at the end.
    if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk || processor == nullptr)
        return fail ("the component is no IAudioProcessor");

    // The buffers built below hold floats, so a plug-in limited to 64-bit samples cannot be run.
    if (processor->canProcessSampleSize (Vst::kSample32) != kResultOk)
        return fail ("no 32-bit processing");

    // The setup and the bus activation both come before setActive, the point at which a plug-in
    // prepares for the announced rate and block size.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk)
        return fail ("setupProcessing failed");

    const auto inChannels = activateBuses (component, Vst::kInput);
    const auto outChannels = activateBuses (component, Vst::kOutput);
    // Having no inputs is fine, as for an instrument, but without an output there is nothing to
    // measure.
    if (total (outChannels) == 0)
        return fail ("no audio output");

    if (component->setActive (true) != kResultOk)
        return fail ("setActive(true) failed");

    const tresult processing = processor->setProcessing (true);
    // kNotImplemented is accepted because a plug-in with nothing to do at this point may answer
    // that way.
    if (processing != kResultOk && processing != kNotImplemented)
        return fail ("setProcessing(true) failed");

    // One buffer per channel, inputs first; all silent to begin with.
    std::vector<std::vector<float>> samples;
    // One inner list per bus, holding the channel pointers that its channelBuffers32 refers to.
    std::vector<std::vector<float*>> pointers;
    // Appends one pointer list per bus and one zeroed buffer per channel, and returns bus records
    // that wire fills in later.
    auto makeBuses = [&] (const std::vector<int32>& channels)
    {
        std::vector<Vst::AudioBusBuffers> buses (channels.size());
        for (size_t b = 0; b < channels.size(); ++b)
        {
            pointers.emplace_back();
            for (int32 c = 0; c < channels[b]; ++c)
                samples.emplace_back (blockSize, 0.0f);
        }
        return buses;
    };
    samples.reserve ((size_t) (total (inChannels) + total (outChannels)));
    // Inputs must come first, because the sine loop treats the first total (inChannels) buffers as
    // inputs. With stereo in and out, buffers 0 and 1 are inputs, 2 and 3 outputs.
    auto inputs = makeBuses (inChannels);
    auto outputs = makeBuses (outChannels);

    // Hand out the pointers once every buffer exists.
    size_t next = 0, pointerSet = 0;
    // next and pointerSet keep running from one call to the next, so the calls must follow the
    // same order as makeBuses: inputs, then outputs.
    auto wire = [&] (std::vector<Vst::AudioBusBuffers>& buses, const std::vector<int32>& channels)
    {
        for (size_t b = 0; b < buses.size(); ++b, ++pointerSet)
        {
            for (int32 c = 0; c < channels[b]; ++c)
                pointers[pointerSet].push_back (samples[next++].data());
            buses[b].numChannels = channels[b];
            buses[b].silenceFlags = 0;
            // Taken only after all of this bus's pointers are added, because push_back may move
            // the list.
            buses[b].channelBuffers32 = pointers[pointerSet].data();
        }
    };
    wire (inputs, inChannels);
    wire (outputs, outChannels);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = (int32) inputs.size();
    data.numOutputs = (int32) outputs.size();
    // outputs needs no such test: main has already refused a plug-in without output channels.
    data.inputs = inputs.empty() ? nullptr : inputs.data();
    data.outputs = outputs.data();

    // One block of silence, as hosts send before any sound, then one of a
    // sine, whose output shows that the plug-in processed it.
    tresult processed = kResultOk;
    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 2; ++block)
    {
        // Block 0 uses the zeros the buffers were created with. For block 1 the sine goes into
        // every channel of every input bus, side chains included.
        if (block == 1)
            for (size_t c = 0; c < (size_t) total (inChannels); ++c)
                for (int i = 0; i < blockSize; ++i)
                    samples[c][(size_t) i] =
                        0.25f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / (float) sampleRate);

        // Remembered instead of returned, so that the plug-in is shut down properly before main
        // reports the failure.
        if (processor->process (data) != kResultOk)
            processed = kResultFalse;

        for (size_t b = 0; b < outputs.size(); ++b)
            for (int32 c = 0; c < outputs[b].numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = outputs[b].channelBuffers32[c][i];
                    // Looks at both blocks, while the peak comes from the sine block only, so
                    // sound made during silence cannot pass for processed output.
                    finite = finite && std::isfinite (s);
                    if (block == 1)
                        peak = std::max (peak, std::fabs (s));
                }
    }

    // Undoes the start-up in reverse: processing stops before the component is made inactive.
    processor->setProcessing (false);
    component->setActive (false);

    std::printf ("VST3|%s|%s|audio %d:%d|peak %.4f\n", classInfo.name, factoryInfo.vendor, total (inChannels),
                 total (outChannels), (double) peak);

    // Both interface references, terminate and the factory's release run code in the library, so
    // they precede ModuleExit and dlclose.
    processor->release();
    component->terminate();
    component->release();
    factory->release();
    moduleExit();
    dlclose (library);

    if (processed != kResultOk)
        return fail ("process failed");

    // A peak of exactly zero means that every finite sample of the sine block was silent, which
    // counts as failure.
    if (! finite || peak <= 0.0f)
        return fail ("the plug-in produced no usable audio");

    return 0;
}
