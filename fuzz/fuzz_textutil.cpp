// The layout analysis' text helpers on arbitrary text, text-token edits
// driven by the input with the per-character arrays checked after each one,
// and a tokenizer's chain built, repaired, split, joined, linked and
// released by the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "morx/Document.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"

namespace Morx = Corvane::Morx;

namespace {

// Reads two bytes per character, low byte first, and drops an odd last byte.
std::wstring WideText(const std::uint8_t* data, std::size_t size)
{
    std::wstring out;
    for (std::size_t k = 0; k + 1 < size; k += 2) {
        unsigned c = unsigned(data[k]) | unsigned(data[k + 1]) << 8;
        // Mostly printable ASCII, so that numbers, dates and addresses occur.
        if (c < 0x8000) c = 0x20 + c % 0x5F;
        // Bytes 41 00 make 65, which becomes 0x20 + 65 % 95 = 0x61, an 'a'. Values from 0x8000 up
        // pass unchanged, so unpaired surrogates reach the helpers too.
        out += wchar_t(c);
    }
    return out;
}

// Most results are dropped, as the calls only have to return; the hyperlink runs and the reordered
// text's length are checked as well.
void Classify(const std::wstring& text)
{
    // Start 3 lies past the end of a shorter text, so the helpers also meet that case.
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
    // Runs count characters from 1 with the last one included: in a text of five, 1 to 5 is the
    // whole text. An empty run such as 3 to 2 passes, while 4 to 2 aborts.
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
    // Writing k + 1 < size avoids the wrap that size - 1 would give on empty text. The cap keeps
    // long texts cheap.
    for (std::size_t k = 0; k + 1 < text.size() && k < 64; ++k) Morx::ComposeCharacterPair(text[k], 1, text[k + 1], 2, out, font);
}

// Each byte pair is one edit, operation first and argument second, with at most 1024 edits per
// input. The size's remainders choose the token's flags.
void Edit(const std::uint8_t* data, std::size_t size)
{
    Morx::TextToken t(0, 100, 10, 0, size % 2 == 0);
    const Morx::GlyphGeometry g{{0, 0}, {1, 0}, {0, 1}};
    for (std::size_t k = 0; k + 1 < size && k < 2048; k += 2) {
        const int op = data[k] % 8, arg = data[k + 1];
        try {
            switch (op) {
            case 0: t.AddCharBack(wchar_t(0x20 + arg), arg % 4, float(arg), g, true); break;
            // Positions run from 0 to 7 whatever the token's length, so out-of-range ones occur
            // and may throw.
            case 1: t.AddChar(arg % 8, wchar_t(0x20 + arg), 2, float(arg), g); break;
            case 2: t.RemoveChar(arg % 8); break;
            case 3: t.RemoveCharBack(); break;
            case 4: t.RemoveFirstChar(); break;
            // The second value is 0 to 2 above the first, and neither is tied to the characters
            // present: arg 7 pushes {3, 4, 1}, arg 6 pushes {2, 2, 0}.
            case 5: t.scriptRanges.push_back({arg % 4, arg % 4 + arg % 3, std::uint8_t(arg & 1)}); break;
            case 6: t.excluded = !t.excluded; break;
            case 7: t.RotateLastCharToFront(); break;
            }
        } catch (const Corvane::Bast::Errors&) {
        }
        // Runs after a throwing edit too: a refused edit must also leave the arrays in step.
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

// A page without content, of the same size in all three coordinate spaces.
class FuzzPage final : public Morx::Page {
public:
    explicit FuzzPage(Morx::Document* d) : Page(d, 1) {}
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

// The document owns its page, which gets only a plain pointer back.
class FuzzDocument final : public Morx::Document {
public:
    FuzzDocument() : Document(Morx::Options()) { pages.push_back(std::make_shared<FuzzPage>(this)); }
};

// The chain runs both ways and every text token's arrays are in step.
void CheckChain(const Morx::Tokenizer& t)
{
    // The first token must have a null previous, and an empty chain a null lastToken. A loop in
    // the next pointers aborts instead of running forever, since the token it returns to already
    // has another previous.
    const Morx::Token* prev = nullptr;
    for (const Morx::Token* k = t.firstToken; k; prev = k, k = k->next) {
        if (k->previous != prev) std::abort();
        if (k->type == Morx::textToken) k->AsText().CheckArrays("fuzz");
    }
    if (prev != t.lastToken) std::abort();
}

// Each three bytes are one step: an operation and its arguments a and b. The tokenizer lives for
// the whole input, so later steps work on the chain that earlier ones left.
void Chain(const std::uint8_t* data, std::size_t size)
{
    // Built once and shared by all inputs of the process.
    static FuzzDocument doc;
    const Morx::Options options;
    auto fonts = std::make_shared<Morx::FontTrackers>();
    struct NamedFont : Morx::Font {
        NamedFont() { matchedFullName = L"F"; }
    };
    fonts->Add(0, false, std::make_shared<NamedFont>(), 10.0);
    Morx::Tokenizer t(doc.GetPage(1), options, fonts, Morx::DrawSettings(options));
    t.linkAreas = {{0, 0, 50, 50, L"https://a.example/"}, {40, 40, 120, 90, L"https://b.example/"}};
    const Morx::TokenBox box(0, 0, 10, 10);
    for (std::size_t k = 0; k + 2 < size && k < 4096; k += 3) {
        const int op = data[k] % 12, a = data[k + 1], b = data[k + 2];
        try {
            switch (op) {
            case 0: {  // a run of `a` glyphs `b / 16` apart, as the builder records it
                // Linked by hand, so both directions and lastToken must be set here or CheckChain
                // aborts.
                auto* run = new Morx::TextToken(0, float(a), 20, 10, (b & 1) != 0);
                if (t.lastToken) {
                    t.lastToken->next = run;
                    run->previous = t.lastToken;
                } else {
                    t.firstToken = run;
                }
                t.lastToken = run;
                // From 0 to 1027 glyphs; a = 0 with b a multiple of 8 leaves the run empty.
                const int n = a * 4 + b % 8;
                for (int c = 0; c < n; ++c) {
                    // With b = 24 glyphs start 1.5 apart; below b = 96 the boxes, 6 wide, overlap.
                    const float x = float(c) * float(b) / 16.0f;
                    run->AddCharBack(wchar_t(L'a' + c % 26), 2, x, {{x, 20}, {x + 6, 20}, {x, 10}}, false);
                    // Characters past the end of charX go unrecorded. The same test guards
                    // charAdvance, which must therefore be no shorter.
                    if (std::size_t(c) < t.charX.size()) {
                        t.charX[std::size_t(c)] = x + float(b % 3) * 0.004f;
                        t.charAdvance[std::size_t(c)] = float(a % 16) / 2.0f;
                    }
                }
                // One step past the last glyph's start: 8 glyphs with b = 32 start at 0 to 14 and
                // end at 16.
                run->rightEdge = float(n) * float(b) / 16.0f;
                // The minimum can exceed the maximum: a = 8, b = 3 gives 0.15 and 0.
                t.runGapMin = float(b % 4) * 0.05f;
                t.runGapMax = float(a % 8);
                break;
            }
            case 1: t.AddBitmapToken(std::make_unique<Morx::BitmapToken>(box, 0, nullptr, a, 0, nullptr, 0, 0, nullptr)); break;
            case 2: t.AddControlToken(std::make_unique<Morx::ControlToken>(box, a, 0, 0, 0, std::vector<std::wstring>{})); break;
            case 3: t.AddVGPictureToken(std::make_unique<Morx::VGPictureToken>(box, std::vector<Morx::PathVertex>{}, 0, 0, a)); break;
            case 4: t.AddHyperLink(a, b); break;
            case 5:
                if (t.lastToken && t.lastToken->type == Morx::textToken) {
                    // Ranges from 1 to 20, so the repair never sees a zero size.
                    t.lastToken->AsText().fontSize = 1 + a % 20;
                    t.RepairSpaces(t.lastToken->AsText());
                }
                break;
            // CheckChain then expects both ends to be null, and the next run starts a new chain.
            case 6: t.ReleaseTokens(); break;
            // The last token may be null or not text here.
            case 7: t.SplitTokenAt(float(a) / 4, t.lastToken, (b & 1) != 0); break;
            case 8:
                // In an intact chain, differing ends mean at least two tokens, so neither is null;
                // they need not be neighbours.
                if (t.firstToken != t.lastToken) t.JoinTokens(t.firstToken, t.lastToken, (b & 1) != 0, float(a) - 8);
                break;
            case 9:
                if (t.lastToken && t.lastToken->type == Morx::textToken) {
                    Morx::TrimTokenAt(float(a) / 4, t.lastToken);
                    int x = b;
                    Morx::SnapToSpaceRun(t.lastToken->AsText(), x);
                }
                break;
            case 10:
                // Rules pile up over the steps; a = 40, b = 70 adds one with 8, 14 and 17.5.
                t.verticalRules.push_back({double(a % 32), double(a % 32 + b % 64), double(b) / 4, 0, 0});
                t.RuleBetween(t.lastToken, double(a) / 2, double(b) / 4);
                break;
            case 11:
                if (t.lastToken && t.lastToken->previous) {
                    t.lastToken->x1 = float(a) / 4;
                    t.InsertTokenInto(t.lastToken->previous, t.lastToken);
                }
                break;
            }
        } catch (const Corvane::Bast::Errors&) {
        }
        // Checked after a throw as well, so a failed operation must leave the chain whole.
        CheckChain(t);
    }
}

}  // namespace

// The same bytes feed all three parts; only the text helpers see an input's full length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536) return 0;
    Classify(WideText(data, size));
    Edit(data, size);
    Chain(data, size);
    return 0;
}
