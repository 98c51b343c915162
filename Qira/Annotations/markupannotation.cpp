/*
 * Wraps the native markup annotation objects for the Qt side, with one wrapper class for each
 * native subtype. Getters take the document lock, read the native object and fall back to a
 * default once a failure has been logged. Writes go through the OrThrow setters, which first
 * compare with the getter's value and let failures of the native write out; the plain setters for
 * title, text and subject call them and log instead. Related annotations and new pop-ups are
 * fetched under the lock and wrapped after it is released.
 */
#include "Qira/Annotations/markupannotation.h"

#include "Qira/Annotations/PopUp/popupannotation.h"
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/PopupAnnotation.h"
#include "varn/dal/TextMarkup.h"

namespace Corvane::Qira {

// Bases are initialised before members, so the base gets its copy of the pointer before the
// parameter is moved into `markup`. Both then share ownership of one native object. The text
// markup constructors below rely on the same order.
MarkupAnnotation::MarkupAnnotation(std::shared_ptr<Varn::DAL::MarkupAnnotation> annotation_, PdfDocument* document_,
                                   std::shared_ptr<PdfPage> page_, QObject* parent)
    : Annotation(annotation_, document_, std::move(page_), parent), markup(std::move(annotation_))
{
}

MarkupAnnotation::~MarkupAnnotation() = default;

qreal MarkupAnnotation::GetOpacity() const
{
    // The comparison also settles odd values: a stored 0.4 is returned as it is, while 1.7 and NaN
    // both give 1.0 because neither is less than 1.0. There is no lower bound here.
    try {
        auto lock = document->Lock();
        const double stored = markup->GetOpacity();
        return stored < 1.0 ? stored : 1.0;
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetOpacity")
    return 1.0;
}

QString MarkupAnnotation::GetTitle() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(markup->GetTitle());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetTitle")
    return QString();
}

void MarkupAnnotation::SetOpacityOrThrow(qreal opacity)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused along
    // with 1.2 or -0.1. Refused values are dropped silently, without an exception.
    if (!(opacity >= 0.0 && opacity <= 1.0) || opacity == GetOpacity()) return;
    auto lock = document->Lock();
    markup->SetOpacity(opacity);
}

QString MarkupAnnotation::GetText() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(markup->GetText());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetText")
    return QString();
}

