// Text state and showing: font selection and every shown code handed to the
// pass's text collector with its box, corners and direction.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "morx/Errors.h"
#include "morx/layout/TextCollector.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/Font.h"
#include "varn/adp/Font.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"

namespace Corvane::Morx::PDF {

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979;

double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The distance of an angle in degrees to 0 (either way round).
double AngleToZero(double r)
{
    const double a = std::fabs(std::fmod(r, 360.0));
    return 2 * a > 360 ? std::min(a, 360 - a) : a;
}

int SnapRightAngle(int rot)
{
    for (const int target : {90, 270, 180})
        if (AngleToZero(rot - target) < 3) return target;
    return rot;
}

// The text direction of a text-to-page matrix: rot in whole degrees,
// rotated whether the text counts as turned.
void TextDirection(const agg::trans_affine& m, double fontSize, bool snap, int& rot, bool& rotated)
{
    const double d = fontSize < 0 ? -m.sy : m.sy;
    const double a1 = std::atan2(-m.shy, m.sx) * kDegreesPerRadian;
    const double a2 = std::atan2(-m.shx, -d) * kDegreesPerRadian;
    if (!std::isfinite(a1) || !std::isfinite(a2)) {
        rot = 0, rotated = false;
        return;
    }
    if (std::fabs(a1 - a2) < 3) {
        rot = TextCollector::ReverseAngle(int(RoundAway((a1 + a2) / 2)));
        if (AngleToZero(rot) < 3) rot = 0;
        if (snap) rot = SnapRightAngle(rot);
        rotated = (360 - rot) % 360 != 0;
    } else if (std::fabs(a1) < 1 && std::fabs(a2) < 30) {
        rot = 0, rotated = false;
    } else if (std::fabs(a1 - a2) > 90) {
        rot = TextCollector::ReverseAngle(int(RoundAway(a1)));
        if (snap) rot = SnapRightAngle(rot);
        rotated = false;
    } else {
        rot = TextCollector::ReverseAngle(int(RoundAway((a1 + a2) / 2)));
        rotated = true;
    }
}

bool Finite(double v) { return std::isfinite(v); }

// std::clamp for a finite v, as a maximum then a minimum step.
double ClampCoordinate(double v)
{
    const double low = v < -Draw::kMaxCoordinate ? -Draw::kMaxCoordinate : v;
    return Draw::kMaxCoordinate < low ? Draw::kMaxCoordinate : low;
}

// Whether every value is finite, in one test: v - v is 0 for a finite v
// and NaN for an infinite or NaN one, and a NaN carries through the sum.
template <class... Values>
bool AllFiniteShown(Values... v)
{
    return ((v - v) + ...) == 0;
}

// Whether every value lies within the coordinate bounds (so is finite, and
// ClampCoordinate leaves it as it is), in one test without branches.
template <class... Values>
bool AllWithinBounds(Values... v)
{
    return ((std::fabs(v) <= Draw::kMaxCoordinate) & ...);
}

}  // namespace

// ---- fonts

void Draw::SetFont(const Varn::ADP::Content::Operator_Tf& op)
{
    state->font = FontByName(op.font);
    state->fontSize = op.GetSize();
}

std::shared_ptr<Font> Draw::FontByName(const std::string& name)
{
    if (name.empty() || !resources) return defaultFont;
    // The resources do not change while a content is drawn, nor does what a
    // dictionary gives (FontOfDictionary keeps it): a name found once gives
    // the same font again.
    if (fontNamesOf.GetRep() != resources.GetRep()) {
        fontsByName.clear();
        fontNamesOf = resources;
    }
    if (const auto known = fontsByName.find(name); known != fontsByName.end()) return known->second;
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font> dict;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->font;
        if (!map) return defaultFont;
        const auto it = map->entries.find(name);
        if (it == map->entries.end() || !it->second) return defaultFont;
        dict = it->second;
    }
    std::shared_ptr<Font> font = FontOfDictionary(dict);
    fontsByName.emplace(name, font);
    return font;
}

std::shared_ptr<Font> Draw::FontOfDictionary(const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font>& dict)
{
    if (const auto it = fonts.find(dict.GetRep()); it != fonts.end()) return it->second.font;
    // A dictionary that gives no font is tried once.
    std::shared_ptr<Font> made = defaultFont;
    Guarded([&] { made = pdfDocument->FontOfDictionary(tokenizer->options, dict); });
    fonts.emplace(dict.GetRep(), MadeFont{dict, made});
    return made;
}

// ---- showing

namespace {

// m.premultiply(agg::trans_affine_translation(x, y)), the same sums in the
// same order, without the general product: a shown code moves the text
// matrix by its advance.
// An entry that is not finite turns the product's 0 x entry terms into
// NaN: that case takes the product itself.
[[gnu::noinline]] void PreTranslateInFull(agg::trans_affine& m, double x, double y)
{
    m.premultiply(agg::trans_affine_translation(x, y));
}

// PreTranslate where whether m's linear part is finite is known. The
// translation leaves a finite linear part alone, and each entry of one
// that is not comes out as e + 0 * f, not finite either: the answer holds
// for every code and adjustment of a text-showing operator.
inline void PreTranslateKnown(agg::trans_affine& m, double x, double y, bool linearFinite)
{
    if (!linearFinite) {
        PreTranslateInFull(m, x, y);
        return;
    }
    m.tx = x * m.sx + y * m.shx + m.tx;
    m.ty = x * m.shy + y * m.sy + m.ty;
}

inline void PreTranslate(agg::trans_affine& m, double x, double y)
{
    PreTranslateKnown(m, x, y,
                      std::isfinite(m.sx) && std::isfinite(m.shx) && std::isfinite(m.shy) && std::isfinite(m.sy));
}

// The translation of m.multiply(by) (the same sums in the same order as
// the product): the linear part of the product does not depend on m's
// translation.
void TranslationTimes(const agg::trans_affine& m, const agg::trans_affine& by, double& tx, double& ty)
{
    tx = m.tx * by.sx + m.ty * by.shx + by.tx;
    ty = m.tx * by.shy + m.ty * by.sy + by.ty;
}

bool LinearPartFinite(const agg::trans_affine& m)
{
    return std::isfinite(m.sx) && std::isfinite(m.shx) && std::isfinite(m.shy) && std::isfinite(m.sy);
}

// A later code of a text-showing operator: only the glyph-to-page
// matrix's translation is made again, from the glyph matrix and the text
// matrix (see PlaceCode). Inline in the loop over the codes.
inline void PlaceAgain(const agg::trans_affine& glyph, const agg::trans_affine& text, const agg::trans_affine& ctm,
                       agg::trans_affine& glyphToPage)
{
    double tx = 0, ty = 0;
    agg::trans_affine t = glyph;
    TranslationTimes(t, text, tx, ty);
    t.tx = tx, t.ty = ty;
    TranslationTimes(t, ctm, tx, ty);
    glyphToPage.tx = tx, glyphToPage.ty = ty;
}

}  // namespace

