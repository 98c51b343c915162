/*
 * Wraps a PDF annotation dictionary in an object of its subtype, fills in new dictionaries and
 * reads or changes their entries: rectangle, text, name, date, flags, border and colour. Create
 * picks the class from the stored subtype, and both constructors run the same handle checks.
 * Getters go back to the dictionary on each call; setters call Touch before they write and finish
 * with SetModificationDate, so the order of those calls matters. Border values can sit in BS or in
 * Border, and BS wins when present; the helpers at the top read and write either place for the
 * border methods.
 */
#include "varn/dal/Annotation.h"

#include <algorithm>
#include <cmath>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/cos/TextString.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Core.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/PopupAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/dal/WatermarkAnnotation.h"
#include "varn/io/RandomBytes.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr std::uint32_t kNewAnnotFlags = 4;  // Print: a new annotation prints

// Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 and so 128. A byte divided by 255 in
// GetComponents comes back as the same byte here. The input has to lie in 0..1, which the ColorRGB
// constructor checks first.
std::uint8_t AnnotColorByte(double x) { return static_cast<std::uint8_t>(std::lround(x * 255.0)); }

// An integer when the value is one (exactly, within 2^53), else a real.
void AnnotSetNumber(ADP::Number& n, double v)
{
    // 72.0 is stored as the integer 72 and 72.5 as a real. The magnitude test also keeps the cast
    // within the range of int64_t.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) n.SetInteger(static_cast<std::int64_t>(v));
    else n.SetReal(v);
}

// Exactly one bit, up to LockedContents (512). A power of two shares no bit with its predecessor:
// 8 & 7 is 0 and passes, while the combination 12 & 11 is 8 and fails.
bool AnnotIsFlag(std::uint32_t v)
{
    return v != 0 && v <= 512 && (v & (v - 1)) == 0;
}

// Returns a copy, so a caller can go on using the old values while it overwrites the members they
// came from.
ADP::Dictionary_Annotation::BorderValues AnnotBorderOf(const ADP::Dictionary_Annotation& a)
{
    // The member holds the three numbers once written or read as such; a
    // Border with a dash array is read from the file's value.
    if (a.border.size() >= 3) {
        ADP::Dictionary_Annotation::BorderValues v;
        v.horizontalRadius = a.border[0];
        v.verticalRadius = a.border[1];
        v.width = a.border[2];
        v.dash = a.borderDash;
        return v;
    }
    return a.Border();
}

// The annotation's BS as a direct dictionary of its own (a shared one is
// copied first, so other annotations keep theirs).
void AnnotOwnBorderStyle(ADP::Dictionary_Annotation& a)
{
    if (!a.borderStyle.IsIndirect()) return;
    auto copy = std::make_unique<ADP::Dictionary_BorderStyle>();
    {
        // The inner block ends this access to the shared dictionary before the handle is pointed
        // at the copy.
        const auto old = a.borderStyle.operator->();
        copy->width = old->width;
        copy->style = old->style;
        copy->dash = old->dash;
    }
    // From here on a write through the handle reaches the copy alone. Width, style and dash are
    // the values carried over.
    a.borderStyle = ADP::Memory::SwapablePtr<ADP::Dictionary_BorderStyle>::Make(std::move(copy));
}

// Border as three numbers and a dash array (none when empty).
void AnnotSetBorder(ADP::Dictionary_Annotation& a, const ADP::Dictionary_Annotation::BorderValues& b,
                    double width, std::vector<double> dash)
{
    a.border = {b.horizontalRadius, b.verticalRadius, width};
    a.borderDash = std::move(dash);
}

// The most numbers a dash array of Border holds; a longer one goes into BS.
constexpr std::size_t kMaxBorderDash = 10;

