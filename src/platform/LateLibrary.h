#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace ot::platform
{
    // A library opened at run time, never linked, so that the program starts
    // without it. Its functions come as a table, found all or nothing: when
    // the file or any one name is missing, the library counts as absent and
    // every pointer of the table is null, so that a caller checks one thing,
    // isOpen(), before it calls any of them.
    class LateLibrary final
    {
    public:
        // One row of the table: a function's name and the pointer it fills.
        class Symbol
        {
        public:
            template <typename Function>
            Symbol (const char* functionName, Function*& functionPointer)
                : name (functionName)
                , slot (&functionPointer)
                , fill ([] (void* where, void* address)
                        { *static_cast<Function**> (where) = reinterpret_cast<Function*> (address); })
            {
            }

        private:
            friend class LateLibrary;
            const char* name;
            void* slot;
            void (*fill) (void* where, void* address);
        };

        // Whether closing the library may unload it. A library whose code
        // others go on calling (callbacks handed out, threads of its own)
        // stays until the program ends.
        enum class Unload
        {
            onClose,
            never
        };

        LateLibrary (const char* file, std::initializer_list<Symbol> table = {}, Unload = Unload::onClose);
        ~LateLibrary();

        LateLibrary (LateLibrary&&) noexcept;
        LateLibrary& operator= (LateLibrary&&) noexcept;

        bool isOpen() const noexcept { return handle != nullptr; }

        // Why it is absent, in the loader's words; empty when it is open.
        const juce::String& getError() const noexcept { return error; }

    private:
        void close() noexcept;

        void* handle = nullptr;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (LateLibrary)
    };
} // namespace ot::platform
