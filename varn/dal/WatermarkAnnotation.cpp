/*
 * Builds and edits the drawn look of a watermark annotation, made from an image or from lines of
 * text. The creating constructors check their arguments inside the base initializer, then have
 * CreateAppStm build a form that becomes the normal appearance. A form's matrix carries the
 * drawing's turn (and an image's size), while the annotation's Rect decides where and how large
 * the result appears. The getters therefore work from the leading form's box and matrix, together
 * with Rect where placement matters. SetRotation and SetOpacity work out or check their values
 * first and then walk the appearances, so a refused value leaves the looks alone.
 */
#include "varn/dal/WatermarkAnnotation.h"

#include <algorithm>
#include <cmath>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/Core.h"
#include "varn/dal/Font.h"
#include "varn/dal/Image.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
constexpr const char* kCreateAppStm = "Corvane::Varn::DAL::Watermark::CreateAppStm";
constexpr AnnotMatrix kWatermarkIdentity{1, 0, 0, 1, 0, 0};

// A counter-clockwise turn for matrices applied to row vectors: at 90 degrees (1, 0) goes to (0,
// 1), up to rounding. A zero angle compares equal to the identity, because the -0.0 it produces
// equals 0.
AnnotMatrix WatermarkTurn(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

bool WatermarkFinite(const AnnotMatrix& m)
{
    for (const double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

// Both sides must be strictly positive, so an empty box, reversed corners or a NaN coordinate all
// count as no area.
bool WatermarkHasArea(const AnnotRect& r) { return r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0; }

// A matrix without exactly six numbers is read as the identity. The handle must not be empty;
// callers test it first.
AnnotMatrix WatermarkMatrixOf(const Annotation::FormHandle& f)
{
    AnnotMatrix m = kWatermarkIdentity;
    if (f->matrix.size() == 6) std::copy(f->matrix.begin(), f->matrix.end(), m.begin());
    return m;
}

// Sorts the corners, so a box of 10 20 0 5 becomes (0, 5, 10, 20). Without exactly four numbers
// the result is an empty box, which WatermarkHasArea then refuses.
AnnotRect WatermarkBoxOf(const Annotation::FormHandle& f)
{
    if (f->bbox.size() != 4) return AnnotRect(0, 0, 0, 0);
    const auto& b = f->bbox;
    return AnnotRect(std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3]));
}

// The lines of a text: each line feed ends one; the text after the last is
// the last line.
std::vector<std::wstring> WatermarkLines(const std::wstring& text)
{
    // Starting with one line means that empty text still gives one line, and "a" followed by a
    // line feed gives two, the second empty.
    std::vector<std::wstring> lines(1);
    for (const wchar_t c : text) {
        if (c == L'\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// The metrics of a font: the document's font dictionary, or a temporary one
// of the standard font (nothing is added to the document for it).
std::shared_ptr<Helpers::BasicFont> WatermarkMetrics(Core& core, const Font& font)
{
    const FontHandle dict = font.IsStandard() ? core.CreateStdFontADP(font.GetStandardId(), true) : font.GetFont();
    return core.GetFonts().CacheFont(dict);
}

// A text laid out: each line's pieces and width, the font box, and the
// installed fonts that set what the font lacks.
struct WatermarkLayout {
    // Kept after layout because CreateAppStm asks it for the fonts to put into the form's
    // resources.
    std::shared_ptr<Helpers::FallbackFonts> fallback;
    std::unique_ptr<Helpers::TypeSetter> setter;
    std::vector<Helpers::TypeSetter::Line> lines;
    // Runs parallel to lines: the same index means the same line.
    std::vector<double> widths;
    // Its y0 and y1 are multiplied by the font size before use as heights.
    FontBox box;
};

// A character neither the font nor an installed font can show raises
// ERR_CANNOT_MAP_CHARACTER (data: its code point).
WatermarkLayout WatermarkLayOut(Core& core, const std::wstring& text, const Font& font, double fs)
{
    WatermarkLayout out;
    const std::shared_ptr<Helpers::BasicFont> metrics = WatermarkMetrics(core, font);
    font.GetBoundingBox(out.box);
    out.fallback = std::make_shared<Helpers::FallbackFonts>(metrics->BaseFontName());
    Helpers::TypeSetter::Options o;
    // The name F0 must match the Tf operator and the font resource entry that CreateAppStm writes;
    // changing one alone would leave text without its font.
    o.SetBox({0, 0, 1e6, 1e6})
        .SetFont(metrics)
        .SetFallback(out.fallback)
        .SetFontName("F0")
        .SetFontSize(fs)
        .SetText(text)
        .SetMultiline(false);
    out.setter = std::make_unique<Helpers::TypeSetter>(o);
    if (!out.setter->Unshown().empty())
        CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Watermark::CreateAppStm",
                      Bast::ToWStr(static_cast<unsigned long>(out.setter->Unshown()[0])));
    out.lines = out.setter->Columns().front().lines;
    // Every line feed ends a line, the last one too.
    const std::size_t count = WatermarkLines(text).size();
    // This only ever adds lines. Text ending in a line feed counts one line more than its visible
    // ones, and that blank line has to raise the lines above it.
    out.lines.resize(std::max(count, out.lines.size()));
    // Taken after the resize so that added blank lines get a width entry too.
    for (const auto& line : out.lines) out.widths.push_back(line.width);
    return out;
}

// The shared argument check of the constructor and CreateAppStm, reporting under fn. Comparisons
// are written negated so that NaN fails them as well. Text made only of line feeds is refused like
// empty text, since it would draw nothing.
void WatermarkCheckText(const std::shared_ptr<Core>& core, const std::wstring& text, const std::shared_ptr<Font>& font,
                        double fs, const Annotation::ColorRGB& color, std::int32_t alignment, double ls, double opacity,
                        const char* fn)
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (text.empty() || text.find_first_not_of(L'\n') == std::wstring::npos) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!font) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(fs > 0) || !std::isfinite(fs)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(fs));
    if (!(ls > 0) || !std::isfinite(ls)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(ls));
    if (color.noColor) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (alignment < 0 || alignment > 2) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(alignment));
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
}

