/*
 * Fills the global table of function pointers, one library at a time, and reports whether all of
 * them opened. Each library fills its own rows or none.
 */
#include "AtkApi.h"

#include "platform/LateLibrary.h"

#include <algorithm>
#include <iterator>

namespace ot::access::bridge
{
    Api api;

    bool loadApi()
    {
        using ot::platform::LateLibrary;
// One row per function: g_free becomes { "g_free", api.g_free }.
#define OT_ROW(name) { #name, api.name },
        // The libraries stay: the bus keeps calling into them.
        const LateLibrary libraries[] {
            { "libglib-2.0.so.0", { OT_GLIB_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libgobject-2.0.so.0", { OT_GOBJECT_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libatk-1.0.so.0", { OT_ATK_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
            { "libatk-bridge-2.0.so.0", { OT_ATK_BRIDGE_FUNCTIONS (OT_ROW) }, LateLibrary::Unload::never },
        };
#undef OT_ROW

        // On false, libraries that did open have still filled their rows, so the result decides,
        // not a single pointer.
        return std::all_of (std::begin (libraries), std::end (libraries),
                            [] (const LateLibrary& library) { return library.isOpen(); });
    }
} // namespace ot::access::bridge
