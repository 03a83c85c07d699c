/* A minimal LV2 host: finds one plug-in by URI on LV2_PATH, instantiates it
   with the features JUCE plug-ins require (urid map, options with a maximum
   block length, bounded block length), connects every port, runs one block
   of a sine and prints one line a test can check:

     LV2|<name>|<uri>|audio <ins>:<outs>|peak <output peak>

   Exits non-zero when any step fails or the output is silent or not finite.
   Usage: LV2_PATH=<folder> lv2_host <plugin-uri> */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks that a plug-in can be found, instantiated and run for one block, and judges the sound
   that comes out. main builds the features first, because instantiation may already call back into
   mapUri, and both sides share one table so that they agree on the numbers. One pass over the
   ports then allocates a buffer by port class and connects it. Only if that pass succeeds does the
   block run and get measured. Failures after instantiation go through status, so that the cleanup
   at the end still happens. */
enum
{
    blockSize = 512,
    atomCapacity = 8192,
    maxUris = 256
};
static const double sampleRate = 48000.0;

/* ---- urid map: a plain table is plenty for one plug-in ------------------ */

typedef struct
{
    /* Entry i belongs to URID i + 1. The strings are copies owned by the table, which main frees
       at the end. */
    char* uris[maxUris];
    uint32_t count;
} UriTable;

/* Returns the same number for the same text however often it is asked, by a linear search before
   adding. Numbers start at 1 because 0 means failure in the URID extension: the first URI mapped
   is stored at index 0 and gets 1. */
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    UriTable* table = (UriTable*) handle;

    for (uint32_t i = 0; i < table->count; ++i)
        if (strcmp (table->uris[i], uri) == 0)
            return i + 1;

    /* A full table still resolves the URIs it knows; only new ones get 0. */
    if (table->count == maxUris)
        return 0;

    table->uris[table->count] = strdup (uri);
    return ++table->count;
}

static int fail (const char* message, const char* detail)
{
    fprintf (stderr, "lv2_host: %s%s%s\n", message, detail != NULL ? ": " : "", detail != NULL ? detail : "");
    return 1;
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: LV2_PATH=<folder> lv2_host <plugin-uri>", NULL);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == NULL)
        return fail ("no such plug-in on LV2_PATH", argv[1]);

    /* Static storage starts zeroed, so count begins at 0 without an initialiser. */
    static UriTable table;
    LV2_URID_Map map = { &table, mapUri };

    /* The options below hold the addresses of these values, not copies, so they have to stay in
       scope as long as the instance may read them. */
    const int32_t maxBlock = blockSize;
    const int32_t minBlock = 1;
    const float rate = (float) sampleRate;
    const LV2_URID atomInt = mapUri (&table, LV2_ATOM__Int);

    /* The entry with key 0 and a null value ends the array, which carries no length of its own. */
    LV2_Options_Option options[] = { { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__maxBlockLength),
                                       sizeof (int32_t), atomInt, &maxBlock },
                                     { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__minBlockLength),
                                       sizeof (int32_t), atomInt, &minBlock },
                                     { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_PARAMETERS__sampleRate),
                                       sizeof (float), mapUri (&table, LV2_ATOM__Float), &rate },
                                     { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL } };

    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &boundedFeature, NULL };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == NULL)
        return fail ("lilv_plugin_instantiate failed for", argv[1]);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* cvClass = lilv_new_uri (world, LV2_CORE__CVPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    float* defaults = calloc (numPorts, sizeof (float));
    lilv_plugin_get_port_ranges_float (plugin, NULL, NULL, defaults);

    void** buffers = calloc (numPorts, sizeof (void*));
    int audioIns = 0, audioOuts = 0, status = 0;

    /* A failure leaves the remaining entries of buffers null, as calloc set them. */
    for (uint32_t p = 0; p < numPorts && status == 0; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        /* CV ports get a silent block of the same length but count neither as audio inputs nor as
           outputs. */
        if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
        {
            float* samples = calloc (blockSize, sizeof (float));

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                /* Every audio input gets the same 440 Hz tone; at 48000 Hz a cycle takes about 109
                   samples, so 512 samples hold roughly 4.7 cycles. */
                if (isInput)
                    for (int i = 0; i < blockSize; ++i)
                        samples[i] = 0.25f * sinf (2.0f * 3.14159265f * 440.0f * (float) i / (float) sampleRate);

                if (isInput)
                    ++audioIns;
                else
                    ++audioOuts;
            }

            buffers[p] = samples;
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            /* A control port is a single float. lilv reports NaN for a port without a default,
               which becomes 0 here. */
            float* value = malloc (sizeof (float));
            *value = isnan (defaults[p]) ? 0.0f : defaults[p];
            buffers[p] = value;
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            /* Inputs get an empty sequence; outputs announce their capacity
               as a chunk, as the atom extension asks of hosts. */
            LV2_Atom_Sequence* seq = calloc (1, atomCapacity);

            if (isInput)
            {
                /* An atom's size leaves out its own header, so a sequence without events is just
                   the size of its body struct. */
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = mapUri (&table, LV2_ATOM__Sequence);
            }
            else
            {
                /* The room after the 8-byte header: 8192 - 8 = 8184. */
                seq->atom.size = atomCapacity - sizeof (LV2_Atom);
                seq->atom.type = mapUri (&table, LV2_ATOM__Chunk);
            }

            buffers[p] = seq;
        }
        else
        {
            status = fail ("port of an unknown class", lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
            break;
        }

        lilv_instance_connect_port (instance, p, buffers[p]);
    }

    float peak = 0.0f;
    bool finite = true;

    if (status == 0)
    {
        /* Every port is connected by now, and run asks for exactly the maximum block length
           announced in the options. */
        lilv_instance_activate (instance);
        lilv_instance_run (instance, blockSize);
        lilv_instance_deactivate (instance);

        for (uint32_t p = 0; p < numPorts; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);

            if (! lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, inputClass))
                continue;

            const float* samples = buffers[p];

            for (int i = 0; i < blockSize; ++i)
            {
                /* Tracked apart from the peak because a NaN compares false and would leave the
                   peak unchanged. One bad sample keeps this false for good. */
                finite = finite && isfinite (samples[i]);
                peak = fabsf (samples[i]) > peak ? fabsf (samples[i]) : peak;
            }
        }

        LilvNode* name = lilv_plugin_get_name (plugin);
        printf ("LV2|%s|%s|audio %d:%d|peak %.4f\n", lilv_node_as_string (name), argv[1], audioIns, audioOuts, peak);
        lilv_node_free (name);

        /* The result line is already printed by now, so a silent plug-in shows its figures as well
           as the error. */
        if (audioOuts == 0 || ! finite || peak <= 0.0f)
            status = fail ("the plug-in produced no usable audio", NULL);
    }

    /* Goes first, since the instance still holds pointers to the port buffers and features. */
    lilv_instance_free (instance);

    /* Ports never reached after a failure are null here, which free ignores. */
    for (uint32_t p = 0; p < numPorts; ++p)
        free (buffers[p]);

    free (buffers);
    free (defaults);

    for (uint32_t i = 0; i < table.count; ++i)
        free (table.uris[i]);

    /* Nodes belong to the world they were made from, so they are freed before it. */
    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (cvClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
    lilv_node_free (uri);
    lilv_world_free (world);
    return status;
}