QString MarkupAnnotation::GetSubject() const
{
    try {
        auto lock = document->Lock();
        return WStringToQString(markup->GetSubject());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetSubject")
    return QString();
}

// The result has no QObject parent: the shared pointer alone owns it, and a parent would delete it
// a second time. Each call builds a new wrapper, so compare the native objects rather than wrapper
// addresses.
AnnotationPtr MarkupAnnotation::WrapRelated(const std::shared_ptr<Varn::DAL::Annotation>& related) const
{
    if (!related) return nullptr;
    // CreateMarkup gets the first try; links and movies are tested only when it returns null. Any
    // other kind ends as null, which callers can't tell from having no related annotation.
    if (AnnotationPtr markupWrapper = CreateMarkup(related, document, page)) return markupWrapper;
    if (auto link = std::dynamic_pointer_cast<Varn::DAL::Link>(related))
        return std::make_shared<LinkAnnotation>(link, document, page, nullptr);
    if (auto movie = std::dynamic_pointer_cast<Varn::DAL::Movie>(related))
        return std::make_shared<MovieAnnotation>(movie, document, page, nullptr);
    return nullptr;
}

AnnotationPtr MarkupAnnotation::GetRepliedTo() const
{
    try {
        // Declared outside the inner block so that the pointer outlives the lock, which is
        // released before WrapRelated runs.
        std::shared_ptr<Varn::DAL::Annotation> related;
        {
            auto lock = document->Lock();
            related = markup->GetRepliedTo();
        }
        return WrapRelated(related);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetRepliedTo")
    return nullptr;
}

AnnotationPtr MarkupAnnotation::GetGroupPrimary() const
{
    try {
        std::shared_ptr<Varn::DAL::Annotation> related;
        {
            auto lock = document->Lock();
            related = markup->GetGroupPrimary();
        }
        return WrapRelated(related);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::GetGroupPrimary")
    return nullptr;
}

void MarkupAnnotation::SetTitle(const QString& title)
{
    // The OrThrow setter is virtual, so a subclass's override runs here too. The caller isn't told
    // of a failure, which is only logged.
    try {
        SetTitleOrThrow(title);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::SetTitle")
}

void MarkupAnnotation::SetText(const QString& text)
{
    try {
        SetTextOrThrow(text);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::SetText")
}

void MarkupAnnotation::SetSubject(const QString& subject)
{
    try {
        SetSubjectOrThrow(subject);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::SetSubject")
}

void MarkupAnnotation::SetTitleOrThrow(const QString& title)
{
    // The getter takes and releases the lock itself before the one below is taken. Qt treats null
    // and empty strings as equal, so clearing a title that already reads as empty writes nothing.
    if (GetTitle() == title) return;
    auto lock = document->Lock();
    markup->SetTitle(QStringToWString(title));
}

void MarkupAnnotation::SetTextOrThrow(const QString& text)
{
    if (GetText() == text) return;
    auto lock = document->Lock();
    markup->SetText(QStringToWString(text));
}

void MarkupAnnotation::SetSubjectOrThrow(const QString& subject)
{
    if (GetSubject() == subject) return;
    auto lock = document->Lock();
    markup->SetSubject(QStringToWString(subject));
}

std::shared_ptr<PopUpAnnotation> MarkupAnnotation::AddPopup()
{
    try {
        std::shared_ptr<Varn::DAL::Popup> popup;
        {
            auto lock = document->Lock();
            // The cast gives null both for a null result and for a native object of another type,
            // so the one check below covers both cases.
            popup = std::dynamic_pointer_cast<Varn::DAL::Popup>(markup->AddMarkupPopup());
        }
        if (!popup) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::MarkupAnnotation::AddPopup");
        return std::make_shared<PopUpAnnotation>(popup, document, page, nullptr);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::MarkupAnnotation::AddPopup")
    return nullptr;
}

// ---------------------------------------------------------------- text markups

TextMarkupAnnotation::TextMarkupAnnotation(std::shared_ptr<Varn::DAL::TextMarkupAnnotation> annotation_,
                                           PdfDocument* document_, std::shared_ptr<PdfPage> page_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), textMarkup(std::move(annotation_))
{
}

TextMarkupAnnotation::~TextMarkupAnnotation() = default;

// The flag is left unnamed because it is ignored: the base always receives false. The qualified
// call matters, since an unqualified one would dispatch back to this override and recurse.
void TextMarkupAnnotation::SetColorOrThrow(const QColor& color, bool)
{
    Annotation::SetColorOrThrow(color, false);
}

// The same native object is now held at each level under a more specific type, here as
// `highlight`, `textMarkup` and `markup`. They share one reference count, so it lives until the
// last holder lets go.
HighlightAnnotation::HighlightAnnotation(std::shared_ptr<Varn::DAL::Highlight> annotation_, PdfDocument* document_,
                                         std::shared_ptr<PdfPage> page_, QObject* parent)
    : TextMarkupAnnotation(annotation_, document_, std::move(page_), parent), highlight(std::move(annotation_))
{
}
HighlightAnnotation::~HighlightAnnotation() = default;

UnderlineAnnotation::UnderlineAnnotation(std::shared_ptr<Varn::DAL::Underline> annotation_, PdfDocument* document_,
                                         std::shared_ptr<PdfPage> page_, QObject* parent)
    : TextMarkupAnnotation(annotation_, document_, std::move(page_), parent), underline(std::move(annotation_))
{
}
UnderlineAnnotation::~UnderlineAnnotation() = default;

SquigglyAnnotation::SquigglyAnnotation(std::shared_ptr<Varn::DAL::Squiggly> annotation_, PdfDocument* document_,
                                       std::shared_ptr<PdfPage> page_, QObject* parent)
    : TextMarkupAnnotation(annotation_, document_, std::move(page_), parent), squiggly(std::move(annotation_))
{
}
SquigglyAnnotation::~SquigglyAnnotation() = default;

// Like the other three subtypes, it adds only its typed pointer and its GetType value; colour and
// move handling come from TextMarkupAnnotation.
StrikeOutAnnotation::StrikeOutAnnotation(std::shared_ptr<Varn::DAL::StrikeOut> annotation_, PdfDocument* document_,
                                         std::shared_ptr<PdfPage> page_, QObject* parent)
    : TextMarkupAnnotation(annotation_, document_, std::move(page_), parent), strikeOut(std::move(annotation_))
{
}
StrikeOutAnnotation::~StrikeOutAnnotation() = default;

}  // namespace Corvane::Qira