// The glyph-to-page matrix of the code at the text matrix and the code's
// sizes across its line. A code moves the text matrix by its advance, which
// leaves the linear part alone while that is finite (PreTranslate), and
// nothing else they depend on changes within one text-showing operator: so
// the first code of an operator works them out here and the codes after it
// take them (ShowCode), only the glyph matrix's translation made again from
// the text matrix's (PlaceAgain: the same sums as the full products).
// How much longer a glyph's em is along its line than across it on the
// page: the horizontal scaling and any stretch of the text and page
// matrices; 1 for vertical writing and for a matrix without size.
static float StretchOf(const agg::trans_affine& g, bool horizontal)
{
    if (!horizontal) return 1.0f;
    const double along = std::hypot(g.sx, g.shy), up = std::hypot(g.shx, g.sy);
    const double r = along / up;
    return std::isfinite(r) && r > 0.01 && r < 100.0 ? float(r) : 1.0f;
}

void Draw::PlaceCode(ShowRun& run, Font& font, bool horizontal)
{
    const double fs = state->fontSize, th = state->horizontalScaling;
    // The horizontal scaling scales the glyphs of vertical writing too (it
    // leaves their advance down the column alone).
    run.glyph = agg::trans_affine(fs * th, 0, 0, fs, 0, state->rise);
    agg::trans_affine g = run.glyph;
    g.multiply(textMatrix);
    g.multiply(state->ctm);
    run.glyphToPage = g;
    run.stretch = StretchOf(g, horizontal);
    agg::trans_affine m = textMatrix;
    m.multiply(state->ctm);
    const double d = fs < 0 ? -m.sy : m.sy;
    run.det = std::sqrt(std::fabs(m.sx * d - m.shx * m.shy));
    Font::Box box = font.GetBoundingBox();
    if (!(box[0] < box[2]) || !(box[1] < box[3]) || !Finite(box[1]) || !Finite(box[3])) box = {0, 0, 1, 1};
    // A Type 3 font's box may hold far more than any of its glyphs (a box
    // of ten ems for glyphs of one): its glyphs are measured by their
    // advance, one em across, instead.
    if (box[3] - box[1] > 2.0) {
        const auto& library = font.GetLibraryFont();
        if (library && std::string_view(library->Kind()) == "Type3") box = {0, 0, 1, 1};
    }
    run.low = std::min(box[1], box[3]), run.high = std::max(box[1], box[3]);
    run.height = std::fabs(fs) * run.det;
    run.baseline = 0;
    if (passType == 0 && options->BoundingBoxMode != 0) {
        const Font::Box modeBox = font.GetBoundingBox(options->BoundingBoxMode);
        if (modeBox[1] < modeBox[3] && Finite(modeBox[1]) && Finite(modeBox[3])) {
            run.baseline = modeBox[1];
            run.height = (modeBox[3] - modeBox[1]) * std::fabs(fs) * run.det;
        }
    }
    run.ready = true;
    run.reusable = LinearPartFinite(textMatrix);
    run.placed = nullptr;
}

bool Draw::DrawOperator_TJ(const Varn::ADP::Content::Operator_TJ& op)
{
    if (!state->font) return true;
    const double fs = state->fontSize, th = state->horizontalScaling;
    const std::shared_ptr<Varn::DAL::Helpers::BasicFont>& library = state->font->GetLibraryFont();
    const bool horizontal = !library || library->IsHorizontal();
    // Vertical writing runs down its column: its direction is that of text
    // space's downward axis, a quarter turn clockwise from its x axis.
    agg::trans_affine m = horizontal ? agg::trans_affine() : agg::trans_affine(0, -1, 1, 0, 0, 0);
    m.multiply(textMatrix);
    m.multiply(state->ctm);
    int rot = 0;
    bool rotated = false;
    DirectionOf(m, fs, options->ConvertRotatedText, rot, rotated);
    const bool rotatedOut = options->ConvertRotatedText && rotated;
    if (rot % 360 != 0 && !TokenizationDone()) ++statistics.rotatedTextRuns;
    if (!tokenizer->drawSettings.convertText) {
        if (!rotatedOut) return false;
        tokenizer->rotatedText = tokenizer->rotatedTextOrInlineImage = true;
    }
    const bool type3 = library && std::string_view(library->Kind()) == "Type3";
    ShowRun run;
    // Whether the codes go to the collector (those with a text do): nothing
    // it depends on changes within the operator, nor do the drawer's
    // scratch record's direction, order, colour and font.
    run.convertible = (state->renderMode != 3 || options->ConvertInvisibleText ||
                       markedContent.GetConvertInvisibleText()) &&
                      !markedContent.GetDoNotConvert() && !rotatedOut && !TokenizationDone();
    if (run.convertible) {
        ShownCode& shown = scratchCode;
        shown.horizontal = horizontal;
        shown.rot = rot;
        shown.drawValue = drawOrder;
        shown.colour = state->colors.fillColor;
        if (shown.font != state->font) shown.font = state->font;
        run.usual = horizontal && placementReuse && collector && (!options->ApplyTextClip || state->clipIsRect);
    }
    run.linearFinite = LinearPartFinite(textMatrix);
    // Showing a code changes nothing of the graphics state but the text
    // matrix: the font, its size and the spacings hold for all codes.
    Font& font = *state->font;
    const double charSpacing = state->charSpacing, wordSpacing = state->wordSpacing;
    const agg::trans_affine& ctm = state->ctm;
    const std::vector<Varn::ADP::Content::Operator_TJ::Item>& items = op.Items();
    // The next code is byte at of item i.
    std::size_t i = 0, at = 0;
    while (i < items.size()) {
        // Once the run's first code placed it, the usual codes and the
        // adjustments between them go the short way.
        if (run.usual && run.ready && run.reusable && run.linearFinite && spanText.empty()) {
            ShowUsualItems(items, i, at, font, type3, run);
            if (i >= items.size()) break;
        }
        const auto& item = items[i];
        if (item.IsAdjustment()) {
            // A position adjustment moves by the number alone: the character
            // spacing belongs to the shown codes.
            const double a = item.AsAdjTS();
            const double x = horizontal ? a * fs * th : 0, y = horizontal ? 0 : a * fs;
            if (placementReuse) PreTranslateKnown(textMatrix, x, y, run.linearFinite);
            else PreTranslate(textMatrix, x, y);
            ++i;
            continue;
        }
        const std::string_view bytes = item.AsStr();
        if (at >= bytes.size()) {
            ++i, at = 0;
            continue;
        }
        at += ShowCode(bytes.substr(at), font, fs, th, charSpacing, wordSpacing, ctm, horizontal, type3, run);
    }
    return true;
}