void WatermarkCheckImage(const std::shared_ptr<Core>& core, const std::shared_ptr<Image>& image, double w, double h,
                         double opacity, const char* fn)
{
    if (!core || !image) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // An image object that holds no image is reported differently from a missing argument.
    if (!image->GetImage()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
}

// Runs while the base constructor's arguments are being evaluated, so bad input throws before the
// base is built. Opacity is passed as 1 because the constructor takes none.
std::shared_ptr<Core> WatermarkTextChecked(std::shared_ptr<Core> core, const std::wstring& text,
                                           const std::shared_ptr<Font>& font, double fs,
                                           const Annotation::ColorRGB& color, std::int32_t alignment, double ls)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::Watermark";
    WatermarkCheckText(core, text, font, fs, color, alignment, ls, 1, fn);
    // Called only for its exception on a character that cannot be shown; the layout is discarded
    // and CreateAppStm makes it again.
    WatermarkLayOut(*core, text, *font, fs);
    return core;
}

// The image counterpart: it checks, then hands the core on to the base constructor.
std::shared_ptr<Core> WatermarkImageChecked(std::shared_ptr<Core> core, const std::shared_ptr<Image>& image, double w,
                                            double h)
{
    WatermarkCheckImage(core, image, w, h, 1, "Corvane::Varn::DAL::Watermark::Watermark");
    return core;
}

}  // namespace

Watermark::Watermark(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : Annotation(std::move(a), std::move(p), std::move(c))
{
    if (annot->subtype != ADP::Watermark)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Watermark::Watermark",
                      Bast::ToWStr(static_cast<int>(annot->subtype)));
}

