// The text units a screen reader asks for, on any text, wrapping and offset:
// each range lies within the text and holds the offset asked about.
#include "Check.h"
#include "core/viewmodel/TextBoundaries.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    using ot::access::TextUnit;
    FuzzedDataProvider in (data, size);

    const auto unit = in.PickValueInArray (
        { TextUnit::character, TextUnit::word, TextUnit::sentence, TextUnit::line, TextUnit::paragraph });
    const auto offset = in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange (-2, 300);

    // Line starts as a layout gives them: rising, the first at 0, though a
    // stale one may lie past the text's end.
    std::vector<int> lineStarts { 0 };
    for (auto lines = in.ConsumeIntegralInRange (0, 20); lines > 0; --lines)
        lineStarts.push_back (lineStarts.back() + in.ConsumeIntegralInRange (0, 40));

    // Blanks and marks that end sentences often, any character sometimes.
    std::u32string text;
    while (in.remaining_bytes() > 0)
    {
        const auto c = in.ConsumeIntegral<unsigned char>();
        text += c < 200 ? (char32_t) U" \n\t\r.?!'_ab1\u00a0\u00e9"[c % 15] : (char32_t) (c * 4099u % 0x110000u);
    }

    const auto length = (int) text.size();
    const auto r = ot::access::textAround (text, lineStarts, offset, unit);
    OT_FUZZ_CHECK (0 <= r.start && r.start <= r.end && r.end <= length);

    const auto at = offset < 0 ? 0 : (offset > length ? length : offset);

    if (unit != TextUnit::line && at < length)
        OT_FUZZ_CHECK (r.start <= at && at < r.end);

    return 0;
}
