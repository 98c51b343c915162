/*
 * Serves fonts whose glyphs are drawn by content stream procedures instead of outlines. The
 * constructor works out the name, width and text of all 256 codes but parses no procedure.
 * GetCharProc takes the name of a code and has ProcedureNamed parse its procedure at the first
 * request. The results, kept by code and by name, and the remaining byte budget are shared state,
 * which GetCharProc guards with procsLock.
 */
#include <cmath>
#include <map>

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"

namespace Corvane::Varn::DAL::Helpers {

FontType3::FontType3(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter, FontPtr fontDict,
                     std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : SimpleFont(maps, mapping, std::move(useCounter), std::move(fontDict), std::move(lib), std::move(collector))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::FontType3::FontType3";
    ADP::Memory::AutoLockPtr pin(font);
    const ADP::Dictionary_Font& dict = Dict();
    if (!dict.CharProcs || dict.CharProcs->entries.empty()) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"CharProcs");
    // A malformed FontMatrix falls back to the usual one.
    if (dict.FontMatrix.size() == 6 &&
        std::all_of(dict.FontMatrix.begin(), dict.FontMatrix.end(), [](double v) { return std::isfinite(v); }))
        std::copy(dict.FontMatrix.begin(), dict.FontMatrix.end(), matrix.begin());
    // Only a and c affect the advance: x becomes a*x + c*y + e, and e cancels out in a difference
    // of two x values.
    const auto [a, b, c, d, e, f] = matrix;
    (void)b, (void)d, (void)e, (void)f;
    for (int ci = 0; ci < 256; ++ci) {
        const auto code = std::uint8_t(ci);
        std::string name = GlyphNameOf(code, false);
        double w = 0;
        DictWidthOf(code, w);
        CodeEntry& entry = table[code];
        entry.glyph = 0;
        // The advance: the box 0..w by 0..1 through FontMatrix, its horizontal
        // extent, with the sign of w.
        const double lo = std::min(0.0, w), hi = std::max(0.0, w);
        // With a = 0.001 and c = 0, a width of 500 gives 0, 0.5, 0, 0.5 and so an advance of 0.5;
        // a width of -500 gives the same extent and an advance of -0.5.
        const double xs[4] = {a * lo, a * hi, a * lo + c, a * hi + c};
        const double extent = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
        const double advance = w < 0 ? -extent : extent;
        entry.width = std::isfinite(advance) ? advance : 0;
        entry.text = UnicodeOf(code, name, false);
        // Moved last, since UnicodeOf above still reads the name.
        names[code] = std::move(name);
    }
}

// Takes no lock itself: the caller must hold procsLock, as parsed and procBudget change here.
// Codes that share a glyph name share one parsed result.
std::shared_ptr<const ADP::Content::Operators> FontType3::ProcedureNamed(const std::string& name)
{
    if (name.empty()) return {};
    if (const auto done = parsed.find(name); done != parsed.end()) return done->second;
    // Each procedure is parsed once, within the font's byte budget; one that
    // cannot be read leaves its codes without a procedure. A failure for
    // want of memory says nothing of the procedure: it is tried again.
    std::shared_ptr<const ADP::Content::Operators> ops;
    try {
        ADP::Memory::AutoLockPtr pin(font);
        const ADP::Dictionary_Font& dict = Dict();
        if (dict.CharProcs) {
            const auto& charProcs = dict.CharProcs->entries;
            const auto it = charProcs.find(name);
            if (it != charProcs.end() && it->second) {
                ADP::Memory::AutoLockPtr pinProc(it->second);
                const std::string& data = it->second->GetData();
                // A procedure larger than what is left is refused, yet a later, smaller one may
                // still fit: with 100 bytes left, 120 are refused and 80 leave 20. The check also
                // keeps the subtraction from wrapping, and a parse that throws is not charged.
                if (data.size() <= procBudget) {
                    ops = std::make_shared<const ADP::Content::Operators>(ADP::Content::ReadOperators(data, 7));
                    procBudget -= data.size();
                }
            }
        }
    } catch (const Bast::Errors& e) {
        // Rethrowing skips both the emplace below and the procLooked mark in GetCharProc, which is
        // what makes the next request try again.
        if (!Fonts::KeepsFailure(e)) throw;
        ops.reset();
    }
    parsed.emplace(name, ops);
    return ops;
}

// All four corners are transformed because a rotation or skew can move the extremes to any of
// them. With a = d = 0, b = 1, c = -1 and no offset, the box 0 0 10 20 becomes -20 0 0 10.
bool FontType3::GetBoundingBox(FontBox& box)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::FontType3::GetBoundingBox";
    const ADP::Dictionary_Font& dict = Dict();
    if (!dict.FontBBox) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const auto& r = *dict.FontBBox;
    const double x0 = r.llx.GetValue(), y0 = r.lly.GetValue(), x1 = r.urx.GetValue(), y1 = r.ury.GetValue();
    const auto [a, b, c, d, e, f] = matrix;
    const double px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    double l = HUGE_VAL, bo = HUGE_VAL, ri = -HUGE_VAL, t = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        const double x = a * px[i] + c * py[i] + e, y = b * px[i] + d * py[i] + f;
        l = std::min(l, x), ri = std::max(ri, x), bo = std::min(bo, y), t = std::max(t, y);
    }
    // A box without width or height, such as 0 0 0 0, raises the same error as a missing one.
    if (!(l < ri) || !(bo < t)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    box = {l, bo, ri, t};
    return false;
}

std::shared_ptr<FreeType::Face> FontType3::GetFace()
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Helpers::FontType3::GetFace");
}

std::uint32_t FontType3::GetGID(std::string_view)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Helpers::FontType3::GetGID");
}

std::shared_ptr<const ADP::Content::Operators> FontType3::GetCharProc(std::string_view code)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::FontType3::GetCharProc";
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Touch();
    const auto c = std::uint8_t(code[0]);
    std::lock_guard<std::mutex> guard(procsLock);
    if (!procLooked[c]) {
        procs[c] = ProcedureNamed(names[c]);
        // Set only after the lookup returns, and for an empty result too, so a code without a
        // procedure is looked up once and then raises the error below at each call.
        procLooked[c] = true;
    }
    if (!procs[c]) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(unsigned(c)));
    return procs[c];
}

}  // namespace Corvane::Varn::DAL::Helpers
