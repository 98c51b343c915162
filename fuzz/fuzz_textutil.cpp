// The layout analysis' text helpers on arbitrary text, and text-token edits
// driven by the input with the per-character arrays checked after each one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/UnicodeText.h"

namespace Morx = Corvane::Morx;

namespace {

std::wstring WideText(const std::uint8_t* data, std::size_t size)
{
    std::wstring out;
    for (std::size_t k = 0; k + 1 < size; k += 2) {
        unsigned c = unsigned(data[k]) | unsigned(data[k + 1]) << 8;
        // Mostly printable ASCII, so that numbers, dates and addresses occur.
        if (c < 0x8000) c = 0x20 + c % 0x5F;
        out += wchar_t(c);
    }
    return out;
}

void Classify(const std::wstring& text)
{
    for (int start : {0, 1, 3})
        for (bool comma : {false, true}) {
            Morx::ClassifyNumber(text, comma, start, comma, !comma);
            Morx::HasSingleDecimalSeparator(text, comma, start, comma);
        }
    Morx::ClassifySpaceGroupedNumber(text);
    Morx::IsDecimalCommaNumber(text);
    Morx::ClassifySeparatedNumber(text);
    Morx::DateValue(int(text.size()), text.c_str(), 0);
    Morx::DateValue(int(text.size()), text.c_str(), 1);
    Morx::PageNumberPosition(text);
    Morx::ComparePageNumbers(text, text.substr(text.size() / 2), 1, 2);
    std::vector<Morx::HyperlinkRun> runs;
    Morx::FindHyperlinks(text, runs);
    for (const Morx::HyperlinkRun& r : runs)
        if (r.first < 1 || r.last > int(text.size()) || r.first > r.last + 1) std::abort();
    std::wstring rtl = text;
    Morx::ReorderRTLText(rtl);
    if (rtl.size() != text.size()) std::abort();
    for (bool mark : {false, true}) {
        std::wstring clean = text;
        Morx::SanitizeGlyphText(clean, {mark, true});
    }
    wchar_t out;
    std::int32_t font;
    for (std::size_t k = 0; k + 1 < text.size() && k < 64; ++k) Morx::ComposeCharacterPair(text[k], 1, text[k + 1], 2, out, font);
}

void Edit(const std::uint8_t* data, std::size_t size)
{
    Morx::TextToken t(0, 100, 10, 0, size % 2 == 0);
    const Morx::GlyphGeometry g{{0, 0}, {1, 0}, {0, 1}};
    for (std::size_t k = 0; k + 1 < size && k < 2048; k += 2) {
        const int op = data[k] % 8, arg = data[k + 1];
        try {
            switch (op) {
            case 0: t.AddCharBack(wchar_t(0x20 + arg), arg % 4, float(arg), g, true); break;
            case 1: t.AddChar(arg % 8, wchar_t(0x20 + arg), 2, float(arg), g); break;
            case 2: t.RemoveChar(arg % 8); break;
            case 3: t.RemoveCharBack(); break;
            case 4: t.RemoveFirstChar(); break;
            case 5: t.scriptRanges.push_back({arg % 4, arg % 4 + arg % 3, std::uint8_t(arg & 1)}); break;
            case 6: t.excluded = !t.excluded; break;
            case 7: t.RotateLastCharToFront(); break;
            }
        } catch (const Corvane::Bast::Errors&) {
        }
        t.CheckArrays("fuzz");
        t.GetBoundingRect();
        t.GetCoreRect();
    }
    Morx::Options options;
    Morx::LeaderState leaders;
    t.Finish(&leaders, options, size % 3 == 0, true, nullptr);
    t.CheckArrays("fuzz");
    t.DetectHyperlinks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536) return 0;
    Classify(WideText(data, size));
    Edit(data, size);
    return 0;
}
