// PdfPage: new annotations, and the page's form fields as wrappers.
#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/PdfImage.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Action.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/Image.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/RotationAngle.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Qira {

namespace {

// Adds new annotations to a page and wraps its form fields for the user interface. An add method
// turns the caller's rectangle into PDF space with ToPageRect, checks its arguments, calls the
// library page under the document lock and hands the result to Annotation::Create together with
// this page. The page and web link methods first build an action and then go through
// AddLinkAnnotation. The field getters walk the page's widgets under the lock, note each field's
// kind and build the wrappers after the lock is released. Because wrappers receive
// shared_from_this, the page must already be owned by a shared_ptr.
constexpr const char* kPageStampNames[PdfPage::kStampCount] = {
    "Approved",          "AsIs",           "Confidential",          "Departmental",     "Draft",
    "Experimental",      "Expired",        "Final",                 "ForComment",       "ForPublicRelease",
    "NotApproved",       "NotForPublicRelease", "Sold",             "TopSecret",        "SBApproved",
    "SBCompleted",       "SBConfidential", "SBDraft",               "SBFinal",          "SBForComment",
    "SBForPublicRelease", "SBInformationOnly", "SBNotApproved",     "SBNotForPublicRelease", "SBPreliminaryResults",
    "SBVoid",            "SBRejected",     "SHAccepted",            "SHInitialHere",    "SHSignHere",
    "SHWitness"};

}  // namespace

const char* PdfPage::StampName(int stampType)
{
    // The position in the table is the stamp number, so reordering or inserting names would change
    // which stamp a caller gets. 0 gives "Approved", 30 gives "SHWitness", and -1 or 31 gives
    // null, which AddStampAnnotation turns into an error.
    return stampType >= 0 && stampType < kStampCount ? kPageStampNames[stampType] : nullptr;
}

double PdfPage::WatermarkPageAngle(double angle)
{
    // Must come before the arithmetic: fmod of an infinity is NaN, and NaN fails both range
    // comparisons below, so it would be returned as the angle.
    if (!std::isfinite(angle)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::PdfPage::WatermarkPageAngle");
    // The inner fmod drops whole turns and keeps the sign, the subtraction reverses the direction,
    // and the outer fmod folds the result back below 360. 450 leaves 90 and gives 270; -90 gives
    // 450 and then 90; 0 gives 360 and then 0.
    double a = std::fmod(360.0 - std::fmod(angle, 360.0), 360.0);
    if (a < 0) a += 360.0;
    if (a >= 360.0) a -= 360.0;  // a tiny negative value rounds up to 360
    return a == 0 ? 0.0 : a;     // no -0
}

// The page's matrix leads from PDF space to the application's page space, so its inverse is what
// brings a user rectangle back. The rectangle is normalized first, so corners given in either
// order describe the same area. The add methods pass their rectangle through here before calling
// the library page.
Varn::DAL::PageRect PdfPage::ToPageRect(const RectXUS& rect) const
{
    const Bast::Matrix<Varn::UserSpace, QiraUserSpace> m(GetUserSpaceToQiraMatrix());
    return m.GetInverted().TransformAlignedRect(rect.Normalized());
}

AnnotationPtr PdfPage::AddAnnotation(int tool, const RectXUS& rect, Bast::Errors* errors)
{
    // The rectangle is converted ahead of the locked block, which covers just the library call;
    // the wrapper is built after that block ends. An exception from any of these steps passes
    // through QIRA_RETHROW with this method's name.
    return QIRA_RETHROW("Corvane::Qira::PdfPage::AddAnnotation", errors, [&]() -> AnnotationPtr {
        const Varn::DAL::PageRect r = ToPageRect(rect);
        std::shared_ptr<Varn::DAL::Annotation> added;
        {
            auto lock = pdfDocument->Lock();
            switch (tool) {
            case 0: added = page->AddRootStickyNote(r, L""); break;
            case 1: added = page->AddRootFreeText(r, L""); break;
            case 8: added = page->AddRootCaret(r, 1, L""); break;
            // Leaves the whole lambda, not just the switch, and releases the lock on the way. A
            // tool such as 2 therefore adds nothing to the page and raises no error; the caller
            // has to test for null.
            default: return nullptr;
            }
        }
        return Annotation::Create(added, pdfDocument, shared_from_this());
    });
}

AnnotationPtr PdfPage::AddFileAttachmentAnnotation(const RectXUS& rect, const QString& path, const QString& description,
                                                   const QString& icon, Bast::Errors* errors)
{
    return QIRA_RETHROW("Corvane::Qira::PdfPage::AddFileAttachmentAnnotation", errors, [&]() -> AnnotationPtr {
        const Varn::DAL::PageRect r = ToPageRect(rect);
        // filePath keeps a relative path relative; only the separators change, so on Windows
        // "docs/a.txt" becomes "docs\a.txt". An empty path is passed on as an empty string.
        const std::wstring file = path.isEmpty() ? std::wstring() : QDir::toNativeSeparators(QFileInfo(path).filePath()).toStdWString();
        std::shared_ptr<Varn::DAL::FileAttachment> added;
        {
            auto lock = pdfDocument->Lock();
            added = page->AddRootFileAttachment(r, file, description.toStdWString(), L"");
            // Set within the same lock as the creation, so no other holder of the lock sees the
            // attachment between the two steps. An empty icon name leaves whatever icon the
            // library gave it.
            if (added && !icon.isEmpty()) added->SetIcon(icon.toUtf8().toStdString());
        }
        return Annotation::Create(added, pdfDocument, shared_from_this());
    });
}

// Defines one text markup method per use; the four differ only in the library call. #Method is
// joined to the class name at compile time, so a failure in AddHighlightAnnotation is reported
// under that full name. A change in here reaches all four, and the macro is undefined after the
// last use.
#define QIRA_PAGE_ADD_MARKUP(Method, Call)                                                                \
    AnnotationPtr PdfPage::Method(const RectXUS& rect, Bast::Errors* errors)                             \
    {                                                                                                    \
        return QIRA_RETHROW("Corvane::Qira::PdfPage::" #Method, errors, [&]() -> AnnotationPtr {          \
            const Varn::DAL::PageRect r = ToPageRect(rect);                                              \
            std::shared_ptr<Varn::DAL::Annotation> added;                                                \
            {                                                                                            \
                auto lock = pdfDocument->Lock();                                                         \
                added = page->Call(r, true, L"");                                                        \
            }                                                                                            \
            return Annotation::Create(added, pdfDocument, shared_from_this());                           \
        });                                                                                              \
    }