// A new direct BS in place of Border, which becomes 0 0 1.
void AnnotNewBorderStyle(ADP::Dictionary_Annotation& a, double width, ADP::BorderStyleKind style,
                    std::vector<double> dash)
{
    auto bs = std::make_unique<ADP::Dictionary_BorderStyle>();
    bs->width = width;
    bs->style = style;
    bs->dash = std::move(dash);
    a.borderStyle = ADP::Memory::SwapablePtr<ADP::Dictionary_BorderStyle>::Make(std::move(bs));
    // The readers ask BS first, so these values no longer decide the border; the width has to be
    // passed in by the caller or it would be lost.
    a.border = {0, 0, 1};
    a.borderDash.clear();
}

}  // namespace

std::string AnnotSubtypeName(ADP::AnnotationSubtype type)
{
    // Linear search of the name table; a type that is not in it falls through to the empty string.
    for (const ADP::NameChoice& c : ADP::Names::annotationSubtype)
        if (c.value == type) return std::string(c.name);
    return {};
}

std::wstring NewAnnotName()
{
    std::uint8_t b[16];
    IO::RandomBytes(b, sizeof b);
    // The high half of byte 6 becomes the version digit 4: 0xA7 turns into 0x47. The low half
    // stays random.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become binary 10, the UUID variant: 0xFF turns into 0xBF. The
    // first digit of the fourth group is therefore 8, 9, a or b.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::wstring out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 hyphens.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back(L'-');
        out.push_back(static_cast<wchar_t>(hex[b[i] >> 4]));
        out.push_back(static_cast<wchar_t>(hex[b[i] & 15]));
    }
    return out;
}

// Runs the real encoder and drops its result, so the test accepts just what the encoder does. Its
// error is replaced by one that carries the caller's name.
void RequirePdfText(const std::wstring& text, const char* fn)
{
    try {
        (void)COS::TextStringEncode(text);
    } catch (const Bast::Errors&) {
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    }
}

// ---------------------------------------------------------------- ColorRGB

Annotation::ColorRGB::ColorRGB(const std::vector<double>& c)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::ColorRGB::ColorRGB";
    for (const double v : c) {
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        if (!(v >= 0 && v <= 1)) {
            // The error takes four numbers whatever the count, so the places past the end are
            // reported as 0.
            const auto at = [&](std::size_t i) { return i < c.size() ? Bast::ToWStr(c[i]) : Bast::ToWStr(0); };
            CORVANE_THROW(ERR_WRONG_PARAM, fn, at(0), at(1), at(2), at(3));
        }
    }
    // The values were checked before the count: {0.5, 2} is reported for its range, {0.5, 0.5} for
    // its count of 2.
    switch (c.size()) {
    // The colour bytes keep their default of 0.
    case 0: noColor = 1; break;
    case 1: red = green = blue = AnnotColorByte(c[0]); break;
    case 3:
        red = AnnotColorByte(c[0]);
        green = AnnotColorByte(c[1]);
        blue = AnnotColorByte(c[2]);
        break;
    case 4:
        // Each ink is taken away from white and the result darkened by black: {0, 0.5, 1, 0.2}
        // gives 0.8, 0.4 and 0, so the bytes 204, 102 and 0.
        red = AnnotColorByte((1 - c[3]) * (1 - c[0]));
        green = AnnotColorByte((1 - c[3]) * (1 - c[1]));
        blue = AnnotColorByte((1 - c[3]) * (1 - c[2]));
        break;
    default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(c.size())));
    }
}

// The form read from a file is not kept: a CMYK colour comes back as three numbers, or as one when
// its bytes are equal.
std::vector<double> Annotation::ColorRGB::GetComponents() const
{
    if (noColor) return {};
    if (red == green && green == blue) return {red / 255.0};
    return {red / 255.0, green / 255.0, blue / 255.0};
}

bool Annotation::ColorRGB::operator==(const ColorRGB& o) const
{
    // Two no-colour values are equal whatever their bytes hold.
    if (noColor && o.noColor) return true;
    return noColor == o.noColor && red == o.red && green == o.green && blue == o.blue;
}

// ---------------------------------------------------------------- construction

