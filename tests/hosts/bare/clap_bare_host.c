/* A bare CLAP host: no framework, only dlopen and the format's C ABI. It
   loads one .clap file, creates its first plug-in, runs one block of
   silence and then one of a sine through it, and prints one line a test can
   check (the peak is the sine block's):

     CLAP|<name>|<id>|audio <in channels>:<out channels>|peak <output peak>

   Exits non-zero when any step fails or the output is silent or not finite.
   Usage: clap_bare_host <path/to/Plugin.clap> */

#include "../../../payload/clap/clap_abi.h"

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* blockSize is the largest frame count promised to activate, the frame count of both blocks and
   the length of each channel array, so these agree by construction. maxChannels sizes the static
   arrays, and main refuses a wider port before it passes them on. */
enum
{
    blockSize = 512,
    maxChannels = 16
};
static const double sampleRate = 48000.0;

/* Writes to stderr so that stdout carries only the result line, and returns 1 so that main can
   report and leave in one statement. With a NULL detail the colon is dropped. */
static int fail (const char* message, const char* detail)
{
    fprintf (stderr, "clap_bare_host: %s%s%s\n", message, detail != NULL ? ": " : "", detail != NULL ? detail : "");
    return 1;
}

/* NULL tells the plug-in that the host offers none of the extensions it asks for. */
static const void* hostExtension (const clap_host_t* host, const char* id)
{
    (void) host;
    (void) id;
    return NULL;
}

/* Stands in for the restart, process and callback requests alike, since the three share one
   signature. Ignoring them has no effect on the run: main processes its two blocks whatever the
   plug-in asks for. */
static void hostRequest (const clap_host_t* host)
{
    (void) host;
}

/* A size of zero means that no notes or parameter changes reach the plug-in, so it runs with its
   initial state. */
static uint32_t noEvents (const clap_input_events_t* list)
{
    (void) list;
    return 0;
}

static const clap_event_header_t* noEvent (const clap_input_events_t* list, uint32_t index)
{
    (void) list;
    (void) index;
    return NULL;
}

/* Returning true reports the event as accepted; false would tell the plug-in that the push had
   failed. */
static bool dropEvent (const clap_output_events_t* list, const clap_event_header_t* event)
{
    (void) list;
    (void) event;
    return true;
}