QIRA_PAGE_ADD_MARKUP(AddHighlightAnnotation, AddRootHighlight)
QIRA_PAGE_ADD_MARKUP(AddUnderlineAnnotation, AddRootUnderline)
QIRA_PAGE_ADD_MARKUP(AddSquigglyAnnotation, AddRootSquiggly)
QIRA_PAGE_ADD_MARKUP(AddStrikeOutAnnotation, AddRootStrikeOut)

#undef QIRA_PAGE_ADD_MARKUP

AnnotationPtr PdfPage::AddStampAnnotation(const RectXUS& rect, int stampType, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::AddStampAnnotation";
    return QIRA_RETHROW(fn, errors, [&]() -> AnnotationPtr {
        const char* stamp = StampName(stampType);
        // Checked before the lock is taken and the page touched, so a bad number changes nothing.
        // For 31 the error carries the text "31".
        if (stamp == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(stampType));
        const Varn::DAL::PageRect r = ToPageRect(rect);
        std::shared_ptr<Varn::DAL::Annotation> added;
        {
            auto lock = pdfDocument->Lock();
            added = page->AddRootStamp(r, stamp, L"");
        }
        return Annotation::Create(added, pdfDocument, shared_from_this());
    });
}

AnnotationPtr PdfPage::AddGoToPageLinkAnnotation(const RectXUS& rect, quint32 pageNo, int fitType,
                                                 const RectXUS& fitArea, double zoom, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::AddGoToPageLinkAnnotation";
    return QIRA_RETHROW(fn, errors, [&]() -> AnnotationPtr {
        // A separate list rather than the caller's: entries already in errors cannot be mistaken
        // for a failure of this call, and the throw below lets QIRA_RETHROW do the reporting, as
        // for the other failures here.
        Bast::Errors problems;
        std::shared_ptr<Varn::DAL::Destination> destination =
            pdfDocument->CreateDestination(pageNo, static_cast<DestinationFitType>(fitType), fitArea, zoom, &problems);
        if (!problems.empty()) throw problems;
        // A missing destination is refused by the action itself.
        auto goTo = std::make_shared<Varn::DAL::GoToAction>(std::move(destination));
        // No lock is held here, since AddLinkAnnotation takes it itself. It has no error list of
        // its own, so what it throws is reported by the wrapper around this lambda.
        return AddLinkAnnotation(rect, std::make_shared<PDFGoToAction>(goTo, pdfDocument, nullptr));
    });
}

