#include "varn/dal/MarkupAnnotation.h"

#include <cmath>
#include <limits>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Core.h"
#include "varn/dal/PopupAnnotation.h"

namespace Corvane::Varn::DAL {

namespace {

void AnnotRequireOpacity(double opacity, const char* fn)
{
    if (!(opacity >= 0 && opacity <= 1)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(opacity));
}

// UTF-16 code units of the text.
std::size_t AnnotUtf16Units(const std::wstring& text)
{
    std::size_t n = 0;
    for (const wchar_t c : text) n += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return n;
}

constexpr std::size_t kRichTextStringLimit = 1024;

}  // namespace

// ---------------------------------------------------------------- markup

MarkupAnnotation::MarkupAnnotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : Annotation(std::move(a), std::move(p), std::move(c))
{
    if (!AnnotIsMarkup(annot))
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::MarkupAnnotation::MarkupAnnotation",
                      Bast::ToWStr(static_cast<int>(annot->subtype)));
}

MarkupAnnotation::MarkupAnnotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, ADP::AnnotationSubtype type,
                                   const AnnotRect& rect, double opacity, const std::wstring& name)
    : Annotation(std::move(c), std::move(a), std::move(p), type, rect, name)
{
    AnnotRequireOpacity(opacity, "Corvane::Varn::DAL::MarkupAnnotation::MarkupAnnotation");
    const auto d = annot.operator->();
    d->opacity = opacity;
    // Made at the moment the base stamped M: the same date, not a second
    // reading of the clock that may fall into the next second.
    if (const auto stamped = d->modified.Get<ADP::Date>()) d->creationDate = Date(stamped).ToADP();
    else d->creationDate = Date::Now().ToADP();
}

MarkupAnnotation::~MarkupAnnotation() = default;

void MarkupAnnotation::RequireMarkup(const char* fn) const
{
    RequireAnnot(fn);
    if (!annot->IsMarkup()) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

std::shared_ptr<Annotation> MarkupAnnotation::GetRepliedTo() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::GetRepliedTo";
    RequireMarkup(fn);
    if (!AnnotIsReply(annot)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    return Annotation::Create(core, page, annot->inReplyTo);
}

std::shared_ptr<Annotation> MarkupAnnotation::GetGroupPrimary() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::GetGroupPrimary";
    RequireMarkup(fn);
    if (!AnnotIsGroupSubordinate(annot)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    return Annotation::Create(core, page, annot->inReplyTo);
}

std::shared_ptr<Popup> MarkupAnnotation::GetMarkupPopup() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::GetMarkupPopup";
    RequireMarkup(fn);
    if (AnnotIsMarkupPopup(annot)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const AnnotHandle popup = annot->popup;
    if (!popup) return nullptr;
    if (popup->subtype != ADP::Popup) return nullptr;
    return std::make_shared<Popup>(popup, page, core);
}

std::shared_ptr<Popup> MarkupAnnotation::AddMarkupPopup()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::AddMarkupPopup";
    RequireMarkup(fn);
    if (AnnotIsMarkupPopup(annot) || annot->popup) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    AnnotAddPopup(core, page, annot);
    SetModificationDate();
    return GetMarkupPopup();
}

std::wstring MarkupAnnotation::GetTitle() const
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::GetTitle");
    return annot->title;
}

void MarkupAnnotation::SetTitle(const std::wstring& title)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::SetTitle";
    RequireMarkup(fn);
    if (annot->title == title) return;
    RequirePdfText(title, fn);
    Touch();
    annot->title = title;
    SetModificationDate();
}

double MarkupAnnotation::GetOpacity() const
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::GetOpacity");
    return annot->opacity;
}

void MarkupAnnotation::SetOpacity(double opacity)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::SetOpacity";
    RequireMarkup(fn);
    AnnotRequireOpacity(opacity, fn);
    if (annot->opacity == opacity) return;
    Touch();
    annot->opacity = opacity;
    SetModificationDate();
}

std::wstring MarkupAnnotation::GetText() const
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::GetText");
    const auto d = annot.operator->();
    if (const std::wstring* t = d->richText.Get<ADP::TextForm>()) return *t;
    if (const auto s = d->richText.Get<ADP::TextStream>()) return s->text;
    return {};
}