Annotation::Annotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : annot(std::move(a)), page(std::move(p)), core(std::move(c))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::Annotation";
    // The checks look at the members because the parameters have already been moved from.
    if (!annot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!core) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (!annot.IsIndirect()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

Annotation::Annotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype type,
                       const AnnotRect& rect, const std::wstring& name)
    : Annotation(std::move(a), std::move(p), std::move(c))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::Annotation";
    // The handle checks have passed by now, through the delegated constructor. Rectangle and name
    // are checked before the first write, so a refused argument leaves the dictionary's entries as
    // they were. A rectangle of zero width or height is refused as well.
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1) ||
        rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!AnnotIsNameUnique(page, name)) CORVANE_THROW(ERR_WRONG_PARAM, fn, name);
    RequirePdfText(name, fn);
    const auto d = annot.operator->();
    d->subtype = type;
    d->rect.New();
    AnnotSetNumber(d->rect->llx, rect.x0);
    AnnotSetNumber(d->rect->lly, rect.y0);
    AnnotSetNumber(d->rect->urx, rect.x1);
    AnnotSetNumber(d->rect->ury, rect.y1);
    d->name = name.empty() ? NewAnnotName() : name;
    d->modified.Set<ADP::Date>(Date::Now().ToADP());
    d->flags = kNewAnnotFlags;
    // White, as three RGB numbers.
    d->color = {1.0, 1.0, 1.0};
}

Annotation::~Annotation() = default;

std::shared_ptr<Annotation> Annotation::Create(const std::shared_ptr<Core>& core, const PageHandle& page,
                                               const AnnotHandle& annot)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::Create";
    if (!core || !page || !annot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The stored subtype alone decides the class; the other entries are not looked at here.
    const ADP::AnnotationSubtype type = annot->subtype;
    switch (type) {
    case ADP::Highlight: return std::make_shared<Highlight>(annot, page, core);
    case ADP::Underline: return std::make_shared<Underline>(annot, page, core);
    case ADP::Squiggly: return std::make_shared<Squiggly>(annot, page, core);
    case ADP::StrikeOut: return std::make_shared<StrikeOut>(annot, page, core);
    case ADP::Text: return std::make_shared<StickyNote>(annot, page, core);
    case ADP::Link: return std::make_shared<Link>(annot, page, core);
    case ADP::Popup: return std::make_shared<Popup>(annot, page, core);
    case ADP::FileAttachment: return std::make_shared<FileAttachment>(annot, page, core);
    case ADP::Sound: return std::make_shared<Sound>(annot, page, core);
    case ADP::Movie: return std::make_shared<Movie>(annot, page, core);
    case ADP::Screen: return std::make_shared<Screen>(annot, page, core);
    case ADP::Line: return std::make_shared<Line>(annot, page, core);
    case ADP::Square: return std::make_shared<Square>(annot, page, core);
    case ADP::Circle: return std::make_shared<Circle>(annot, page, core);
    case ADP::Polygon: return std::make_shared<Polygon>(annot, page, core);
    case ADP::PolyLine: return std::make_shared<PolyLine>(annot, page, core);
    case ADP::Ink: return std::make_shared<Ink>(annot, page, core);
    case ADP::Stamp: return std::make_shared<Stamp>(annot, page, core);
    case ADP::Caret: return std::make_shared<Caret>(annot, page, core);
    case ADP::FreeText: return std::make_shared<FreeText>(annot, page, core);
    case ADP::Watermark: return std::make_shared<Watermark>(annot, page, core);
    // Known subtypes that have no class here get their own error, apart from the default branch
    // for values that are no subtype at all.
    case ADP::PrinterMark:
    case ADP::TrapNet:
    case ADP::ThreeD: CORVANE_THROW(ERR_NOT_IMPLEMENTED, fn, Bast::ToWStr(static_cast<int>(type)));
    default: CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(type)));
    }
}