AnnotationPtr PdfPage::AddGoToUriLinkAnnotation(const RectXUS& rect, const QString& uri, bool isMap,
                                                Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::AddGoToUriLinkAnnotation";
    return QIRA_RETHROW(fn, errors, [&]() -> AnnotationPtr {
        // Only addresses this reader will open go into a link: the web and
        // mail schemes it follows. A script, file or relative address would
        // make a link that is refused when clicked (and that other readers
        // may run), so it is refused here, where the user can change it.
        const QString scheme = uri.section(QLatin1Char(':'), 0, 0).toLower();
        if (!uri.contains(QLatin1Char(':')) ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
            CORVANE_THROW(ERR_WRONG_PARAM, fn, uri.toStdWString());
        auto action = std::make_shared<Varn::DAL::URIAction>(uri.toUtf8().toStdString(), isMap);
        return AddLinkAnnotation(rect, std::make_shared<PDFURIAction>(action, pdfDocument, nullptr));
    });
}

// Shared last step of the page and web link methods. Unlike its siblings it has no error list and
// no rethrow wrapper: an exception goes straight to the caller, and those two methods catch it in
// their own wrappers. Other callers must handle it themselves.
AnnotationPtr PdfPage::AddLinkAnnotation(const RectXUS& rect, const PDFActionPtr& action)
{
    const Varn::DAL::PageRect r = ToPageRect(rect);
    std::shared_ptr<Varn::DAL::Annotation> added;
    {
        auto lock = pdfDocument->Lock();
        added = page->AddRootLink(r, true, action ? action->GetNativeAction() : nullptr, nullptr, L"");
    }
    return Annotation::Create(added, pdfDocument, shared_from_this());
}

AnnotationPtr PdfPage::AddImageWatermarkAnnotation(const RectXUS& rect, const std::shared_ptr<PdfImage>& image,
                                                   const SizeXUS& size, double angle, const QString& name,
                                                   Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::AddImageWatermarkAnnotation";
    return QIRA_RETHROW(fn, errors, [&]() -> AnnotationPtr {
        // Tests the wrapper before asking it for its library image, as a wrapper may exist without
        // one.
        if (!image || !image->GetNativeImage()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        const Varn::DAL::PageRect r = ToPageRect(rect);
        const double a = WatermarkPageAngle(angle);
        const double unit = UsableUserUnit(page->GetUserUnit());
        const double w = size.width * unit, h = size.height * unit;
        // Written as a negated comparison so that NaN is refused along with negative sizes; a
        // plain w < 0 would let NaN through. Zero passes this test.
        if (!(w >= 0) || !(h >= 0) || !std::isfinite(w) || !std::isfinite(h))
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(w), Bast::ToWStr(h));
        auto lock = pdfDocument->Lock();
        std::shared_ptr<Varn::DAL::Annotation> added = page->AddRootWatermark(
            r, image->GetNativeImage(), w, h, Varn::DAL::RotationAngle(a, true), name.toStdWString());
        return Annotation::Create(added, pdfDocument, shared_from_this());
    });
}

AnnotationPtr PdfPage::AddTextWatermarkAnnotation(const RectXUS& rect, const QString& text,
                                                  const std::shared_ptr<const PdfFont>& font, double fontSize,
                                                  const QColor& color, int alignment, double lineSpacing, double angle,
                                                  const QString& name, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::AddTextWatermarkAnnotation";
    return QIRA_RETHROW(fn, errors, [&]() -> AnnotationPtr {
        const Varn::DAL::PageRect r = ToPageRect(rect);
        const double a = WatermarkPageAngle(angle);
        std::int32_t code = 0;
        // The library's codes are 0 left, 1 centre and 2 right, which are not Qt's flag values,
        // hence the mapping. The match is exact: a combination such as Qt::AlignLeft |
        // Qt::AlignTop falls into the default and is refused.
        switch (alignment) {
        case Qt::AlignLeft: code = 0; break;
        case Qt::AlignRight: code = 2; break;
        case Qt::AlignHCenter: code = 1; break;
        default: CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(alignment));
        }
        // Standard and system fonts have no library font: the caller embeds
        // a system font first and passes the document font it gets.
        const std::shared_ptr<Varn::DAL::Font> native = font ? font->GetNativeFont() : nullptr;
        if (!native) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        auto lock = pdfDocument->Lock();
        // Only red, green and blue are handed over; the alpha of color has no effect on the
        // watermark.
        std::shared_ptr<Varn::DAL::Annotation> added = page->AddRootWatermark(
            r, text.toStdWString(), native, fontSize, std::uint8_t(color.red()), std::uint8_t(color.green()),
            std::uint8_t(color.blue()), code, lineSpacing, Varn::DAL::RotationAngle(a, true), name.toStdWString());
        return Annotation::Create(added, pdfDocument, shared_from_this());
    });
}