inline std::size_t Draw::ShowCode(std::string_view bytes, Font& font, double fs, double th, double charSpacing,
                                  double wordSpacing, const agg::trans_affine& ctm, bool horizontal, bool type3,
                                  ShowRun& run)
{
    // A simple font's codes are one byte each, their widths and texts read
    // once per font.
    const Font::OneByteCode* known = font.GetOneByteCode(static_cast<unsigned char>(bytes[0]));
    std::size_t n = 1;
    if (!known) {
        const std::uint32_t size = font.GetCharCodeSize(bytes);
        if (size == 0) return 1;
        n = std::min<std::size_t>(size, bytes.size());
    }
    const std::string_view code = bytes.substr(0, n);
    double w = known ? known->width : font.GetCharWidth_(code);
    if (!Finite(w)) w = 0;

    // The text: inside an ActualText span each code takes one code point
    // of the span's text, and codes after it is used up take none. A
    // simple font's code is shown with the font's own text, not a copy.
    const std::wstring* text = &shownText;
    const bool inSpan = !spanText.empty();
    if (inSpan) {
        shownText.clear();
        if (!spanLeft.empty()) {
            shownText.assign(1, spanLeft.front());
            spanLeft.erase(0, 1);
        }
        SanitizeGlyphText(shownText, glyphText);
    } else if (known) {
        text = &known->text;
    } else {
        shownText = font.GetUnicodeValue(code);
        SanitizeGlyphText(shownText, glyphText);
    }

    const double ws = n == 1 && code[0] == ' ' ? wordSpacing : 0.0;
    const bool convert = run.convertible && !text->empty();
    if (convert) {
        // The usual code goes from here; the others are built in the drawer's
        // scratch record, and one held back for its span copied out with its text.
        ShownCode* shown = &scratchCode;
        if (run.ready && run.reusable && placementReuse) PlaceAgain(run.glyph, textMatrix, ctm, run.glyphToPage);
        else PlaceCode(run, font, horizontal);
        const double det = run.det, low = run.low, high = run.high, height = run.height;
        const double advance = std::fabs(fs * w * th) * det;
        if (!(run.usual && !inSpan && text->size() == 1 &&
              EmitUsualCode(run, std::min(w, 0.0), std::max(w, 0.0), advance, type3 ? advance : height, (*text)[0]))) {
            shown->baseline = run.baseline, shown->glyphToPage = run.glyphToPage;
            if (horizontal) {
                shown->x0 = std::min(w, 0.0), shown->x1 = std::max(w, 0.0);
                shown->y0 = low, shown->y1 = high;
                shown->advance = advance, shown->across = type3 ? advance : height;
            } else {
                // Vertical writing: the code hangs below its origin, one em
                // wide and its advance long.
                shown->x0 = -0.5, shown->x1 = 0.5;
                shown->y0 = std::min(w, 0.0), shown->y1 = std::max(w, 0.0);
                shown->advance = std::fabs(fs * w) * det, shown->across = std::fabs(fs * th) * det;
            }
            if (inSpan) {
                // Held back: the span's next character, or its end, lets it go.
                FlushPendingCode();
                pendingCode = std::make_unique<ShownCode>(*shown);
                pendingCode->text = *text;
            } else {
                EmitCode(*shown, *text);
            }
        }
    } else if (inSpan && pendingCode && pendingCode->horizontal && horizontal && run.convertible && w > 0) {
        // A code of the span after its text ran out (a Thai sara am shown
        // as two glyphs, its text given once): its ink is still the span's,
        // so the character held back reaches over it, and the word does
        // not read a gap where the glyph stands.
        if (run.ready && run.reusable && placementReuse) PlaceAgain(run.glyph, textMatrix, ctm, run.glyphToPage);
        else PlaceCode(run, font, horizontal);
        double ex = w, ey = run.baseline;
        run.glyphToPage.transform(&ex, &ey);
        agg::trans_affine inverse = pendingCode->glyphToPage;
        if (std::fabs(inverse.determinant()) > 1e-300) {
            inverse.invert();
            double px = ex, py = ey;
            inverse.transform(&px, &py);
            if (std::isfinite(px) && px > pendingCode->x1) {
                double ax = pendingCode->x0, ay = pendingCode->baseline, bx = px, by = pendingCode->baseline;
                pendingCode->glyphToPage.transform(&ax, &ay);
                pendingCode->glyphToPage.transform(&bx, &by);
                const double advance = std::hypot(bx - ax, by - ay);
                if (std::isfinite(advance)) pendingCode->x1 = px, pendingCode->advance = advance;
            }
        }
    }
    const double x = horizontal ? (w * fs + charSpacing + ws) * th : 0;
    const double y = horizontal ? 0 : w * fs + charSpacing + ws;
    if (placementReuse) PreTranslateKnown(textMatrix, x, y, run.linearFinite);
    else PreTranslate(textMatrix, x, y);
    return n;
}