// The constructors refuse an empty handle, so this catches one that became empty later. It has to
// run before the handle is dereferenced; fn puts the public method's name into the error.
void Annotation::RequireAnnot(const char* fn) const
{
    if (!annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

// Can be const because it acts through the handle and assigns no member.
void Annotation::Touch() const { annot.SetModified(); }

// ---------------------------------------------------------------- tests

ADP::AnnotationSubtype Annotation::GetType() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetType");
    return annot->subtype;
}

bool Annotation::IsMarkupAnnotation() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::IsMarkupAnnotation");
    return AnnotIsMarkup(annot);
}

bool Annotation::IsRoot() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::IsRoot");
    return AnnotIsRoot(annot);
}

bool Annotation::IsReply() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::IsReply");
    return AnnotIsReply(annot);
}

bool Annotation::IsMarkupPopup() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::IsMarkupPopup");
    return AnnotIsMarkupPopup(annot);
}

bool Annotation::IsGroupSubordinate() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::IsGroupSubordinate");
    return AnnotIsGroupSubordinate(annot);
}

bool Annotation::operator==(const Annotation& other) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::operator==";
    if (!annot || !other.annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    // Compares identity, not content: two annotations with equal entries but separate
    // representations are different.
    return annot.GetRep() == other.annot.GetRep();
}

std::shared_ptr<Page> Annotation::GetPage() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetPage");
    // A new Page view is made on each call, so compare pages by what they refer to and not by this
    // pointer.
    return std::make_shared<Page>(core, page);
}

// ---------------------------------------------------------------- entries

AnnotRect Annotation::GetRect() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetRect");
    const auto r = annot->NormalizedRect();
    return AnnotRect(r[0], r[1], r[2], r[3]);
}

std::string Annotation::GetRectFault() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetRectFault");
    return annot->RectFault();
}

void Annotation::SetRect(const AnnotRect& rect)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetRect");
    if (annot->rect) {
        const auto r = annot->rect;
        // Compares the numbers as stored, not normalised. With 100 0 0 50 in the file, setting the
        // rectangle 0 0 100 50 that GetRect may report is therefore a change and gets written in
        // order.
        if (r->llx.GetValue() == rect.x0 && r->lly.GetValue() == rect.y0 && r->urx.GetValue() == rect.x1 &&
            r->ury.GetValue() == rect.y1)
            return;
    }
    // Has to come before the first write, since marking the dictionary is what takes the undo
    // backup.
    Touch();
    {
        const auto d = annot.operator->();
        d->rect.New();
        AnnotSetNumber(d->rect->llx, rect.x0);
        AnnotSetNumber(d->rect->lly, rect.y0);
        AnnotSetNumber(d->rect->urx, rect.x1);
        AnnotSetNumber(d->rect->ury, rect.y1);
    }
    SetModificationDate();
}

std::wstring Annotation::GetContents() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetContents");
    return annot->contents;
}

void Annotation::SetContents(const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetContents";
    RequireAnnot(fn);
    RequirePdfText(text, fn);
    // There is no comparison with the old text, so setting the same text again still marks the
    // dictionary and renews the date.
    Touch();
    {
        const auto d = annot.operator->();
        d->contents = text;
        // Set for an empty text too.
        d->contentsHeld = true;
    }
    SetModificationDate();
}

std::wstring Annotation::GetName() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetName");
    return annot->name;
}

void Annotation::SetName(const std::wstring& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetName";
    RequireAnnot(fn);
    if (!page) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (!page->annots) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    // An unchanged name returns before the uniqueness test, which is given only the page and the
    // name and so cannot be told to leave this annotation out.
    if (annot->name == name) return;
    // The tests come before Touch, so a refused name changes neither the entry nor the date.
    if (!AnnotIsNameUnique(page, name)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    RequirePdfText(name, fn);
    Touch();
    annot->name = name;
    SetModificationDate();
}

void Annotation::GetModificationDate(Date& date, std::wstring& text) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetModificationDate";
    RequireAnnot(fn);
    // Both results are reset first; when neither form is found and the call throws, the caller is
    // left with the unset date and an empty text.
    date = Date();
    text.clear();
    const auto d = annot.operator->();
    if (const auto when = d->modified.Get<ADP::Date>()) {
        date = Date(when);
        return;
    }
    if (const std::wstring* t = d->modified.Get<ADP::TextForm>()) {
        text = *t;
        return;
    }
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

// Marks the dictionary itself, so it can also be called alone, without a setter before it.
void Annotation::SetModificationDate()
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetModificationDate");
    Touch();
    annot->modified.Set<ADP::Date>(Date::Now().ToADP());
}