Watermark::Watermark(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect,
                     const std::shared_ptr<Image>& image, double width, double height, const RotationAngle& angle,
                     const std::wstring& name)
    : Annotation(WatermarkImageChecked(std::move(c), image, width, height), std::move(a), std::move(p),
                 ADP::Watermark, rect, name)
{
    // The form is complete before the appearance dictionary is created, so a failure here does not
    // leave an empty appearance behind.
    const FormHandle form = CreateAppStm(image, width, height, angle, 1);
    annot->appearance.New();
    annot->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

Watermark::Watermark(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect,
                     const std::wstring& text, const std::shared_ptr<Font>& font, double fontSize,
                     const ColorRGB& color, std::int32_t alignment, double lineSpacing, const RotationAngle& angle,
                     const std::wstring& name)
    : Annotation(WatermarkTextChecked(std::move(c), text, font, fontSize, color, alignment, lineSpacing),
                 std::move(a), std::move(p), ADP::Watermark, rect, name)
{
    const FormHandle form = CreateAppStm(text, font, fontSize, color, alignment, lineSpacing, angle, 1);
    annot->appearance.New();
    annot->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

void Watermark::RequireWatermark(const char* fn) const
{
    // Must come first, since the next line reads through annot.
    RequireAnnot(fn);
    if (annot->subtype != ADP::Watermark)
        CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

// Chooses the form that stands for the whole watermark: the single normal form, else the normal
// state named "On". The result may be empty, also when the "On" entry itself holds nothing, so
// callers have to test it.
Annotation::FormHandle Watermark::LeadingForm() const
{
    const auto ap = annot->appearance;
    if (!ap) return {};
    if (const auto f = ap->normal.Get<ADP::Stream_XObject_Form>()) return f;
    if (const auto states = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>()) {
        const auto it = states->entries.find("On");
        if (it != states->entries.end()) return it->second;
    }
    return {};
}

Annotation::FormHandle Watermark::CreateAppStm(const std::shared_ptr<Image>& image, double w, double h,
                                               const RotationAngle& angle, double opacity) const
{
    WatermarkCheckImage(core, image, w, h, opacity, kCreateAppStm);
    C::Operators ops;
    // An image XObject paints the unit square, which is why the form's box is 0 0 1 1 and the size
    // goes into the matrix.
    ops.push_back(std::make_unique<C::Operator_Do>("Im0"));
    FormHandle form = AnnotDraw::BuildForm(core->GetStore(), ops, AnnotRect(0, 0, 1, 1), opacity, kCreateAppStm);
    const double t = angle.Radians();
    // Scales to w by h, then turns. With w 200, h 100 and 90 degrees it is about {0, 200, -100, 0,
    // 0, 0}, taking the corner (1, 1) to (-100, 200). No offset is needed, as Rect places the
    // transformed box.
    form->matrix = {w * std::cos(t), w * std::sin(t), -h * std::sin(t), h * std::cos(t), 0, 0};
    // Resources already present on the built form are kept; only missing levels are created.
    if (!form->resources) form->resources.New();
    if (!form->resources->xObject) form->resources->xObject.New();
    form->resources->xObject->entries1["Im0"] = image->GetImage();
    return form;
}

Annotation::FormHandle Watermark::CreateAppStm(const std::wstring& text, const std::shared_ptr<Font>& font,
                                               double fs, const ColorRGB& color, std::int32_t alignment, double ls,
                                               const RotationAngle& angle, double opacity) const
{
    WatermarkCheckText(core, text, font, fs, color, alignment, ls, opacity, kCreateAppStm);
    // Laid out first: a character no font can show fails before the font is
    // registered.
    const WatermarkLayout layout = WatermarkLayOut(*core, text, *font, fs);
    const FontHandle dict = font->IsStandard() ? core->AddStdFontResADP(font->GetStandardId()) : font->GetFont();
    const double y1 = layout.box.y0, y2 = layout.box.y1;
    const std::size_t n = layout.lines.size();
    // The distance between baselines. For a font box from -0.2 to 0.9, size 10 and spacing 1.2 it
    // is 1.1 * 10 * 1.2 = 13.2.
    const double LH = (y2 - y1) * fs * ls;
    double W = 0;
    for (const double w : layout.widths) W = std::max(W, w);

    C::Operators ops;
    const std::vector<double> c = color.GetComponents();
    AnnotDraw::AppendColor(ops, false, c, kCreateAppStm);
    ops.push_back(std::make_unique<C::Operator_BT>());
    ops.push_back(std::make_unique<C::Operator_Tf>("F0", fs));
    // Starts at the top line's baseline, placed so that the bottom of the last line lies at 0.
    // With the numbers above and three lines that is 2 * 13.2 + 2 = 28.4. The count n is at least
    // 1, so n - 1 cannot wrap.
    ops.push_back(std::make_unique<C::Operator_Td>(
        std::array<double, 2>{0, static_cast<double>(n - 1) * LH - y1 * fs}));
    AnnotBox box;
    std::int32_t face = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double o = alignment == 0 ? 0 : alignment == 1 ? (W - layout.widths[i]) * 0.5 : W - layout.widths[i];
        // Marks the last operator before this line's own are added, so that the search below
        // cannot hit a TJ of an earlier line. It relies on iterators staying valid while operators
        // are appended.
        const auto before = ops.empty() ? ops.end() : std::prev(ops.end());
        layout.setter->AppendLineOps(ops, layout.lines[i], face);
        // The offset opens the line's first TJ, in text-space units (the
        // pieces after it follow the pen; the next Td starts from the line).
        if (o != 0) {
            for (auto it = before == ops.end() ? ops.begin() : std::next(before); it != ops.end(); ++it) {
                if ((*it)->GetType() != C::Code::TJ) continue;
                auto& tj = static_cast<C::Operator_TJ&>(**it);
                std::vector<C::Operator_TJ::Item> items = tj.Items();
                // An offset of 20 at font size 10 is stored as 2. A line that produced no TJ never
                // gets here and needs no shift.
                items.insert(items.begin(), C::Operator_TJ::Item::Adjustment(o / fs));
                tj.SetItems(std::move(items));
                break;
            }
        }
        // Must agree with the pen position that the Td operators reach: the start height less one
        // LH for each line already set.
        const double base = static_cast<double>(n - 1 - i) * LH - y1 * fs;
        const double x2 = o + layout.widths[i];
        const double b0 = base + y1 * fs, b1 = base + y2 * fs;
        // Lines without width add nothing to the box, so blank lines at either end do not enlarge
        // it.
        if (x2 != o && b1 != b0) box.Add(std::min(o, x2), std::min(b0, b1)), box.Add(std::max(o, x2), std::max(b0, b1));
        // Td moves relative to the start of the current line, hence the plain step down and none
        // after the last line.
        if (i + 1 < n) ops.push_back(std::make_unique<C::Operator_Td>(std::array<double, 2>{0, -LH}));
    }
    ops.push_back(std::make_unique<C::Operator_ET>());
    // A box without area could not be mapped onto Rect, so text that occupies no space is refused.
    if (box.empty || !WatermarkHasArea(box.ToRect())) CORVANE_THROW(ERR_WRONG_PARAM, kCreateAppStm);
    FormHandle form = AnnotDraw::BuildForm(core->GetStore(), ops, box.ToRect(), opacity, kCreateAppStm);
    const AnnotMatrix g = WatermarkTurn(angle.Radians());
    // For an unturned watermark the matrix stays as BuildForm left it.
    if (g != kWatermarkIdentity) form->matrix.assign(g.begin(), g.end());
    if (!form->resources) form->resources.New();
    if (!form->resources->font) form->resources->font.New();
    form->resources->font->entries["F0"] = dict;
    for (const auto& [name, made] : layout.fallback->MakeFonts()) {
        // A fallback font is registered in the store as well as named in this form's resources.
        Helpers::FallbackFonts::Register(core->GetStore(), made);
        form->resources->font->entries[name] = made;
    }
    return form;
}

// The angle is a turn added to what the form already has, not the final rotation; SetRotation
// passes the difference.
bool Watermark::UpdateAppStm(FormHandle& form, const RotationAngle& angle)
{
    AnnotDraw::TurnForm(form, angle.CounterClockwise(), "Corvane::Varn::DAL::Watermark::UpdateAppStm");
    return true;
}

bool Watermark::UpdateAppStm(FormHandle& form, double opacity) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::UpdateAppStm";
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
    // Full opacity takes away what graphics states give; a form without
    // any was never faded this way.
    if (opacity == 1 && !AnnotDraw::FormHasGraphicsStates(form)) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The result goes back to the walk in SetOpacity, which uses it to decide whether the look
    // stays.
    return AnnotDraw::UpdateFormOpacity(core->GetStore(), form, opacity, fn);
}

// Besides setting Rect, scales the FixedPrint entry by the same factors, so its offsets follow the
// new size.
void Watermark::SetRect(const AnnotRect& rect)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::SetRect";
    RequireWatermark(fn);
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Has to be read before the base call replaces the rectangle, as the scale is new size over
    // old size.
    const auto before = annot->NormalizedRect();
    Annotation::SetRect(rect);
    const double pw = before[2] - before[0], ph = before[3] - before[1];
    const auto fp = annot->watermark.fixedPrint;
    // Without a previous size there is no scale: FixedPrint stays.
    if (!fp || !(pw > 0) || !(ph > 0)) return;
    const double sx = (rect.x1 - rect.x0) / pw, sy = (rect.y1 - rect.y0) / ph;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    std::array<double, 6> m = fp->Matrix();
    const double h = fp->horizontal, v = fp->vertical;
    // When scaling alters none of the four values, for instance when all are 0, nothing is marked
    // as modified.
    if (m[4] * sx == m[4] && m[5] * sy == m[5] && h * sx == h && v * sy == v) return;
    // An indirect FixedPrint is an object of its own and is marked itself; a direct one is part of
    // the annotation, so the annotation is marked.
    if (fp.IsIndirect()) fp.SetModified();
    else Touch();
    // Only the offsets are scaled; the first four matrix numbers stay. Going from 100 to 200 wide
    // turns an offset of 10 into 20.
    m[4] *= sx, m[5] *= sy;
    fp->matrix.assign(m.begin(), m.end());
    fp->horizontal = h * sx;
    fp->vertical = v * sy;
}