namespace {

// Whether enough of a box lies inside what it shares with another (the
// inside of the box, or of the clip): 30 % of its width and of its height.
inline bool EnoughInside(const double box[4], const double inside[4])
{
    const double width = box[2] - box[0], height = box[3] - box[1];
    return inside[2] - inside[0] >= 0.3 * width && inside[3] - inside[1] >= 0.3 * height &&
           inside[2] > inside[0] - 1e-9 && inside[3] > inside[1] - 1e-9;
}

// BoxVisible for a rectangular clip c, inline for the glyph loop.
inline bool BoxVisibleInRect(const double box[4], const double c[4])
{
    const double inside[4] = {std::max(box[0], c[0]), std::max(box[1], c[1]), std::min(box[2], c[2]),
                              std::min(box[3], c[3])};
    return EnoughInside(box, inside);
}

}  // namespace

bool Draw::BoxVisible(const double box[4]) const
{
    if (state->clipIsRect) return BoxVisibleInRect(box, state->clipRect);
    agg::path_storage unit, result;
    unit.move_to(box[0], box[1]);
    unit.line_to(box[2], box[1]);
    unit.line_to(box[2], box[3]);
    unit.line_to(box[0], box[3]);
    unit.close_polygon();
    agg::trans_affine identity;
    if (state->clipPolygons) {
        Intersect(unit, identity, 1, *state->clipPolygons, state->clipRule, result);
    } else {
        agg::path_storage clip = *state->clipPath;
        Intersect(unit, identity, 1, clip, identity, state->clipRule, result);
    }
    if (result.total_vertices() < 3) return false;
    double inside[4] = {1e300, 1e300, -1e300, -1e300};
    for (unsigned i = 0; i < result.total_vertices(); ++i) {
        double x, y;
        if (!agg::is_vertex(result.vertex(i, &x, &y))) continue;
        inside[0] = std::min(inside[0], x), inside[1] = std::min(inside[1], y);
        inside[2] = std::max(inside[2], x), inside[3] = std::max(inside[3], y);
    }
    return EnoughInside(box, inside);
}

inline void Draw::CountDirection(wchar_t c, int rot)
{
    if (c == L' ') return;
    auto& d = tokenizer->directionCounts;
    switch (rot) {
    case 0: ++d[0]; break;
    case 90: ++d[1], ++tokenizer->rotatedCharCount; break;
    case 180: ++d[2], ++tokenizer->rotatedCharCount; break;
    case 270: ++d[3], ++tokenizer->rotatedCharCount; break;
    default: ++tokenizer->rotatedCharCount; break;
    }
}

namespace {

// Two doubles side by side (x and y of a point, or a box's two ends), and
// the lane masks of their comparisons; each lane takes the same steps as
// the scalar sums do.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

inline Pair PairOf(double x, double y) { return Pair{x, y}; }

// The lanes of p within the coordinate bounds (so finite), as AllWithinBounds.
inline PairMask PairWithinBounds(Pair p)
{
    const PairMask magnitude = reinterpret_cast<PairMask>(p) & PairMask{0x7FFFFFFFFFFFFFFFll, 0x7FFFFFFFFFFFFFFFll};
    return reinterpret_cast<Pair>(magnitude) <= Pair{Draw::kMaxCoordinate, Draw::kMaxCoordinate};
}


// std::min and std::max of each lane (the first of equal values wins).
inline Pair PairMin(Pair a, Pair b) { return b < a ? b : a; }
inline Pair PairMax(Pair a, Pair b) { return a < b ? b : a; }

// Whether both lanes of all four points lie within the coordinate bounds
// (PairWithinBounds of each), in one test.
inline bool PairsWithinBounds(Pair a, Pair b, Pair c, Pair d)
{
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(Draw::kMaxCoordinate);
    const auto within = [&](Pair p) { return _mm_cmple_pd(_mm_andnot_pd(sign, __m128d(p)), limit); };
    return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(within(a), within(b)), _mm_and_pd(within(c), within(d)))) == 3;
#else
    const PairMask m = PairWithinBounds(a) & PairWithinBounds(b) & PairWithinBounds(c) & PairWithinBounds(d);
    return m[0] & m[1];
#endif
}

// BoxVisibleInRect for the box low..high and the clip clipLow..clipHigh,
// both lanes at a time.
inline bool PairBoxVisible(Pair low, Pair high, Pair clipLow, Pair clipHigh)
{
    const Pair insideLow = PairMax(low, clipLow), insideHigh = PairMin(high, clipHigh);
#if defined(__SSE2__)
    const __m128d enoughWide = _mm_cmpge_pd(__m128d(insideHigh - insideLow), __m128d(0.3 * (high - low)));
    const __m128d notEmpty = _mm_cmpgt_pd(__m128d(insideHigh), __m128d(insideLow - 1e-9));
    return _mm_movemask_pd(_mm_and_pd(enoughWide, notEmpty)) == 3;
#else
    const PairMask enough = (insideHigh - insideLow >= 0.3 * (high - low)) & (insideHigh > insideLow - 1e-9);
    return enough[0] & enough[1];
#endif
}

}  // namespace

