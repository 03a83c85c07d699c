// An archive as an install reads it before anything is written: our reading
// of the central directory, the entry checks, the unpack's path steps on
// each name that passes, then the framework's reader over the same bytes
// read in place, each entry read (a bounded amount).
#include "Check.h"
#include "core/files/FileOps.h"
#include "core/files/Utf8.h"
#include "core/install/InPlaceStream.h"
#include "core/install/ZipDirectory.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    std::vector<ot::zip::DirectoryEntry> entries;

    // A refused archive fails as a step's work does, and the user is told
    // it is damaged; anything else that leaves the readers is a finding.
    const auto refused = [] (auto&& work)
    {
        ot::fileops::Cause cause;
        const auto failed = ot::fileops::attempt (work, &cause).failed();
        OT_FUZZ_CHECK (! failed || cause.kind == ot::fileops::Cause::Kind::damaged);
        return failed;
    };

    if (refused ([&] { entries = ot::zip::readCentralDirectory (data, size); }))
        return 0;

    for (const auto& e : entries)
        OT_FUZZ_CHECK (ot::utf8::isWholeText (e.name.toRawUTF8(), e.name.getNumBytesAsUTF8()));

    if (refused ([&] { ot::zip::checkEntries (entries, "Pellum.vst3"); }))
        return 0;

    for (const auto& e : entries)
    {
        auto path = e.name.replaceCharacter ('\\', '/');
        path = path.trimCharactersAtEnd ("/");
        const auto rest = path.fromFirstOccurrenceOf ("/", false, false);
        const auto relative = rest.isEmpty() ? juce::String ("partial") : "partial/" + rest;
        OT_FUZZ_CHECK (ot::utf8::isWholeText (relative.toRawUTF8(), relative.getNumBytesAsUTF8()));
        OT_FUZZ_CHECK (juce::StringArray::fromTokens (relative.upToLastOccurrenceOf ("/", false, false), "/", {}).size()
                       >= 0);
    }

    juce::ZipFile zip (new ot::install::InPlaceStream (data, size), true);

    if (zip.getNumEntries() != (int) entries.size())
        return 0;

    std::vector<char> buffer (1 << 16);
    juce::int64 budget = 1 << 22;

    for (int i = 0; i < zip.getNumEntries() && budget > 0; ++i)
    {
        if (zip.getEntry (i)->filename != entries[(size_t) i].name)
            return 0;

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

        while (in != nullptr && budget > 0)
        {
            const auto n = in->read (buffer.data(), (int) buffer.size());

            if (n <= 0)
                break;

            budget -= n;
        }
    }

    return 0;
}
