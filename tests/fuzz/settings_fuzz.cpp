// The settings file as start-up reads it: decoding, the guard, the
// framework's XML reader and the folders the values name. Nothing is made
// on disk. A hang shows as libFuzzer's timeout.
#include "Check.h"
#include "core/files/Utf8.h"
#include "core/settings/SharedSettings.h"
#include "core/settings/XmlGuard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    ::setenv ("HOME", "/home/fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    for (const auto& folder : ot::settings::foldersInDocument (data, size))
    {
        if (folder == juce::File())
            continue;

        // Every folder named is an absolute path of exact text.
        const auto path = folder.getFullPathName();
        OT_FUZZ_CHECK (path.startsWithChar ('/'));
        OT_FUZZ_CHECK (ot::utf8::isWholeText (path.toRawUTF8(), path.getNumBytesAsUTF8()));
    }

    // The guard passes only what the reader reads whole: a document it lets
    // through parses.
    if (ot::utf8::isWholeText (data, size))
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

        if (const auto plain = ot::xmlguard::readerText (text))
            OT_FUZZ_CHECK (juce::XmlDocument::parse (*plain) != nullptr);
    }

    return 0;
}