// EmitCode for the usual code: one unit of horizontal writing (run.usual:
// within the bounds, a rectangular clip or none), its box x0..x1 across.
// The same sums and tests in the same order, two lanes at a time, inline
// in the glyph loop. False (nothing done) for every other code.
inline bool Draw::EmitUsualCode(const ShowRun& run, double x0, double x1, double advance, double across, wchar_t c)
{
    const ShownCode& s = scratchCode;
    const bool clipped = options->ApplyTextClip;
    if (!AllFiniteShown(advance, across)) return false;
    const agg::trans_affine& g = run.glyphToPage;
    // g.transform of (x, y): x * sx + y * shx + tx across, x * shy + y * sy
    // + ty up.
    const Pair along = PairOf(g.sx, g.shy), up = PairOf(g.shx, g.sy), shift = PairOf(g.tx, g.ty);
    // The whole box: the quotients of EmitCode are 0 and 1.
    const double ax = x0 + (x1 - x0) * 0.0, bx = x0 + (x1 - x0) * 1.0;
    const double top = run.high, bottom = run.low;
    const Pair o = ax * along + run.baseline * up + shift;
    const Pair c1 = ax * along + top * up + shift;
    const Pair c2 = bx * along + top * up + shift;
    const Pair c3 = ax * along + bottom * up + shift;
    const PairMask within = PairWithinBounds(o) & PairWithinBounds(c1) & PairWithinBounds(c2) & PairWithinBounds(c3);
    if (!(within[0] & within[1])) return false;
    const Pair c4 = c2 + c3 - c1;
    const Pair low = PairMin(PairMin(c1, c2), PairMin(c3, c4)), high = PairMax(PairMax(c1, c2), PairMax(c3, c4));
    if (clipped) {
        // BoxVisibleInRect.
        const double* const r = state->clipRect;
        const Pair insideLow = PairMax(low, PairOf(r[0], r[1])), insideHigh = PairMin(high, PairOf(r[2], r[3]));
        const PairMask enough = (insideHigh - insideLow >= 0.3 * (high - low)) & (insideHigh > insideLow - 1e-9);
        if (!(enough[0] & enough[1])) return true;
    }
    CollectedBox box;
    box.x = double(float(o[0]));
    box.y = double(float(o[1]));
    box.width = std::min(advance, kMaxCoordinate);
    box.height = std::min(across, kMaxCoordinate);
    GlyphGeometry corners;
    corners.origin = {c1[0], c1[1]};
    corners.along = {c2[0], c2[1]};
    corners.up = {c3[0], c3[1]};
    collector->AddGlyph(c, box, s.rot, corners, s.drawValue, s.colour, s.FontOf(), run.stretch);
    CountDirection(c, s.rot);
    return true;
}

// The placements kept for the font and run values given: the set made for
// them, or the one used longest ago (or a new one) started over for them.
Draw::PlacedCodes& Draw::PlacedCodesOf(const Font& font, const double (&key)[17], bool type3)
{
    ++placedUses;
    PlacedCodes* oldest = nullptr;
    for (const std::unique_ptr<PlacedCodes>& set : placedSets) {
        if (set->font == &font && set->type3 == type3 && std::memcmp(set->key, key, sizeof key) == 0) {
            set->lastUse = placedUses;
            return *set;
        }
        if (!oldest || set->lastUse < oldest->lastUse) oldest = set.get();
    }
    if (placedSets.size() < kPlacedSets) {
        placedSets.push_back(TakePlacedCodes());
        oldest = placedSets.back().get();
    }
    PlacedCodes& set = *oldest;
    set.font = &font;
    set.type3 = type3;
    std::memcpy(set.key, key, sizeof key);
    set.lastUse = placedUses;
    // Entries of an earlier stamp count for nothing.
    if (++set.stamp == 0) {
        for (PlacedCode& code : set.codes) code.stamp = 0;
        set.stamp = 1;
    }
    return set;
}

// The sets of placements the finished drawers gave back. A page's drawer
// may finish on another thread than the one that drew it (the text reader
// drops it), hence the lock.
struct Draw::SparePlacedCodes {
    std::mutex lock;
    std::vector<std::unique_ptr<PlacedCodes>> sets;
};

namespace {
// The sets of the drawers that may be alive at once (the pages drawn ahead
// and the one being read) are enough.
constexpr std::size_t kMaxSparePlacedCodes = 24;
}  // namespace

// Left alive to the end of the process, so that a drawer finishing late
// still finds it.
Draw::SparePlacedCodes& Draw::SparePlaced()
{
    static SparePlacedCodes* const spare = new SparePlacedCodes;
    return *spare;
}

std::unique_ptr<Draw::PlacedCodes> Draw::TakePlacedCodes()
{
    SparePlacedCodes& spare = SparePlaced();
    {
        const std::lock_guard<std::mutex> hold(spare.lock);
        if (!spare.sets.empty()) {
            std::unique_ptr<PlacedCodes> set = std::move(spare.sets.back());
            spare.sets.pop_back();
            return set;
        }
    }
    return std::unique_ptr<PlacedCodes>(new PlacedCodes);
}

void Draw::GiveBackPlacedCodes(std::vector<std::unique_ptr<PlacedCodes>>& sets)
{
    if (sets.empty()) return;
    SparePlacedCodes& spare = SparePlaced();
    const std::lock_guard<std::mutex> hold(spare.lock);
    for (std::unique_ptr<PlacedCodes>& set : sets)
        if (spare.sets.size() < kMaxSparePlacedCodes) spare.sets.push_back(std::move(set));
    sets.clear();
}