void MarkupAnnotation::SetText(const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::SetText";
    RequireMarkup(fn);
    if (text == GetText()) return;
    RequirePdfText(text, fn);
    Touch();
    ADP::Document& store = core->GetStore();
    ADP::Memory::SwapablePtr<ADP::TextStream> stream;
    bool asString = !text.empty();
    if (AnnotUtf16Units(text) >= kRichTextStringLimit) {
        const COS::VersionInfo format = store.GetFormat();
        if (!(format.useXRefStreams && format.compressXRefStreams)) {
            asString = false;
            stream.New();
            stream->text = text;
            store.AddNewObject(stream);
        }
    }
    const auto old = annot->richText.Get<ADP::TextStream>();
    if (old && old.IsIndirect()) store.DeleteObject(old);
    const auto d = annot.operator->();
    if (asString) d->richText.SetValue<ADP::TextForm>(text);
    else if (stream) d->richText.Set<ADP::TextStream>(stream);
    else d->richText.Reset();
    SetModificationDate();
}

Date MarkupAnnotation::GetCreationDate() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::GetCreationDate";
    RequireMarkup(fn);
    const auto date = annot->creationDate;
    if (!date) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    return Date(date);
}

std::wstring MarkupAnnotation::GetSubject() const
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::GetSubject");
    return annot->subject;
}

void MarkupAnnotation::SetSubject(const std::wstring& subject)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::MarkupAnnotation::SetSubject";
    RequireMarkup(fn);
    if (annot->subject == subject) return;
    RequirePdfText(subject, fn);
    Touch();
    annot->subject = subject;
    SetModificationDate();
}

std::string MarkupAnnotation::GetIntent() const
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::GetIntent");
    // The normal form: a free text's FreeTextTypewriter reads as
    // FreeTextTypeWriter (the file keeps what it has).
    return annot->Intent();
}

void MarkupAnnotation::SetIntent(const std::string& intent)
{
    RequireMarkup("Corvane::Varn::DAL::MarkupAnnotation::SetIntent");
    // The intent read back as given (its normal form included) changes nothing.
    if (annot->intent == intent || annot->Intent() == intent) return;
    Touch();
    annot->intent = intent;
}

// ---------------------------------------------------------------- text markup

namespace {

// The provisional rectangle of a new text markup, after the points passed
// their checks (nothing is written before).
AnnotRect CheckedQuadPoints(const TextMarkupAnnotation::Points& points)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextMarkupAnnotation::TextMarkupAnnotation";
    if (points.empty() || points.size() % 4 != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(points.size())));
    for (const AnnotPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    return AnnotRect(0, 0, 1, 1);
}

}  // namespace

TextMarkupAnnotation::TextMarkupAnnotation(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c))
{
    if (!AnnotIsTextMarkup(annot))
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::TextMarkupAnnotation::TextMarkupAnnotation",
                      Bast::ToWStr(static_cast<int>(annot->subtype)));
}

TextMarkupAnnotation::TextMarkupAnnotation(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p,
                                           ADP::AnnotationSubtype type, const Points& points, double opacity,
                                           const std::wstring& name)
    : MarkupAnnotation(std::move(c), std::move(a), std::move(p), type, CheckedQuadPoints(points), opacity, name)
{
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = -std::numeric_limits<double>::max(), y1 = x1;
    for (const AnnotPoint& pt : points) {
        x0 = std::min(x0, pt.x), y0 = std::min(y0, pt.y);
        x1 = std::max(x1, pt.x), y1 = std::max(y1, pt.y);
    }
    const auto d = annot.operator->();
    d->rect->llx.SetReal(x0);
    d->rect->lly.SetReal(y0);
    d->rect->urx.SetReal(x1);
    d->rect->ury.SetReal(y1);
    std::vector<double>& q = d->textMarkup.quadPoints;
    q.clear();
    q.reserve(points.size() * 2);
    for (std::size_t i = 0; i < points.size(); i += 4) {
        const AnnotPoint &p0 = points[i], &p1 = points[i + 1], &p2 = points[i + 2], &p3 = points[i + 3];
        q.insert(q.end(), {p3.x, p3.y, p2.x, p2.y, p0.x, p0.y, p1.x, p1.y});
    }
}

TextMarkupAnnotation::~TextMarkupAnnotation() = default;

TextMarkupAnnotation::Points TextMarkupAnnotation::GetQuadPoints() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextMarkupAnnotation::GetQuadPoints";
    RequireAnnot(fn);
    if (!AnnotIsTextMarkup(annot)) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
    const std::vector<double> q = annot->textMarkup.quadPoints;
    if (q.empty() || q.size() % 8 != 0)
        CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<unsigned long>(q.size())));
    Points out;
    out.reserve(q.size() / 2);
    for (std::size_t i = 0; i < q.size(); i += 8) {
        out.push_back({q[i + 4], q[i + 5]});
        out.push_back({q[i + 6], q[i + 7]});
        out.push_back({q[i + 2], q[i + 3]});
        out.push_back({q[i + 0], q[i + 1]});
    }
    return out;
}

}  // namespace Corvane::Varn::DAL
