#pragma once

#include <atk-bridge.h>
#include <atk/atk.h>

// Some calls are also macros; here they are only ever reached by pointer.
#undef g_object_ref
#undef g_strdup
#undef g_free

// Nothing of the accessibility libraries is linked: every GLib and ATK call
// goes through a pointer taken from the library at run time, so that the
// program still starts on a system without them. The headers give the types
// and the structure layouts.
namespace ot::access::bridge
{
    // The functions taken from each library, each named once: the headers
    // give their types.
#define OT_GLIB_FUNCTIONS(X)                                                                                           \
    X (g_main_context_default)                                                                                         \
    X (g_main_context_acquire)                                                                                         \
    X (g_main_context_release)                                                                                         \
    X (g_main_context_prepare)                                                                                         \
    X (g_main_context_query)                                                                                           \
    X (g_main_context_check)                                                                                           \
    X (g_main_context_dispatch)                                                                                        \
    X (g_log_set_default_handler)                                                                                      \
    X (g_strdup)                                                                                                       \
    X (g_free)                                                                                                         \
    X (g_strsplit)                                                                                                     \
    X (g_strfreev)
#define OT_GOBJECT_FUNCTIONS(X)                                                                                        \
    X (g_type_register_static_simple)                                                                                  \
    X (g_type_add_interface_static)                                                                                    \
    X (g_type_class_ref)                                                                                               \
    X (g_type_from_name)                                                                                               \
    X (g_object_new)                                                                                                   \
    X (g_object_ref)                                                                                                   \
    X (g_signal_lookup)                                                                                                \
    X (g_signal_add_emission_hook)                                                                                     \
    X (g_signal_remove_emission_hook)                                                                                  \
    X (g_signal_emit_by_name)
#define OT_ATK_FUNCTIONS(X)                                                                                            \
    X (atk_object_get_type)                                                                                            \
    X (atk_action_get_type)                                                                                            \
    X (atk_component_get_type)                                                                                         \
    X (atk_text_get_type)                                                                                              \
    X (atk_window_get_type)                                                                                            \
    X (atk_util_get_type)                                                                                              \
    X (atk_object_set_name)                                                                                            \
    X (atk_object_set_description)                                                                                     \
    X (atk_object_set_role)                                                                                            \
    X (atk_object_set_parent)                                                                                          \
    X (atk_object_notify_state_change)                                                                                 \
    X (atk_state_set_new)                                                                                              \
    X (atk_state_set_add_state)
#define OT_ATK_BRIDGE_FUNCTIONS(X) X (atk_bridge_adaptor_init)

    struct Api
    {
#define OT_POINTER(name) decltype (&::name) name = nullptr;
        OT_GLIB_FUNCTIONS (OT_POINTER)
        OT_GOBJECT_FUNCTIONS (OT_POINTER)
        OT_ATK_FUNCTIONS (OT_POINTER)
        OT_ATK_BRIDGE_FUNCTIONS (OT_POINTER)
#undef OT_POINTER
    };

    // The libraries' functions, taken once by loadApi(). A global, like the
    // bridge's tree: the ATK callbacks that call them are plain C functions.
    extern Api api;

    // Opens the four libraries and fills api; false unless all of them and
    // every function are there.
    bool loadApi();
} // namespace ot::access::bridge
