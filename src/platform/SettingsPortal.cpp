/*
 * Reads one setting from the desktop portal without blocking the message thread.
 * askPortalContrast() first checks that the environment leads to a session bus, then starts a
 * thread that runs ask() and posts the result back. ask() opens the libraries, makes one blocking
 * D-Bus call and unwraps the reply. Whatever fails inside ask() comes back as an empty optional,
 * so the callback hears no reason. No state is shared between calls.
 */
#include "SettingsPortal.h"

#include "LateLibrary.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <thread>

namespace ot::platform
{
    namespace
    {
        // GIO's and GLib's functions, with opaque pointers for their types.
        using BusGetSync = void*(int busType, void* cancellable, void** error);
        using CallSync = void*(void* connection, const char* name, const char* path, const char* interfaceName,
                               const char* method, void* parameters, const void* replyType, int flags, int timeout,
                               void* cancellable, void** error);
        using VariantNew = void*(const char* format, ...);
        using VariantChild = void*(void* container, std::size_t index);
        using VariantInner = void*(void* variant);
        using VariantIsOfType = int (const void* variant, const void* type);
        using VariantUint32 = std::uint32_t (const void* variant);
        using Unref = void (void* object);

        constexpr int sessionBus = 2; // G_BUS_TYPE_SESSION
        constexpr int timeoutMs = 100;

        // A session bus this program may use without starting one: GIO would
        // otherwise launch a bus daemon of its own through X11.
        bool sessionBusNamed()
        {
            // A variable that is set but empty counts as unset, here and below.
            if (const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
                return true;

            const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
            // With no address given, the bus socket's usual place is tried: for
            // XDG_RUNTIME_DIR=/run/user/1000 that is /run/user/1000/bus.
            return runtime != nullptr && *runtime != 0 && juce::File (runtime).getChildFile ("bus").exists();
        }

        // Blocks while it connects and waits for the reply, so it belongs on a thread of its own.
        // Each object it obtains is released by hand on the way out.
        std::optional<std::uint32_t> ask()
        {
            BusGetSync* busGetSync = nullptr;
            CallSync* callSync = nullptr;
            VariantNew* variantNew = nullptr;
            VariantChild* variantChild = nullptr;
            VariantInner* variantInner = nullptr;
            VariantIsOfType* isOfType = nullptr;
            VariantUint32* variantUint32 = nullptr;
            Unref* variantUnref = nullptr;
            Unref* errorFree = nullptr;
            Unref* objectUnref = nullptr;

            // GDBus keeps a worker thread: the libraries stay.
            const LateLibrary glib ("libglib-2.0.so.0",
                                    { { "g_variant_new", variantNew },
                                      { "g_variant_get_child_value", variantChild },
                                      { "g_variant_get_variant", variantInner },
                                      { "g_variant_is_of_type", isOfType },
                                      { "g_variant_get_uint32", variantUint32 },
                                      { "g_variant_unref", variantUnref },
                                      { "g_error_free", errorFree } },
                                    LateLibrary::Unload::never);
            const LateLibrary gobject ("libgobject-2.0.so.0", { { "g_object_unref", objectUnref } },
                                       LateLibrary::Unload::never);
            const LateLibrary gio ("libgio-2.0.so.0",
                                   { { "g_bus_get_sync", busGetSync }, { "g_dbus_connection_call_sync", callSync } },
                                   LateLibrary::Unload::never);

            // Past this check all the pointers above are set; before it, none may be called.
            if (! glib.isOpen() || ! gobject.isOpen() || ! gio.isOpen())
                return std::nullopt;

            void* error = nullptr;
            // GIO shares one session connection within the process; this call returns a reference
            // to it, not a private connection.
            auto* connection = busGetSync (sessionBus, nullptr, &error);

            if (connection == nullptr)
            {
                if (error != nullptr)
                    errorFree (error);
                return std::nullopt;
            }

            // The parameters from g_variant_new are a floating reference, which the call takes
            // over, so they are not released here. Given the reply type "(v)", GDBus reports a
            // reply of another shape as an error, so a reply that arrives has a child 0. The error
            // pointer must be null on entry, which it still is after a successful connect.
            auto* reply = callSync (connection, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.Settings", "Read",
                                    variantNew ("(ss)", "org.freedesktop.appearance", "contrast"), "(v)", 0, timeoutMs,
                                    nullptr, &error);
            // Gives up this function's reference only; the reply does not depend on it.
            objectUnref (connection);

            if (reply == nullptr)
            {
                if (error != nullptr)
                    errorFree (error);
                return std::nullopt;
            }

            // Read wraps the value in a variant once more than ReadOne does.
            std::optional<std::uint32_t> contrast;
            // The child comes with its own reference, so the reply can go at once.
            auto* value = variantChild (reply, 0);
            variantUnref (reply);

            // A Read reply holding 1 arrives as a variant in a variant: depth 0 and depth 1 each
            // take off one layer, and the loop stops at the number. A single layer stops one step
            // earlier, and the limit of three bounds the work on deeper nesting.
            for (int depth = 0; value != nullptr && depth < 3 && isOfType (value, "v"); ++depth)
            {
                auto* inner = variantInner (value);
                // The inner value holds a reference of its own, so the outer one is released
                // first.
                variantUnref (value);
                value = inner;
            }

            if (value != nullptr)
            {
                // g_variant_get_uint32 may only be called on a value of type "u"; any other type
                // leaves the answer empty.
                if (isOfType (value, "u"))
                    contrast = variantUint32 (value);

                variantUnref (value);
            }

            return contrast;
        }
    } // namespace

    void askPortalContrast (std::function<void (std::optional<std::uint32_t>)> answered)
    {
        // The callback is not called on this path, so a caller must not wait for it.
        if (! sessionBusNamed())
            return;

        // Detached: a bus that never answers must not hold the program at
        // exit. The answer goes nowhere once the message loop has gone.
        std::thread (
            [answered = std::move (answered)]
            {
                const auto contrast = ask();
                // The callback is copied into the message, which may run after this thread has
                // ended.
                juce::MessageManager::callAsync ([answered, contrast] { answered (contrast); });
            })
            .detach();
    }
} // namespace ot::platform