// With a form this is its box in form space, before the form matrix; only without one is it Rect.
AnnotRect Watermark::GetRectC() const
{
    RequireWatermark("Corvane::Varn::DAL::Watermark::GetRectC");
    if (const FormHandle f = LeadingForm()) return WatermarkBoxOf(f);
    return GetRect();
}

AnnotMatrix Watermark::GetTransMtxF() const
{
    RequireWatermark("Corvane::Varn::DAL::Watermark::GetTransMtxF");
    const FormHandle f = LeadingForm();
    if (!f) return kWatermarkIdentity;
    const AnnotMatrix M = WatermarkMatrixOf(f);
    const AnnotRect q = AnnotTransformRect(WatermarkBoxOf(f), M);
    if (!WatermarkFinite(M) || !WatermarkHasArea(q)) return kWatermarkIdentity;
    // Applies the form matrix, then maps the transformed box onto Rect. A unit box with matrix
    // {200, 0, 0, 100, 0, 0} and Rect (50, 50, 250, 150) gives {200, 0, 0, 100, 50, 50}. Where
    // this cannot be worked out the identity is returned, which callers cannot tell from a real
    // identity.
    const AnnotMatrix out = AnnotMultiply(M, AnnotMapRect(q, GetRect()));
    return WatermarkFinite(out) ? out : kWatermarkIdentity;
}