std::uint32_t Annotation::GetFlags() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetFlags");
    return annot->flags;
}

void Annotation::SetFlags(std::uint32_t flags)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetFlags");
    // Equal flags return early and leave the modification date alone; SetFlag relies on this when
    // the bit already has the wanted state.
    if (annot->flags == flags) return;
    Touch();
    annot->flags = flags;
    SetModificationDate();
}

bool Annotation::GetFlag(AnnotationFlag flag) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetFlag";
    RequireAnnot(fn);
    const auto v = static_cast<std::uint32_t>(flag);
    if (!AnnotIsFlag(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(v));
    // Goes through the virtual GetFlags, so a subclass that overrides it is respected here as
    // well.
    return (GetFlags() & v) != 0;
}

void Annotation::SetFlag(AnnotationFlag flag, bool on)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetFlag";
    RequireAnnot(fn);
    const auto v = static_cast<std::uint32_t>(flag);
    if (!AnnotIsFlag(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(v));
    const std::uint32_t flags = GetFlags();
    // The other bits are kept: with 4 stored, switching Hidden on gives 6, and switching Print off
    // then gives 2.
    SetFlags(on ? (flags | v) : (flags & ~v));
}

// ---------------------------------------------------------------- border

double Annotation::GetBorderLineWidth() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetBorderLineWidth");
    const auto d = annot.operator->();
    // BS takes precedence; Border is consulted only without it.
    if (d->borderStyle) return d->borderStyle->width;
    return AnnotBorderOf(*d.operator->()).width;
}

void Annotation::SetBorderLineWidth(double width)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetBorderLineWidth";
    RequireAnnot(fn);
    // The negated comparison catches NaN along with negative widths, and isfinite catches
    // infinity. Zero is allowed.
    if (!(width >= 0) || !std::isfinite(width)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
    if (width == GetBorderLineWidth()) return;
    Touch();
    {
        const auto d = annot.operator->();
        ADP::Dictionary_Annotation& a = *d.operator->();
        if (a.borderStyle) {
            // BS may be shared with other annotations, so it is made this annotation's own before
            // the width is written.
            AnnotOwnBorderStyle(a);
            a.borderStyle->width = width;
        } else {
            const auto b = AnnotBorderOf(a);
            // Radii and dash are handed back unchanged.
            AnnotSetBorder(a, b, width, b.dash);
        }
    }
    SetModificationDate();
}

DashPattern Annotation::GetBorderDashPattern() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetBorderDashPattern");
    const auto d = annot.operator->();
    DashPattern p;
    if (d->borderStyle) {
        const auto bs = d->borderStyle;
        // A dash array in BS counts only under the Dashed style; with another style the pattern
        // reads as empty. The phase stays 0 in both cases, as neither place supplies one.
        if (bs->style == ADP::Dictionary_BorderStyle::Dashed) p.array = bs->dash;
    } else {
        p.array = AnnotBorderOf(*d.operator->()).dash;
    }
    return p;
}