// The entry of a usual code (byte) for the run: the sums ShowUsualItems
// would make of its width, up to the glyph's shift.
void Draw::PlaceUsualCode(PlacedCode& p, const void* code, double width, bool shown, unsigned char byte,
                          std::uint32_t stamp, bool type3, const ShowRun& run)
{
    const GraphicsState& gs = *state;
    const double fs = gs.fontSize, th = gs.horizontalScaling;
    const agg::trans_affine& g = run.glyphToPage;
    const Pair along = PairOf(g.sx, g.shy), up = PairOf(g.shx, g.sy);
    double w = width;
    std::memcpy(&p.widthBits, &width, sizeof p.widthBits);
    if (!Finite(w)) w = 0;
    const double ws = byte == ' ' ? gs.wordSpacing : 0.0;
    p.code = code, p.stamp = stamp;
    p.shown = shown;
    if (p.shown) {
        const double advance = std::fabs(fs * w * th) * run.det;
        const double across = type3 ? advance : run.height;
        const double x0 = std::min(w, 0.0), x1 = std::max(w, 0.0);
        p.finite = AllFiniteShown(advance, across);
        const double ax = x0 + (x1 - x0) * 0.0, bx = x0 + (x1 - x0) * 1.0;
        // The corners' sums up to the shift, which comes last.
        const Pair o = ax * along + run.baseline * up, c1 = ax * along + run.high * up,
                   c2 = bx * along + run.high * up, c3 = ax * along + run.low * up;
        p.o[0] = o[0], p.o[1] = o[1], p.c1[0] = c1[0], p.c1[1] = c1[1];
        p.c2[0] = c2[0], p.c2[1] = c2[1], p.c3[0] = c3[0], p.c3[1] = c3[1];
        p.width = std::min(advance, kMaxCoordinate);
        p.height = std::min(across, kMaxCoordinate);
    }
    // PreTranslateKnown by (x, 0).
    const double x = (w * fs + gs.charSpacing + ws) * th;
    const Pair step = x * PairOf(textMatrix.sx, textMatrix.shy) + 0.0 * PairOf(textMatrix.shx, textMatrix.sy);
    p.step[0] = step[0], p.step[1] = step[1];
}

// ShowCode and EmitUsualCode for the codes of a simple font with one unit
// of text or none, and the adjustments between them, the run's placement
// taken from its first code and no ActualText span in force: the same sums
// and tests in the same order, with what the codes share (the matrices'
// entries and their products with the box's fixed ends) read once. What a
// code's sums before its shift give depends on its width and the run's
// values alone: PlacedCodes keeps them by byte for the font while those
// values stay the same bit for bit, from run to run. A code it cannot take
// (one of more units, a longer one, or one off the bounds) it leaves to
// ShowCode, the text matrix moved up to it.
void Draw::ShowUsualItems(const std::vector<Varn::ADP::Content::Operator_TJ::Item>& items, std::size_t& i,
                          std::size_t& at, Font& font, bool type3, ShowRun& run)
{
    const GraphicsState& gs = *state;
    const double fs = gs.fontSize, th = gs.horizontalScaling;
    const agg::trans_affine& ctm = gs.ctm;
    const bool clipped = options->ApplyTextClip;
    const Pair clipLow = PairOf(gs.clipRect[0], gs.clipRect[1]), clipHigh = PairOf(gs.clipRect[2], gs.clipRect[3]);
    const ShownCode& s = scratchCode;
    const int rot = s.rot;
    const std::shared_ptr<Morx::Font>& shownFont = s.FontOf();
    TextCollector& sink = *collector;
    // PlaceAgain: the glyph matrix's translation times the text matrix's
    // linear part, then the text matrix's translation added, then times the
    // page matrix.
    const agg::trans_affine& glyph = run.glyph;
    const Pair glyphShift = PairOf(glyph.tx * textMatrix.sx + glyph.ty * textMatrix.shx,
                                   glyph.tx * textMatrix.shy + glyph.ty * textMatrix.sy);
    const Pair pageAlong = PairOf(ctm.sx, ctm.shy), pageUp = PairOf(ctm.shx, ctm.sy), pageShift = PairOf(ctm.tx, ctm.ty);
    // PreTranslateKnown by (x, 0).
    const Pair textAlong = PairOf(textMatrix.sx, textMatrix.shy);
    const Pair textUpZero = 0.0 * PairOf(textMatrix.shx, textMatrix.sy);
    Pair textShift = PairOf(textMatrix.tx, textMatrix.ty);
    if (!run.placed) {
        // Every value the entries' sums read but the width.
        const agg::trans_affine& g = run.glyphToPage;
        const double key[17] = {gs.fontSize,    gs.horizontalScaling, run.det,        run.height,     gs.wordSpacing,
                                gs.charSpacing, g.sx,                 g.shy,          g.shx,          g.sy,
                                run.baseline,   run.high,             run.low,        textMatrix.sx,  textMatrix.shy,
                                textMatrix.shx, textMatrix.sy};
        run.placed = &PlacedCodesOf(font, key, type3);
    }
    PlacedCode* const placed = run.placed->codes;
    const std::uint32_t stamp = run.placed->stamp;
    const auto load = [](const double(&v)[2]) { return PairOf(v[0], v[1]); };
    // The record's fields that stay the same, read once.
    const int drawValue = s.drawValue;
    const std::uint32_t colour = s.colour;
    // Where it is, in locals while it goes on.
    std::size_t k = i, from = at;
    for (; k < items.size(); ++k, from = 0) {
        const Varn::ADP::Content::Operator_TJ::Item& item = items[k];
        if (item.IsAdjustment()) {
            // As DrawOperator_TJ moves by it.
            const double x = item.AsAdjTS() * fs * th;
            textShift = x * textAlong + textUpZero + textShift;
            textMatrix.tx = textShift[0], textMatrix.ty = textShift[1];
            continue;
        }
        const std::string_view bytes = item.AsStr();
        for (std::size_t n = from; n < bytes.size(); ++n) {
            const unsigned char byte = static_cast<unsigned char>(bytes[n]);
            const Font::OneByteCode* known = font.GetOneByteCode(byte);
            if (!known) {
                i = k, at = n;
                return;
            }
            PlacedCode& p = placed[byte];
            std::uint64_t widthBits = 0;
            std::memcpy(&widthBits, &known->width, sizeof widthBits);
            if (p.stamp != stamp || p.code != known || p.widthBits != widthBits)
                PlaceUsualCode(p, known, known->width, !known->text.empty(), byte, stamp, type3, run);
            if (p.shown) {
                if (!p.finite) {
                    i = k, at = n;
                    return;
                }
                const Pair t = glyphShift + textShift;
                const Pair shift = t[0] * pageAlong + t[1] * pageUp + pageShift;
                if (known->text.size() > 1) {
                    if (!ShowUsualUnits(known->text, known->width, shift[0], shift[1], type3, run)) {
                        i = k, at = n;
                        return;
                    }
                    textShift = load(p.step) + textShift;
                    textMatrix.tx = textShift[0], textMatrix.ty = textShift[1];
                    continue;
                }
                const Pair o = load(p.o) + shift;
                const Pair c1 = load(p.c1) + shift;
                const Pair c2 = load(p.c2) + shift;
                const Pair c3 = load(p.c3) + shift;
                if (!PairsWithinBounds(o, c1, c2, c3)) {
                    i = k, at = n;
                    return;
                }
                const Pair c4 = c2 + c3 - c1;
                const Pair low = PairMin(PairMin(c1, c2), PairMin(c3, c4));
                const Pair high = PairMax(PairMax(c1, c2), PairMax(c3, c4));
                if (!clipped || PairBoxVisible(low, high, clipLow, clipHigh)) {
                    const wchar_t c = known->text[0];
                    sink.AddGlyphFilled(shownFont, [&](CollectedGlyph& added) {
                        added.character = c;
                        added.box.x = double(float(o[0]));
                        added.box.y = double(float(o[1]));
                        added.box.width = p.width;
                        added.box.height = p.height;
                        added.rotation = rot;
                        added.corners.origin = {c1[0], c1[1]};
                        added.corners.along = {c2[0], c2[1]};
                        added.corners.up = {c3[0], c3[1]};
                        added.drawValue = drawValue;
                        added.colour = colour;
                        added.stretch = run.stretch;
                    });
                    CountDirection(c, rot);
                }
            }
            textShift = load(p.step) + textShift;
            textMatrix.tx = textShift[0], textMatrix.ty = textShift[1];
        }
    }
    i = k, at = 0;
}