RotationAngle Watermark::GetRotation() const
{
    RequireWatermark("Corvane::Varn::DAL::Watermark::GetRotation");
    const FormHandle f = LeadingForm();
    if (!f) return {};
    const AnnotMatrix M = WatermarkMatrixOf(f);
    const AnnotRect b = WatermarkBoxOf(f);
    // Follows the box's lower edge through the form matrix; its direction is the rotation. Rect
    // plays no part, so a stretch by Rect does not change the answer.
    const double dx = M[0] * (b.x1 - b.x0), dy = M[1] * (b.x1 - b.x0);
    const double L = std::sqrt(dx * dx + dy * dy);
    if (L == 0 || !std::isfinite(L)) return {};
    // The clamp keeps a ratio rounded just past 1 from making acos return NaN. acos alone covers 0
    // to 180, so the sign of the vertical part picks the half: an edge pointing straight down
    // gives 90, then 360 - 90 = 270.
    double a = std::acos(std::clamp(dx / L, -1.0, 1.0)) * 180 / 3.14159265358979;
    if (std::asin(std::clamp(dy / L, -1.0, 1.0)) * 180 / 3.14159265358979 < 0) a = 360 - a;
    return RotationAngle(a, false);
}

void Watermark::SetRotation(const RotationAngle& n)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::SetRotation";
    RequireWatermark(fn);
    const RotationAngle c = GetRotation();
    if (n == c) return;
    const AnnotRect R = GetRect();
    const FormHandle f = LeadingForm();
    // Without a form nothing is changed, not even the stored rotate value.
    if (!f) return;
    const AnnotRect B = WatermarkBoxOf(f);
    const AnnotMatrix M = WatermarkMatrixOf(f);
    const AnnotRect q = AnnotTransformRect(B, M);
    // A drawing of no area maps onto nothing: it is not turned.
    if (!WatermarkHasArea(B) || !WatermarkHasArea(q) || !WatermarkFinite(M)) return;
    AnnotMatrix A = AnnotMapRect(q, R);
    // The scale Rect gives an upright drawing when it has other proportions
    // than the drawing goes into the forms' matrices ahead of the turn, so
    // that the drawing turns as it is shown instead of being sheared. (A
    // drawing turned already keeps what Rect does to it.)
    const AnnotMatrix shown = AnnotUprightStretch(M, A);
    AnnotMatrix F = M;
    if (shown != kWatermarkIdentity) {
        F = AnnotMultiply(M, shown);
        // The scale now sits in F, so only the offset of A may remain; keeping both would apply
        // the scale twice.
        A = {1, 0, 0, 1, A[4], A[5]};
    }
    // The forms already carry the current turn, so only the difference is applied to them.
    const RotationAngle d = n - c;
    // Form matrix, turn, then placement. A 200 by 100 drawing shown at 400 by 100 and turned by 90
    // degrees becomes 100 by 400; without the stretch moved ahead it would come out 200 by 200.
    const AnnotMatrix T = AnnotMultiply(AnnotMultiply(F, WatermarkTurn(d.Radians())), A);
    const AnnotRect P = AnnotTransformRect(B, T);
    // Shifts the new bounds so that their centre stays at the centre of the old Rect.
    const double dx = (R.x0 + R.x1) / 2 - (P.x0 + P.x1) / 2, dy = (R.y0 + R.y1) / 2 - (P.y0 + P.y1) / 2;
    const AnnotRect next(P.x0 + dx, P.y0 + dy, P.x1 + dx, P.y1 + dy);
    // The last way out before anything is written.
    if (!std::isfinite(next.x0) || !std::isfinite(next.y0) || !std::isfinite(next.x1) || !std::isfinite(next.y1))
        return;
    Touch();
    annot->watermark.rotate = n.CounterClockwise();
    SetModificationDate();
    // This class's own SetRect, so FixedPrint is scaled along with the change of bounds.
    SetRect(next);
    AnnotDraw::WalkAppearances(*this, [&](FormHandle& form) {
        // Stretch before turn, the order used for T above; the other way round would shear the
        // drawing. The same stretch, taken from the leading form, goes to the forms the walk
        // visits.
        AnnotStretchForm(form, shown);
        UpdateAppStm(form, d);
    });
}

