/*
 * Declares the binary interface between a host and the plug-in: structs of data and function
 * pointers that each side fills in for the other. A host starts at clap_plugin_entry, asks it for
 * a factory, creates a clap_plugin there and then requests further tables, such as parameters or
 * state, by their string ids. Calls on a table take that table as their first argument, and a void
 * pointer inside it leads back to the object behind it. Field order, widths and constant values
 * are all part of the contract.
 */
#pragma once

/* What Pellum uses of the CLAP 1.x plug-in ABI, written out from
   the published format: plain C structs and constants, nothing of any SDK.
   Layouts and strings must match the format exactly, since hosts read them
   across the shared-library boundary. */

#include <stdbool.h>
#include <stdint.h>

/* C declarations in the format's own layout, one field a line: left as
   written rather than in the C++ style of the rest of the tree. */
// clang-format off

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the symbol visible to the host even when the library is built with hidden visibility.
#define CLAP_EXPORT __attribute__ ((visibility ("default")))

// These size the arrays inside the info structs, so changing one would move every field behind the
// array. A name holds at most 255 bytes plus its terminator.
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

typedef uint32_t clap_id;
// All bits set, so it can never be the id of a parameter numbered from zero.
#define CLAP_INVALID_ID UINT32_MAX

/* ---- version ------------------------------------------------------------ */

typedef struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// A braced list, so it works just where a clap_version_t is being initialised, as in the
// descriptor and the entry.
#define CLAP_VERSION_INIT { 1, 2, 0 }

/* ---- events ------------------------------------------------------------- */

typedef struct clap_event_header
{
    uint32_t size;
    uint32_t time;
    // Says which set of numbers type belongs to; read it before trusting type.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

enum { CLAP_CORE_EVENT_SPACE_ID = 0 };

// The numbers cross the library boundary and must not be renumbered. Pellum acts on
// CLAP_EVENT_PARAM_VALUE and skips the others.
enum
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12
};

typedef struct clap_event_param_value
{
    // Must stay first: readers get a header pointer and cast it to the full event.
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    // Pellum reads none of the four note fields, but they hold value at its offset: on a 64-bit
    // build cookie is at 24, note_id at 32, key at 40 and value at 48.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // In the parameter's own unit, not scaled to 0..1: for drive, 12 means 12 dB.
    double value;
} clap_event_param_value_t;

typedef struct clap_event_transport clap_event_transport_t; /* opaque here */

// Access goes through the callbacks: ask size for the count, then call get with an index below it,
// passing the list itself both times.
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const struct clap_input_events* list);
    const clap_event_header_t* (*get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

/* ---- processing --------------------------------------------------------- */

typedef struct clap_audio_buffer
{
    // One pointer per channel, so a sample is data32[channel][frame].
    float** data32;
    // For 64-bit processing, which Pellum's port does not announce; it works on data32.
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} clap_audio_buffer_t;

// A fixed-width integer, since the size of an enum is left to the compiler.
typedef int32_t clap_process_status;

enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4
};

typedef struct clap_process
{
    int64_t steady_time;
    // The length, in samples, of each channel buffer in this call.
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // May be zero, so check the count before reading the first buffer.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

/* ---- host --------------------------------------------------------------- */

typedef struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns an untyped pointer; the id asked for decides which struct it is.
    const void* (*get_extension) (const struct clap_host* host, const char* extension_id);
    void (*request_restart) (const struct clap_host* host);
    void (*request_process) (const struct clap_host* host);
    void (*request_callback) (const struct clap_host* host);
} clap_host_t;

/* ---- plug-in ------------------------------------------------------------ */

typedef struct clap_plugin_descriptor
{
    // Pellum fills this struct by position, so the order here also decides which string lands in
    // which field.
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; /* null-terminated */
} clap_plugin_descriptor_t;

typedef struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    // Belongs to the plug-in, which stores its own object here and finds it again in each
    // callback.
    void* plugin_data;
    bool (*init) (const struct clap_plugin* plugin);
    void (*destroy) (const struct clap_plugin* plugin);
    // Passes the sample rate, which the DSP needs before the first process call.
    bool (*activate) (const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const struct clap_plugin* plugin);
    bool (*start_processing) (const struct clap_plugin* plugin);
    void (*stop_processing) (const struct clap_plugin* plugin);
    void (*reset) (const struct clap_plugin* plugin);
    clap_process_status (*process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

/* ---- factory and entry -------------------------------------------------- */

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const struct clap_plugin_factory* factory, uint32_t index);
    // The result lives until the host calls its destroy.
    const clap_plugin_t* (*create_plugin) (const struct clap_plugin_factory* factory, const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    // The explicit void makes this a prototype in C as well as in C++.
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry_t;

/* ---- extension: audio ports --------------------------------------------- */

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_PORT_MONO "mono"
// Port types are strings, not numbers.
#define CLAP_PORT_STEREO "stereo"

// Single bits, to be combined with a bitwise or.
enum
{
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3
};

typedef struct clap_audio_port_info
{
    clap_id id;
    // Stored inside the struct, so the plug-in copies its text in rather than lending a pointer.
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports
{
    // is_input selects the direction, so index 0 exists once for inputs and once for outputs.
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

/* ---- extension: parameters ---------------------------------------------- */

#define CLAP_EXT_PARAMS "clap.params"

// The bit positions are not contiguous: after bit 5 come bits 10 and 15.
enum
{
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15
};

typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // Takes 1024 bytes even when empty; on a 64-bit build min_value follows at offset 1296.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    // Takes a position from 0 to count - 1, while the calls below take an id. Pellum uses the same
    // number for both.
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Delivers parameter events without an audio block.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

/* ---- extension: state --------------------------------------------------- */

#define CLAP_EXT_STATE "clap.state"

typedef struct clap_istream
{
    void* ctx;
    // Returns the bytes read, 0 at the end or a negative number on error, hence the signed type.
    int64_t (*read) (const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    // May accept fewer bytes than size, so callers loop until all are written.
    int64_t (*write) (const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

typedef struct clap_plugin_state
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

#ifdef __cplusplus
}
#endif
// clang-format on