// EmitCode for a usual code of more than one unit of text, its glyph's
// shift (tx, ty) the one the loop of ShowUsualItems makes: each unit's part
// of the box placed and tested the same way. False (nothing done) when a
// unit lies off the coordinate bounds or the code's sizes are not finite,
// which EmitCode takes the other way.
bool Draw::ShowUsualUnits(const std::wstring& text, double width, double tx, double ty, bool type3,
                          const ShowRun& run)
{
    const GraphicsState& gs = *state;
    const double fs = gs.fontSize, th = gs.horizontalScaling;
    double w = width;
    if (!Finite(w)) w = 0;
    const double advance = std::fabs(fs * w * th) * run.det;
    const double across = type3 ? advance : run.height;
    if (!AllFiniteShown(advance, across)) return false;
    const double x0 = std::min(w, 0.0), x1 = std::max(w, 0.0);
    const agg::trans_affine& g = run.glyphToPage;
    const Pair along = PairOf(g.sx, g.shy), up = PairOf(g.shx, g.sy), shift = PairOf(tx, ty);
    const std::size_t units = text.size();
    // The unit's corners: x along the box, y up.
    const auto corners = [&](std::size_t k, Pair& o, Pair& c1, Pair& c2, Pair& c3) {
        const double f0 = double(k) / double(units), f1 = double(k + 1) / double(units);
        const double ax = x0 + (x1 - x0) * f0, bx = x0 + (x1 - x0) * f1;
        o = ax * along + run.baseline * up + shift;
        c1 = ax * along + run.high * up + shift;
        c2 = bx * along + run.high * up + shift;
        c3 = ax * along + run.low * up + shift;
    };
    Pair o, c1, c2, c3;
    for (std::size_t k = 0; k < units; ++k) {
        corners(k, o, c1, c2, c3);
        if (!PairsWithinBounds(o, c1, c2, c3)) return false;
    }
    const bool clipped = options->ApplyTextClip;
    const Pair clipLow = PairOf(gs.clipRect[0], gs.clipRect[1]), clipHigh = PairOf(gs.clipRect[2], gs.clipRect[3]);
    const ShownCode& s = scratchCode;
    const std::size_t firstRecord = collector->Size();
    CollectedBox box;
    box.width = std::min(advance / double(units), kMaxCoordinate);
    box.height = std::min(across, kMaxCoordinate);
    for (std::size_t k = 0; k < units; ++k) {
        corners(k, o, c1, c2, c3);
        const Pair c4 = c2 + c3 - c1;
        const Pair low = PairMin(PairMin(c1, c2), PairMin(c3, c4));
        const Pair high = PairMax(PairMax(c1, c2), PairMax(c3, c4));
        if (clipped && !PairBoxVisible(low, high, clipLow, clipHigh)) continue;
        box.x = double(float(o[0]));
        box.y = double(float(o[1]));
        GlyphGeometry placed;
        placed.origin = {c1[0], c1[1]};
        placed.along = {c2[0], c2[1]};
        placed.up = {c3[0], c3[1]};
        collector->AddGlyph(text[k], box, s.rot, placed, s.drawValue, s.colour, s.FontOf(), run.stretch);
        CountDirection(text[k], s.rot);
    }
    collector->MarkGlyphUnits(firstRecord, collector->Size());
    return true;
}