double Watermark::GetOpacity() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::GetOpacity";
    RequireWatermark(fn);
    const auto ap = annot->appearance;
    if (!ap) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    FormHandle f;
    // Does not use LeadingForm, because the failures differ here: no look or no "On" state is
    // ERR_PDF_STRUCTURE, while an entry that leads to no form is ERR_OBJECT_NOT_FOUND.
    if (ap->normal.Holds<ADP::Stream_XObject_Form>()) {
        f = ap->normal.Get<ADP::Stream_XObject_Form>();
    } else if (const auto states = ap->normal.Get<ADP::Dictionary_Appearance::StateForms>()) {
        const auto it = states->entries.find("On");
        if (it == states->entries.end()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        f = it->second;
        if (!f) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    } else {
        CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    }
    if (!f) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const auto res = f->resources;
    if (!res || !res->extGState || res->extGState->entries.empty()) return 1;
    // Only the first graphics state is consulted; others in the form do not affect the result.
    const auto& gs = res->extGState->entries.begin()->second;
    if (!gs) return 1;
    const auto src = gs->GetSource();
    const bool read = src && src->IsDictionary() && src->GetDictionary().Get("CA") && src->GetDictionary().Get("ca");
    // If the source does not give both CA and ca, the alphas count only when both differ from 1. A
    // lone ca of 0.5 beside a stroke alpha of 1 thus reads as full opacity.
    if (!read && !(gs->strokeAlpha != 1 && gs->fillAlpha != 1)) return 1;
    // Stroke and fill may differ, and the mean stands for both: 0.4 and 0.6 give 0.5.
    return (gs->strokeAlpha + gs->fillAlpha) * 0.5;
}

void Watermark::SetOpacity(double o)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Watermark::SetOpacity";
    RequireWatermark(fn);
    // Above 1 is refused after the current opacity was read (a watermark
    // without a look says so first), and before any look is touched: the
    // walk copies a look shared with another annotation before it edits it.
    if (!(o >= 0)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(o));
    const double current = GetOpacity();
    if (o > 1) {
        // The stream editor refuses it, on the normal look, before it changes
        // anything.
        FormHandle leading = LeadingForm();
        if (leading) UpdateAppStm(leading, o);
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(o));
    }
    // An unchanged value leaves the looks and the modification date as they are.
    if (current == o) return;
    // A look that full opacity leaves as it was (graphics states, none of
    // them fading) goes, but for the normal one the watermark is known by.
    // One without any graphics state is kept: it is already at full
    // opacity, and failing on it would leave the others half done.
    AnnotDraw::WalkAppearancesDropping(*this, [&](FormHandle& form) {
        if (o == 1 && !AnnotDraw::FormHasGraphicsStates(form)) return true;
        return UpdateAppStm(form, o);
    });
    // Reached only when the whole walk succeeded, so a failure in it leaves the date alone.
    SetModificationDate();
}

}  // namespace Corvane::Varn::DAL
