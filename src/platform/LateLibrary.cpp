/*
 * Opens the library, looks up each name of the table, and writes the pointers only in a last pass,
 * so a failure at any step leaves them all null. The handle is the one sign of success: every
 * failure path leaves it null and sets the error text. Moving hands the handle on, so that one
 * object closes it.
 */
#include "LateLibrary.h"

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace ot::platform
{
    namespace
    {
        juce::String loaderError (const juce::String& otherwise)
        {
            // dlerror() also clears the error it returns, so it is asked once, and its text is
            // copied.
            const auto* text = ::dlerror();
            return text != nullptr ? juce::String (text) : otherwise;
        }
    } // namespace

    LateLibrary::LateLibrary (const char* file, std::initializer_list<Symbol> table, Unload unload)
    {
        for (const auto& symbol : table)
            symbol.fill (symbol.slot, nullptr);

        // RTLD_NOW makes a library with unresolvable functions fail here, not at a later call.
        handle = ::dlopen (file, RTLD_NOW | RTLD_LOCAL | (unload == Unload::never ? RTLD_NODELETE : 0));

        if (handle == nullptr)
        {
            error = loaderError ("not found");
            return;
        }

        // Every address first: the table is filled only once all are found.
        std::vector<void*> found;

        for (const auto& symbol : table)
        {
            auto* address = ::dlsym (handle, symbol.name);

            if (address == nullptr)
            {
                // Taken before close(), since dlclose() may change what dlerror() reports.
                error = loaderError (juce::String ("no ") + symbol.name);
                close();
                return;
            }

            found.push_back (address);
        }

        auto address = found.begin();

        for (const auto& symbol : table)
            symbol.fill (symbol.slot, *address++);
    }

    LateLibrary::~LateLibrary()
    {
        close();
    }

    LateLibrary::LateLibrary (LateLibrary&& other) noexcept
        : handle (std::exchange (other.handle, nullptr))
        , error (std::move (other.error))
    {
    }

    LateLibrary& LateLibrary::operator= (LateLibrary&& other) noexcept
    {
        close();
        handle = std::exchange (other.handle, nullptr);
        error = std::move (other.error);
        return *this;
    }

    void LateLibrary::close() noexcept
    {
        if (handle != nullptr)
            ::dlclose (std::exchange (handle, nullptr));
    }
} // namespace ot::platform
