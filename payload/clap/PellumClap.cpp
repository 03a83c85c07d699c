// Pellum as a CLAP plug-in: one stereo effect with the shared DSP, exposing
// audio ports, parameters and state. The whole module is this file.

#include "clap_abi.h"

#include "../dsp/PellumDsp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef PELLUM_VERSION
#error "PELLUM_VERSION must come from the build"
#endif

namespace pellum
{
    namespace
    {
        // The list carries no count, so the closing nullptr is what stops a reader; new entries go
        // before it.
        const char* const features[] { "audio-effect", "distortion", "stereo", nullptr };

        // One constant serves both the factory's listing and the desc of each instance. The values
        // are positional and follow the field order of clap_plugin_descriptor_t, so the two must
        // change together. create_plugin compares against the id given here.
        const clap_plugin_descriptor_t descriptor { CLAP_VERSION_INIT,
                                                    "com.orvanetessik.pellum",
                                                    "Pellum",
                                                    "Orvane Tessik",
                                                    "https://orvanetessik.com",
                                                    "",
                                                    "",
                                                    PELLUM_VERSION,
                                                    "Stereo drive with a tone control",
                                                    features };

        // Parameter ids are the indexes of parameterInfos: hosts store them,
        // so the table only ever grows at its end.
        class ClapPellum final
        {
        public:
            // Sets the stored values and fills the C function table. The lambdas capture nothing,
            // which is what lets them convert to plain function pointers; those that need the
            // object get it back through self().
            ClapPellum()
            {
                // Before C++20 a default-constructed atomic holds no usable value, so each one is
                // stored before anything can load it.
                for (int i = 0; i < numParams; ++i)
                    values[i].store (parameterInfos[i].defaultValue);

                plugin.desc = &descriptor;
                // self() depends on this pointer, so the object must stay at one address for as
                // long as the host holds the table.
                plugin.plugin_data = this;
                plugin.init = [] (const clap_plugin_t*) { return true; };
                // Frees the whole object, including the table p points into, so p is dead once
                // this returns.
                plugin.destroy = [] (const clap_plugin_t* p) { delete self (p); };
                plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t, uint32_t)
                {
                    // The order matters: prepare() recomputes the targets from the last pushed
                    // settings at the new sample rate and jumps to them. Pushed afterwards, the
                    // stored values would instead glide in over the first block.
                    self (p)->pushParameters();
                    self (p)->drive.prepare (sampleRate);
                    return true;
                };
                // Nothing to release: the DSP keeps its state in fixed-size members and allocates
                // no buffers.
                plugin.deactivate = [] (const clap_plugin_t*) {};
                plugin.start_processing = [] (const clap_plugin_t*) { return true; };
                plugin.stop_processing = [] (const clap_plugin_t*) {};
                // Clears the filter memory and leaves the parameter values and their smoothing as
                // they are.
                plugin.reset = [] (const clap_plugin_t* p) { self (p)->drive.reset(); };
                plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
                { return self (p)->process (*process); };
                // The extension tables are the same for every instance, so the plug-in pointer is
                // not needed here.
                plugin.get_extension = [] (const clap_plugin_t*, const char* id) { return extension (id); };
                plugin.on_main_thread = [] (const clap_plugin_t*) {};
            }

            // A copy's plugin_data would still point at the object it was copied from.
            ClapPellum (const ClapPellum&) = delete;
            ClapPellum& operator= (const ClapPellum&) = delete;

            // Public because the factory hands its address to the host. The braces null every
            // pointer until the constructor fills them.
            clap_plugin_t plugin {};

        private:
            static ClapPellum* self (const clap_plugin_t* p) { return static_cast<ClapPellum*> (p->plugin_data); }

            // clap_id is unsigned, so one comparison covers both ends: with three parameters 0 to
            // 2 pass, and CLAP_INVALID_ID fails.
            static bool validId (clap_id id) { return id < (clap_id) numParams; }

            // Hands the stored values to the DSP as new targets. Each load is atomic by itself,
            // but the three are not read as one set.
            void pushParameters()
            {
                drive.setParameters ((float) values[driveParam].load(), (float) values[toneParam].load(),
                                     (float) values[outputParam].load());
            }