void Draw::EmitCode(const ShownCode& s, const std::wstring& text)
{
    if (!collector) CORVANE_THROW(notInitialized, "Corvane::Morx::PDF::Draw::DrawOperator_TJ");
    const std::size_t units = text.size();
    const std::size_t firstRecord = collector->Size();
    // (A span's text is turned, if at all, over the whole span.)
    struct UnitsMarker {
        TextCollector& c;
        std::size_t from;
        bool several;
        bool turn;
        ~UnitsMarker()
        {
            if (several) c.MarkGlyphUnits(from, c.Size(), turn);
        }
    } marker{*collector, firstRecord, units > 1, spanText.empty()};
    const agg::trans_affine& g = s.glyphToPage;
    const float stretch = StretchOf(g, s.horizontal);
    // One unit (the usual case) takes all of the box: the quotients below
    // are then 0 and 1 exactly, without dividing.
    const bool whole = units == 1;
    for (std::size_t k = 0; k < units; ++k) {
        const double f0 = whole ? 0.0 : double(k) / double(units), f1 = whole ? 1.0 : double(k + 1) / double(units);
        // The unit's part of the code's box, in glyph space: along x for
        // horizontal writing, down y for vertical writing.
        double ax, bx, top, bottom;
        if (s.horizontal) {
            ax = s.x0 + (s.x1 - s.x0) * f0, bx = s.x0 + (s.x1 - s.x0) * f1;
            top = s.y1, bottom = s.y0;
        } else {
            ax = s.x0, bx = s.x1;
            top = s.y1 - (s.y1 - s.y0) * f0, bottom = s.y1 - (s.y1 - s.y0) * f1;
        }
        double ox = ax, oy = s.horizontal ? s.baseline : bottom;
        double c1x = ax, c1y = top, c2x = bx, c2y = top, c3x = ax, c3y = bottom;
        if (!s.horizontal) {
            // A glyph of vertical writing is laid along its column, as text
            // turned a quarter clockwise: it starts at the top of its cell's
            // left edge, runs down, its head on the right.
            oy = top;
            c1x = bx, c1y = top, c2x = bx, c2y = bottom, c3x = ax, c3y = top;
        }
        g.transform(&ox, &oy);
        g.transform(&c1x, &c1y);
        g.transform(&c2x, &c2y);
        g.transform(&c3x, &c3y);
        // A character at no place on the page is left out, one far off it
        // clamped; the usual one, within the bounds, needs neither.
        if (!(placementReuse && AllWithinBounds(ox, oy, c1x, c1y, c2x, c2y, c3x, c3y) &&
              AllFiniteShown(s.advance, s.across))) {
            if (!AllFiniteShown(ox, oy, c1x, c1y, c2x, c2y, c3x, c3y, s.advance, s.across)) continue;
            ox = ClampCoordinate(ox), oy = ClampCoordinate(oy);
            c1x = ClampCoordinate(c1x), c1y = ClampCoordinate(c1y);
            c2x = ClampCoordinate(c2x), c2y = ClampCoordinate(c2y);
            c3x = ClampCoordinate(c3x), c3y = ClampCoordinate(c3y);
        }
        const double c4x = c2x + c3x - c1x, c4y = c2y + c3y - c1y;
        // Pairwise, which compiles to plain minimum and maximum steps; the
        // first of equal values wins, as with the list forms.
        const double bounds[4] = {std::min(std::min(c1x, c2x), std::min(c3x, c4x)),
                                  std::min(std::min(c1y, c2y), std::min(c3y, c4y)),
                                  std::max(std::max(c1x, c2x), std::max(c3x, c4x)),
                                  std::max(std::max(c1y, c2y), std::max(c3y, c4y))};
        if (options->ApplyTextClip &&
            !(state->clipIsRect ? BoxVisibleInRect(bounds, state->clipRect) : BoxVisible(bounds)))
            continue;
        CollectedBox box;
        box.x = double(float(ox));
        box.y = double(float(oy));
        const double share = whole ? s.advance : s.advance / double(units);
        box.width = std::min(share, kMaxCoordinate);
        box.height = std::min(s.across, kMaxCoordinate);
        GlyphGeometry corners;
        corners.origin = {c1x, c1y};
        corners.along = {c2x, c2y};
        corners.up = {c3x, c3y};
        collector->AddGlyph(text[k], box, s.rot, corners, s.drawValue, s.colour, s.FontOf(), stretch);
        CountDirection(text[k], s.rot);
    }
}

namespace {

// The same double, bit for bit (0 and -0 differ; NaN matches nothing).
bool Same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

}  // namespace

// TextDirection, with the last answer kept: it depends on the linear part of
// the text-to-page matrix alone (the down entry turned with the size's sign),
// which the operators of a text object mostly share.
void Draw::DirectionOf(const agg::trans_affine& m, double fontSize, bool snap, int& rot, bool& rotated)
{
    const double d = fontSize < 0 ? -m.sy : m.sy;
    DirectionMemo& k = lastDirection;
    if (k.known && k.snap == snap && Same(k.sx, m.sx) && Same(k.shy, m.shy) && Same(k.shx, m.shx) && Same(k.d, d)) {
        rot = k.rot, rotated = k.rotated;
        return;
    }
    TextDirection(m, fontSize, snap, rot, rotated);
    k.known = true, k.snap = snap, k.sx = m.sx, k.shy = m.shy, k.shx = m.shx, k.d = d;
    k.rot = rot, k.rotated = rotated;
}

void Draw::FlushPendingCode()
{
    if (!pendingCode) return;
    std::unique_ptr<ShownCode> shown = std::move(pendingCode);
    // A span's text is in reading order: the order repairs leave it so.
    const std::size_t from = collector ? collector->Size() : 0;
    EmitCode(*shown, shown->text);
    if (collector) collector->MarkReplacementText(from, collector->Size());
}

void Draw::SyncActualText()
{
    const std::wstring& now = markedContent.GetActualText();
    if (now == spanText) return;
    // The span in force ended (or another began): what is left of its text
    // joins its last character.
    if (pendingCode && !spanLeft.empty()) {
        std::wstring rest = spanLeft;
        SanitizeGlyphText(rest, glyphText);
        pendingCode->text += rest;
    }
    spanLeft.clear();
    Guarded([&] { FlushPendingCode(); });
    pendingCode.reset();
    // A right-to-left span: its text, given out in drawing order, is laid
    // over its glyphs from the right, as its line is shown.
    if (collector && !spanText.empty()) collector->ShowSpanRightToLeft(spanFirstRecord, collector->Size());
    spanText = now;
    spanLeft = now;
    spanFirstRecord = collector ? collector->Size() : 0;
}

}  // namespace Corvane::Morx::PDF