void Annotation::SetBorderDashPattern(const DashPattern& pattern)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetBorderDashPattern";
    RequireAnnot(fn);
    bool allZero = true;
    for (const double v : pattern.array) {
        if (!(v >= 0) || !std::isfinite(v)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        if (v != 0) allZero = false;
    }
    // An empty array is allowed and stands for no dashes, but one of zeros alone is refused: {0,
    // 3} passes, {0, 0} does not.
    if (!pattern.array.empty() && allZero) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Neither place that the pattern is written to takes a phase, so any other than 0 is refused
    // instead of being dropped.
    if (pattern.phase != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(pattern.phase));
    if (pattern == GetBorderDashPattern()) return;
    Touch();
    {
        const auto d = annot.operator->();
        ADP::Dictionary_Annotation& a = *d.operator->();
        if (a.borderStyle) {
            AnnotOwnBorderStyle(a);
            a.borderStyle->style = ADP::Dictionary_BorderStyle::Dashed;
            a.borderStyle->dash = pattern.array;
        } else {
            const auto b = AnnotBorderOf(a);
            // Ten numbers still go into Border; with eleven a new BS takes the pattern, and the
            // width moves along with it.
            if (pattern.array.size() <= kMaxBorderDash) AnnotSetBorder(a, b, b.width, pattern.array);
            else AnnotNewBorderStyle(a, b.width, ADP::Dictionary_BorderStyle::Dashed, pattern.array);
        }
    }
    SetModificationDate();
}

ADP::BorderStyleKind Annotation::GetBorderStyle() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetBorderStyle");
    const auto d = annot.operator->();
    if (d->borderStyle) return d->borderStyle->style;
    // Border can tell only two styles apart, by whether it has a dash array.
    return AnnotBorderOf(*d.operator->()).dash.empty() ? ADP::Dictionary_BorderStyle::Solid
                                                  : ADP::Dictionary_BorderStyle::Dashed;
}

void Annotation::SetBorderStyle(ADP::BorderStyleKind style)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetBorderStyle";
    RequireAnnot(fn);
    // A style the file could not hold would only fail the next save.
    if (style < ADP::Dictionary_BorderStyle::Solid || style > ADP::Dictionary_BorderStyle::Underline)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(style)));
    // Setting Dashed on a border that is already dashed ends here, so a pattern such as {5, 2}
    // survives.
    if (style == GetBorderStyle()) return;
    Touch();
    {
        const auto d = annot.operator->();
        ADP::Dictionary_Annotation& a = *d.operator->();
        const bool dashed = style == ADP::Dictionary_BorderStyle::Dashed;
        if (a.borderStyle) {
            AnnotOwnBorderStyle(a);
            a.borderStyle->style = style;
            // A change to Dashed starts with the single length 3, and a change to another style
            // clears the array. Going from dashed to solid and back therefore does not restore an
            // earlier pattern.
            a.borderStyle->dash = dashed ? std::vector<double>{3.0} : std::vector<double>{};
        } else {
            const auto b = AnnotBorderOf(a);
            if (style == ADP::Dictionary_BorderStyle::Solid) AnnotSetBorder(a, b, b.width, {});
            else if (dashed) AnnotSetBorder(a, b, b.width, {3.0});
            else AnnotNewBorderStyle(a, b.width, style, {});
        }
    }
    SetModificationDate();
}

// ---------------------------------------------------------------- colour

Annotation::ColorRGB Annotation::GetColor() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::GetColor");
    // Works on a copy, so the repair below does not alter the stored numbers.
    std::vector<double> c = annot->color;
    // Other counts are turned into no colour here, because the ColorRGB constructor would throw
    // for them.
    if (c.size() != 1 && c.size() != 3 && c.size() != 4) return ColorRGB::None();
    // One bad number of a file must not fail every drawing and recolouring.
    for (double& v : c) v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    return ColorRGB(c);
}

void Annotation::SetColor(const ColorRGB& color)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::SetColor");
    const std::vector<double> c = color.GetComponents();
    // Compares the stored form and not the shade: white yields {1}, which differs from a stored
    // {1, 1, 1}, so the entry is rewritten as one number.
    if (c == annot->color) return;
    Touch();
    annot->color = c;
    SetModificationDate();
}

}  // namespace Corvane::Varn::DAL