            // Shared by process() and the params flush callback. It just stores values, so after a
            // flush the DSP hears of them at the next process() or activate().
            void applyEvents (const clap_input_events_t* events)
            {
                if (events == nullptr)
                    return;

                for (uint32_t i = 0, n = events->size (events); i < n; ++i)
                {
                    const auto* header = events->get (events, i);

                    // Type numbers have a meaning only within their space, so both are checked
                    // before the cast below.
                    if (header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE)
                        continue;

                    // The header is the first member of the event struct, so both have the same
                    // address.
                    const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);

                    // An unknown id is dropped rather than used as an index. A drive event of 40
                    // is stored as 36, the top of its range.
                    if (validId (event->param_id))
                        values[event->param_id].store (clampToRange (parameterInfos[event->param_id], event->value));
                }
            }

            // Parameter changes apply from the start of the block: the DSP
            // smooths them anyway.
            clap_process_status process (const clap_process_t& process)
            {
                // Done before the check for outputs, so a block without any still takes in its
                // parameter changes.
                applyEvents (process.in_events);
                pushParameters();

                if (process.audio_outputs_count == 0)
                    return CLAP_PROCESS_CONTINUE;

                const auto& out = process.audio_outputs[0];
                // Stays null when the host connects no input; the outputs are then filled with
                // silence before the DSP runs.
                const auto* in = process.audio_inputs_count > 0 ? &process.audio_inputs[0] : nullptr;
                const auto frames = process.frames_count;
                float* channels[maxChannels] {};
                int used = 0;

                for (uint32_t ch = 0; ch < out.channel_count; ++ch)
                {
                    auto* dest = out.data32[ch];

                    if (in != nullptr && ch < in->channel_count)
                    {
                        // The host may pass one buffer as input and output, as the port info
                        // allows; the samples are then already in place.
                        if (dest != in->data32[ch])
                            std::memcpy (dest, in->data32[ch], frames * sizeof (float));
                    }
                    else
                    {
                        std::memset (dest, 0, frames * sizeof (float));
                    }

                    // Channels past the second are copied or cleared above but not collected,
                    // which keeps the index inside the array.
                    if (used < maxChannels)
                        channels[used++] = dest;
                }

                // Works in place on the copied input. A mono buffer gives used = 1, and the second
                // pointer stays unread.
                drive.process (channels, used, (int) frames);
                return CLAP_PROCESS_CONTINUE;
            }