/* Channels of the plug-in's first port on one side (0 when it has none). */
static uint32_t firstPortChannels (const clap_plugin_t* plugin, const clap_plugin_audio_ports_t* ports, bool isInput)
{
    clap_audio_port_info_t info;

    /* The order matters: ports is tested before it is called through, and info is read only after
       get has succeeded and filled it. */
    if (ports == NULL || ports->count (plugin, isInput) == 0 || ! ports->get (plugin, 0, isInput, &info))
        return 0;

    return info.channel_count;
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: clap_bare_host <path/to/Plugin.clap>", NULL);

    /* RTLD_NOW resolves functions at load time, so a missing symbol fails here with a dlerror text
       and not halfway through processing. */
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == NULL)
        return fail ("dlopen failed", dlerror());

    /* clap_entry is a data symbol, a struct and not a function, so the address from dlsym is used
       directly. */
    const clap_plugin_entry_t* entry = (const clap_plugin_entry_t*) dlsym (library, "clap_entry");

    if (entry == NULL)
        return fail ("no clap_entry in", argv[1]);

    /* Checked before any function pointer in the entry is called, because this host knows only the
       1.x layout. */
    if (entry->clap_version.major != 1)
        return fail ("the entry is not of CLAP 1.x", NULL);

    /* Has to succeed before get_factory is called; deinit near the end of main pairs with it. */
    if (! entry->init (argv[1]))
        return fail ("clap_entry.init failed", NULL);

    const clap_plugin_factory_t* factory = (const clap_plugin_factory_t*) entry->get_factory (CLAP_PLUGIN_FACTORY_ID);

    if (factory == NULL || factory->get_plugin_count (factory) == 0)
        return fail ("no plug-in factory, or it lists no plug-in", NULL);

    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor (factory, 0);

    if (descriptor == NULL || descriptor->id == NULL)
        return fail ("no descriptor for the first plug-in", NULL);

    /* The fields after the version are host data, name, vendor, URL and version. The plug-in is
       given this address, so the struct must outlive it; it lives in main's frame, beyond destroy. */
    const clap_host_t host = { CLAP_VERSION_INIT, NULL,        "bare host", "test",     "", "1.0",
                               hostExtension,     hostRequest, hostRequest, hostRequest };

    const clap_plugin_t* plugin = factory->create_plugin (factory, &host, descriptor->id);

    if (plugin == NULL)
        return fail ("create_plugin failed for", descriptor->id);

    if (! plugin->init (plugin))
        return fail ("plugin.init failed", NULL);

    const clap_plugin_audio_ports_t* ports =
        (const clap_plugin_audio_ports_t*) plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS);
    const uint32_t ins = firstPortChannels (plugin, ports, true);
    const uint32_t outs = firstPortChannels (plugin, ports, false);

    /* Zero inputs are allowed, as for an instrument, but an output is needed to measure the peak.
       So 0:2 passes and 2:17 is refused. */
    if (outs == 0 || ins > maxChannels || outs > maxChannels)
        return fail ("no usable main output port", NULL);

    if (! plugin->activate (plugin, sampleRate, 1, blockSize))
        return fail ("plugin.activate failed", NULL);

    if (! plugin->start_processing (plugin))
        return fail ("plugin.start_processing failed", NULL);

    /* Static storage keeps these 64 KiB off the stack and starts them at zero, so an output the
       plug-in leaves unwritten reads as silence. */
    static float inputs[maxChannels][blockSize], outputs[maxChannels][blockSize];
    float* inputPointers[maxChannels];
    float* outputPointers[maxChannels];

    for (uint32_t c = 0; c < maxChannels; ++c)
    {
        /* 440 Hz at 48 kHz has a period of about 109 samples, so one block holds more than four
           full cycles and reaches the 0.25 amplitude. */
        for (int i = 0; i < blockSize; ++i)
            inputs[c][i] = 0.25f * sinf (2.0f * 3.14159265f * 440.0f * (float) i / (float) sampleRate);

        inputPointers[c] = inputs[c];
        outputPointers[c] = outputs[c];
    }

    /* The NULL is the 64-bit data pointer, as only float samples are exchanged. The final 0 is the
       constant mask: no channel is declared constant. */
    const clap_audio_buffer_t inBuffer = { inputPointers, NULL, ins, 0, 0 };
    clap_audio_buffer_t outBuffer = { outputPointers, NULL, outs, 0, 0 };
    const clap_input_events_t inEvents = { NULL, noEvents, noEvent };
    const clap_output_events_t outEvents = { NULL, dropEvent };
    /* One block of silence, as hosts send before any sound, then one of the
       sine, whose output shows that the plug-in processed it. */
    static float silence[maxChannels][blockSize];
    float* silencePointers[maxChannels];

    for (uint32_t c = 0; c < maxChannels; ++c)
        silencePointers[c] = silence[c];

    const clap_audio_buffer_t silentBuffer = { silencePointers, NULL, ins, 0, 0 };
    const clap_audio_buffer_t* const sources[2] = { &silentBuffer, &inBuffer };
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    float peak = 0.0f;
    bool finite = true;

    for (int block = 0; block < 2; ++block)
    {
        /* The steady time is 0 for the first block and 512 for the second. A plug-in without
           inputs gets a NULL input list with a count of 0, which must agree. */
        const clap_process_t process = { (int64_t) block * blockSize,
                                         blockSize,
                                         NULL,
                                         ins > 0 ? sources[block] : NULL,
                                         &outBuffer,
                                         ins > 0 ? 1u : 0u,
                                         1,
                                         &inEvents,
                                         &outEvents };

        /* The error is remembered instead of returned, so the plug-in is still stopped, destroyed
           and unloaded before main fails. */
        if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
            status = CLAP_PROCESS_ERROR;

        for (uint32_t c = 0; c < outs; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                /* Covers both blocks and stays false once a bad sample is seen. It is needed
                   beside the peak, since a NaN fails the comparison below and would leave the peak
                   unchanged. */
                finite = finite && isfinite (outputs[c][i]);
                if (block == 1)
                    peak = fabsf (outputs[c][i]) > peak ? fabsf (outputs[c][i]) : peak;
            }
    }

    /* Teardown mirrors the setup in reverse: stop, deactivate, destroy, deinit, and then unload. */
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);

    /* Printed before destroy and dlclose, because the descriptor's strings belong to the plug-in's
       library. The line also appears when a check below fails, so a test needs the exit status
       too. */
    printf ("CLAP|%s|%s|audio %u:%u|peak %.4f\n", descriptor->name, descriptor->id, ins, outs, peak);

    plugin->destroy (plugin);
    entry->deinit();
    dlclose (library);

    if (status == CLAP_PROCESS_ERROR)
        return fail ("plugin.process reported an error", NULL);

    if (! finite || peak <= 0.0f)
        return fail ("the plug-in produced no usable audio", NULL);

    return 0;
}