quint32 PdfPage::GetNumberOfFormFields(Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfPage::GetNumberOfFormFields", errors, quint32(0), [&] {
        auto lock = pdfDocument->Lock();
        // Clamped before the cast because the result is unsigned: a count of -1 would otherwise
        // become 4294967295 and send a loop far past the last field.
        return quint32(std::max(0, Varn::DAL::GetFormFieldsNum(*page)));
    });
}

namespace {

// Runs body; a failure is logged, copied into errors and raised (a failure
// that is no error list as ERR_UNKNOWN of function).
template <class F>
auto PageFieldsRethrow(const char* function, Bast::Errors* errors, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const Bast::Errors& e) {
        // Record fills the caller's list, and the bare throw then passes on the same exception
        // object with its entries intact.
        WrapperFailures::Record(__FILE__, __LINE__, function, e, errors);
        throw;
    } catch (...) {
        LogMessage(LOG_AT(function), QStringLiteral("Some unknown exception is caught, retrow it"));
        const Bast::Errors one(ToErrorInfo(ERR_UNKNOWN), function, __LINE__);
        // Appends, so entries the caller already had stay in front. The same single entry is then
        // thrown, which means callers of the field getters need to catch only Bast::Errors.
        if (errors != nullptr) errors->insert(errors->end(), one.begin(), one.end());
        throw one;
    }
}

}  // namespace

namespace {

// The field's kind; -1 where its type is missing or unknown: the field then
// stays in the page's list as a null entry, which no item shows, and the
// other fields keep their indexes.
int FieldKindOf(const Varn::DAL::FieldHandle& field)
{
    // Only Bast::Errors is absorbed here. Any other exception leaves the walk and reaches
    // PageFieldsRethrow, which ends the whole request instead of one entry.
    try {
        return static_cast<int>(Varn::DAL::FormField::GetType(field));
    } catch (const Bast::Errors&) {
        return -1;
    }
}

}  // namespace

// Works in two passes: handles and kinds are gathered under the lock, then wrappers are created
// without it. The result has one entry per widget; with three widgets of which the second has no
// readable type, it is wrapper, null, wrapper, so callers must test each entry.
QVector<std::shared_ptr<AcroFormField>> PdfPage::GetFormFields(Bast::Errors* errors)
{
    return PageFieldsRethrow("Corvane::Qira::PdfPage::GetFormFields", errors, [&] {
        std::vector<std::pair<Varn::DAL::FormFieldPair, int>> kinds;
        {
            auto lock = pdfDocument->Lock();
            Varn::DAL::FormFieldPairs pairs;
            Varn::DAL::EnumTerminalFormFields(*page, pairs);
            // Each pair is copied along with its kind, because the enumerated list ends with the
            // locked block while the second pass still needs the handles.
            for (const auto& pair : pairs) kinds.emplace_back(pair, FieldKindOf(pair.field));
        }
        QVector<std::shared_ptr<AcroFormField>> out;
        out.reserve(int(kinds.size()));
        const std::shared_ptr<PdfPage> self = shared_from_this();
        for (const auto& [pair, kind] : kinds) out.append(AcroFormField::Create(kind, pair, pdfDocument, self));
        return out;
    });
}

// Uses the same enumeration as GetFormFields, so an index means the same field in both. Each call
// walks all widgets again: asking for 20 fields one by one makes 20 walks.
std::shared_ptr<AcroFormField> PdfPage::GetFormField(quint32 index, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfPage::GetFormField";
    return PageFieldsRethrow(fn, errors, [&]() -> std::shared_ptr<AcroFormField> {
        Varn::DAL::FormFieldPair pair;
        int kind = -1;
        {
            auto lock = pdfDocument->Lock();
            Varn::DAL::FormFieldPairs pairs;
            Varn::DAL::EnumTerminalFormFields(*page, pairs);
            // Indexes start at 0, so with three fields index 3 already returns null. That is not
            // reported as an error, and null can also stand for a field whose kind has no wrapper.
            if (index >= pairs.size()) return nullptr;
            pair = pairs[index];
            kind = FieldKindOf(pair.field);
        }
        return AcroFormField::Create(kind, pair, pdfDocument, shared_from_this());
    });
}

}  // namespace Corvane::Qira