            // The tables are function-level statics, so the pointers returned stay valid after the
            // call and do not depend on any instance.
            static const void* extension (const char* id)
            {
                static const clap_plugin_audio_ports_t audioPorts {
                    [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
                    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
                    {
                        // One port in each direction, matching the count of 1 above.
                        if (index != 0)
                            return false;

                        std::memset (info, 0, sizeof (*info));
                        info->id = 0;
                        std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
                        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
                        // Must agree with the stereo port type on the next line.
                        info->channel_count = 2;
                        info->port_type = CLAP_PORT_STEREO;
                        // Names port 0 of the other direction as the partner for sharing buffers;
                        // process() handles that case by comparing pointers.
                        info->in_place_pair = 0;
                        return true;
                    }
                };

                static const clap_plugin_params_t params {
                    [] (const clap_plugin_t*) -> uint32_t { return numParams; },
                    [] (const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
                    {
                        // Also serves as the bounds check on the index, since index and id are the
                        // same number here.
                        if (! validId (index))
                            return false;

                        const auto& param = parameterInfos[index];
                        // Leaves cookie null and module empty; events are matched by param_id
                        // alone.
                        std::memset (info, 0, sizeof (*info));
                        info->id = index;
                        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
                        std::snprintf (info->name, sizeof (info->name), "%s", param.name);
                        info->min_value = param.minValue;
                        info->max_value = param.maxValue;
                        info->default_value = param.defaultValue;
                        return true;
                    },
                    [] (const clap_plugin_t* p, clap_id id, double* value)
                    {
                        if (! validId (id))
                            return false;

                        *value = self (p)->values[id].load();
                        return true;
                    },
                    [] (const clap_plugin_t*, clap_id id, double value, char* text, uint32_t capacity)
                    {
                        // With no capacity there is no room even for the terminator. Longer text
                        // than fits is cut and still terminated.
                        if (! validId (id) || capacity == 0)
                            return false;

                        const auto& param = parameterInfos[id];
                        // Hertz are shown whole and decibels with one decimal: 6000 gives "6000
                        // Hz" and -6 gives "-6.0 dB".
                        std::snprintf (text, capacity, std::strcmp (param.unit, "Hz") == 0 ? "%.0f %s" : "%.1f %s",
                                       value, param.unit);
                        return true;
                    },
                    [] (const clap_plugin_t*, clap_id id, const char* text, double* value)
                    {
                        char* end = nullptr;
                        // strtod stops at the first character that is not part of the number, so
                        // "6000 Hz" reads as 6000. If end has not moved there was no number at
                        // all.
                        const auto parsed = std::strtod (text, &end);

                        if (! validId (id) || end == text)
                            return false;

                        *value = clampToRange (parameterInfos[id], parsed);
                        return true;
                    },
                    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*)
                    { self (p)->applyEvents (in); }
                };

                static const clap_plugin_state_t state { [] (const clap_plugin_t* p, const clap_ostream_t* stream)
                                                         { return self (p)->save (*stream); },
                                                         [] (const clap_plugin_t* p, const clap_istream_t* stream)
                                                         { return self (p)->load (*stream); } };

                if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
                    return &audioPorts;

                if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                    return &params;

                if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                    return &state;

                // Null tells the host that the extension is not supported.
                return nullptr;
            }

            // State is text, one "id value" line per parameter, so that it
            // survives new parameters and reads back in any order.
            bool save (const clap_ostream_t& stream)
            {
                std::string text;
                char line[128];

                for (int i = 0; i < numParams; ++i)
                {
                    // Nine significant digits tell any two floats apart, and float is what the DSP
                    // takes. The defaults give the lines "drive 12", "tone 6000" and "output -6".
                    std::snprintf (line, sizeof (line), "%s %.9g\n", parameterInfos[i].id, values[i].load());
                    text += line;
                }

                // A stream may take fewer bytes than offered, so the rest is offered again; zero
                // or a negative count ends the save as failed.
                for (size_t done = 0; done < text.size();)
                {
                    const auto n = stream.write (&stream, text.data() + done, text.size() - done);

                    if (n <= 0)
                        return false;

                    done += (size_t) n;
                }

                return true;
            }

            // Reads the whole stream before parsing, so a failed read leaves the values untouched.
            // The DSP picks up the loaded ones at the next process() or activate().
            bool load (const clap_istream_t& stream)
            {
                std::string text;
                char buffer[256];

                for (;;)
                {
                    const auto n = stream.read (&stream, buffer, sizeof (buffer));

                    // The size test comes before the end test, so a text longer than 65536 bytes
                    // is refused even if the stream ends right there.
                    if (n < 0 || text.size() > 65536)
                        return false;

                    if (n == 0)
                        break;

                    // The buffer is not null-terminated, so the count has to go along.
                    text.append (buffer, (size_t) n);
                }

                char name[64];
                double value = 0.0;

                for (const char* line = text.c_str(); *line != '\0';)
                {
                    // The width 63 leaves room for the terminator in name. Unknown ids are
                    // ignored, a parameter not mentioned keeps its present value, and a repeated
                    // id ends with its last value.
                    if (std::sscanf (line, "%63s %lf", name, &value) == 2)
                        for (int i = 0; i < numParams; ++i)
                            if (std::strcmp (name, parameterInfos[i].id) == 0)
                                values[i].store (clampToRange (parameterInfos[i], value));

                    const auto* next = std::strchr (line, '\n');
                    // Without a final newline, this moves to the terminator and the loop ends.
                    line = next != nullptr ? next + 1 : line + std::strlen (line);
                }

                return true;
            }

            // Plain values, indexed by parameter id. Atomic because the host's main thread and its
            // audio thread both reach them.
            std::atomic<double> values[numParams];
            Drive drive;
        };

        // Lists the single descriptor and creates instances of it.
        const clap_plugin_factory_t factory {
            [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
            [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
            [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
            {
                if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0)
                    return nullptr;

                // The host owns the new object through this inner pointer and gives it back by
                // calling destroy.
                return &(new ClapPellum())->plugin;
            }
        };
    } // namespace
} // namespace pellum

// The symbol a host looks up after loading the library. extern "C" keeps the name unmangled and
// also gives this const object external linkage, which a namespace-scope const would otherwise
// lack.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT, [] (const char*) { return true; }, []() {},
    [] (const char* id) -> const void*
    { return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pellum::factory : nullptr; }
};
