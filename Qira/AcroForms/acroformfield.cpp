/*
 * Wraps one widget of a PDF form, together with the field it shows, as a Qt object. Colours,
 * border, font and flags go through a library field object that GetLibraryField makes on first use
 * and keeps, and Create picks the wrapper class for the library's field kind. The document lock is
 * recursive, and the code relies on that: DrawStates, for example, calls methods that lock again
 * while its caller already holds it. Pictures are made in two steps, blank images of the right
 * size first and then the library's rendering into them. Signing works like a transaction: Sign
 * takes a snapshot before it changes the document, and both a failure inside it and a later
 * CancelSigning go back to that snapshot.
 */
#include "Qira/AcroForms/acroformfield.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <set>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/adp/FormField.h"
#include "varn/cos/Document.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/SignatureField.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/TextFallback.h"

namespace Corvane::Qira {

namespace {

// Logs a failure of a wrapper operation where it happened and raises it again.
template <class F>
auto AcroFormLogged(const char* function, int line, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const Bast::Errors& e) {
        LogMessage(LogCodeLocation("acroformfield", function, line), ErrorsToQString(e));
        // A bare throw passes on the same exception object, so callers can still catch the
        // original type.
        throw;
    } catch (...) {
        LogMessage(LogCodeLocation("acroformfield", function, line),
                   QStringLiteral("Some unknown exception is caught"));
        throw;
    }
}

// The same, answering fallback instead of raising.
template <class R, class F>
R AcroFormLoggedOr(const char* function, int line, R fallback, F&& body)
{
    try {
        // The inner call has already logged the failure when it gets here, so the catch below only
        // has to swallow it.
        return AcroFormLogged(function, line, std::forward<F>(body));
    } catch (...) {
        return fallback;
    }
}

// The library's colour has no opacity, only a "none" mark, so alpha is reduced to yes or no: alpha
// 1.0 sets the colour, while 0.5 counts as none just as 0.0 does.
Varn::DAL::FormField::ColorRGBOrNone AcroFormColorOf(const QColor& c)
{
    return Varn::DAL::FormField::ColorRGBOrNone(c.redF(), c.greenF(), c.blueF(), c.alphaF() < 1.0);
}

// The way back from AcroFormColorOf: "none" becomes alpha 0, which that function turns into "none"
// again, so a colour that was read can be written back without making an absent one appear.
QColor AcroFormQColorOf(const Varn::DAL::FormField::ColorRGB& c, bool none)
{
    QColor q = QColor::fromRgbF(c.red, c.green, c.blue);
    q.setAlphaF(none ? 0.0 : 1.0);
    return q;
}

}  // namespace

PdfDocumentLocker::PdfDocumentLocker(PdfDocument* document) : lock(document->Lock()) {}

// Only stores what it is given; no library object is made and no lock is taken here. The document
// is held as a plain pointer and is locked again in the destructor, so it must outlive this
// object.
AcroFormField::AcroFormField(Varn::DAL::FormFieldPair field_, PdfDocument* document_, std::shared_ptr<PdfPage> page_,
                             QObject* parent)
    : QObject(parent), field(std::move(field_)), document(document_), page(std::move(page_))
{
}

AcroFormField::~AcroFormField()
{
    // The handles belong to the document's store.
    PdfDocumentLocker lock(document);
    // Both are emptied by hand because members are destroyed after the destructor's body, when the
    // local lock has already been released.
    library.reset();
    field = {};
}

std::shared_ptr<Varn::DAL::FormField> AcroFormField::GetLibraryField() const
{
    // The test and the creation share one lock, so two threads asking at the same time get the
    // same object instead of making one each. If Create raises, library stays empty and the next
    // call tries again.
    PdfDocumentLocker lock(document);
    if (!library) {
        const auto& native = page->GetNativePage();
        library = Varn::DAL::FormField::Create(native->GetCore(), native->GetHandle(), field.field, field.widget);
    }
    return library;
}

QString AcroFormField::GetName() const
{
    static constexpr const char* fn = "Corvane::Qira::AcroFormField::GetName";
    PdfDocumentLocker lock(document);
    std::wstring name;
    std::set<const void*> seen;
    // Climbs from the field to the root, putting each parent's part in front of what has been
    // gathered. A field "city" under "address" gives "city", then "address.city"; a level with an
    // empty partial name adds neither text nor a dot.
    for (Varn::DAL::FieldHandle at = field.field; at;) {
        // Parent links come from the file and may form a loop. A record met twice, or a chain
        // longer than the depth limit, raises an error instead of climbing forever.
        if (!seen.insert(at.GetRep()).second || seen.size() > Varn::ADP::kMaxFieldDepth)
            CORVANE_THROW(ERR_WRONG_FORMAT, fn, L"Parent");
        const std::wstring part = at->partialName;
        if (!part.empty()) name = name.empty() ? part : part + L"." + name;
        Varn::DAL::FieldHandle next = at->parent;
        at = next;
    }
    return QString::fromStdWString(name);
}

RectXUS AcroFormField::GetPageRect() const
{
    std::array<double, 4> r;
    {
        // The lock covers only the reading of the widget's rectangle; the corners are copied out,
        // and the conversion to page space works on the copy.
        PdfDocumentLocker lock(document);
        r = field.widget->NormalizedRect();
    }
    return page->GetUserSpaceToQiraMatrix().TransformAlignedRect(Varn::DAL::PageRect(r[0], r[1], r[2], r[3]));
}

QRectF AcroFormField::GetBoundingRect() const
{
    // The empty rectangle returned on failure has width and height 0, which PreparePictures turns
    // into null pictures, so an unreadable widget is simply not drawn.
    return AcroFormLoggedOr("Corvane::Qira::AcroFormField::GetBoundingRect", __LINE__, QRectF(), [&] {
        const RectXUS q = GetPageRect();
        return QRectF(q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0);
    });
}

QPointF AcroFormField::GetPosition() const
{
    // The fallback is the point (0, 0), which a caller cannot tell from a field that really sits
    // at the page's origin; only the log shows the difference.
    return AcroFormLoggedOr("Corvane::Qira::AcroFormField::GetPosition", __LINE__, QPointF(), [&] {
        const RectXUS q = GetPageRect();
        return QPointF(q.x0, q.y0);
    });
}

void AcroFormField::SetBorderColor(const QColor& color)
{
    AcroFormLogged("Corvane::Qira::AcroFormField::SetBorderColor", __LINE__, [&] {
        // The order used throughout these accessors: GetLibraryField locks for itself and lets go,
        // then the lock is taken again for the call on the object. The local shared pointer keeps
        // the object alive in between.
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        f->SetBorderColor(AcroFormColorOf(color));
    });
}

void AcroFormField::SetBorderWidth(double width)
{
    AcroFormLogged("Corvane::Qira::AcroFormField::SetBorderWidth", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        f->SetBorderWidth(width);
    });
}

void AcroFormField::SetBorderDashPattern(const DashPattern& pattern)
{
    AcroFormLogged("Corvane::Qira::AcroFormField::SetBorderDashPattern", __LINE__, [&] {
        Varn::DAL::FormField::DashPattern p;
        p.dashes.assign(pattern.dashArray.begin(), pattern.dashArray.end());
        p.phase = pattern.phase;
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        f->SetBorderDashPattern(p);
    });
}

void AcroFormField::SetBackgroundColor(const QColor& color)
{
    AcroFormLogged("Corvane::Qira::AcroFormField::SetBackgroundColor", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        f->SetBGColor(AcroFormColorOf(color));
    });
}

QColor AcroFormField::GetBackgroundColor() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetBackgroundColor", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        const auto c = f->GetBGColor();
        return AcroFormQColorOf(c, c.none);
    });
}

QColor AcroFormField::GetBorderColor() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetBorderColor", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        const auto c = f->GetBorderColor();
        return AcroFormQColorOf(c, c.none);
    });
}

QColor AcroFormField::GetTextColor() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetTextColor", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        // Text colour has no "none" state here, so the result is always fully opaque.
        return AcroFormQColorOf(f->GetFontColor(), false);
    });
}

QString AcroFormField::FontFamilyOf(const QString& name)
{
    // Cuts the style off at the first dash: "Helvetica-Bold" gives "Helvetica". A name without a
    // dash (index -1) or starting with one (index 0) is returned whole, so a name that is not
    // empty never becomes an empty family.
    const int dash = name.indexOf(QLatin1Char('-'));
    return dash > 0 ? name.left(dash) : name;
}

namespace {
// The DA font's name: its BaseFont (through the document's font cache, which
// also takes fonts written directly into DR). A font the resources do not
// hold (or cannot give) is a drawing fault, not the user's: it is logged
// once per font name, and the empty name draws in the fallback font.
QString AcroFormFontName(const Varn::DAL::FormField& f)
{
    // Declared outside the try so that the handler can use it. When GetDAFontName itself raises,
    // it is still empty, and all such failures share the empty name as their key in the set below.
    std::string daName;
    try {
        daName = f.GetDAFontName();
        const auto font = f.GetCachedFont(daName);
        return font ? QString::fromStdString(font->BaseFontName()) : QString();
    } catch (const Bast::Errors& e) {
        // The set is shared by all fields and documents, and a document's lock does not protect it
        // from threads working on another document, hence a mutex of its own.
        static std::mutex m;
        static std::set<std::string> told;
        std::lock_guard<std::mutex> guard(m);
        // Bounds the memory that many different font names could take. After the set is cleared, a
        // name already reported may be logged once more.
        if (told.size() > 4096) told.clear();
        if (told.insert(daName).second)
            LogMessage(LOG_AT("Corvane::Qira::AcroFormField::GetFontFamily"),
                       QStringLiteral("The field's font is not available; it is drawn in the fallback font: ") +
                           ErrorsToQString(e));
        return QString();
    }
}
}  // namespace

QString AcroFormField::GetFontFamily() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetFontFamily", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        return FontFamilyOf(AcroFormFontName(*f));
    });
}

QStringList AcroFormField::GetFontFamilies() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetFontFamilies", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        const QString name = AcroFormFontName(*f);
        // The field's own family stays first even when it is the empty string of an unavailable
        // font; the fallback families follow in the library's order, without repeats. The lookup
        // gets the full font name, style included, not the shortened family.
        QStringList families{FontFamilyOf(name)};
        for (const std::string& family : Varn::DAL::Helpers::FallbackFonts::Families(name.toStdString()))
            if (!families.contains(QString::fromStdString(family))) families << QString::fromStdString(family);
        return families;
    });
}

bool AcroFormField::IsFontBold() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::IsFontBold", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        // Tests the full font name, because FontFamilyOf would already have cut off the part after
        // the dash where the style usually stands. An unavailable font has an empty name and so
        // counts as not bold.
        return FontNameIsBold(AcroFormFontName(*f));
    });
}

bool AcroFormField::IsFontItalic() const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::IsFontItalic", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        return FontNameIsItalic(AcroFormFontName(*f));
    });
}

double AcroFormField::GetFontSize() const
{
    // Answers 0.0 on failure, unlike the colour and flag getters, which raise.
    return AcroFormLoggedOr("Corvane::Qira::AcroFormField::GetFontSize", __LINE__, 0.0, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        return f->GetFontSize();
    });
}

bool AcroFormField::GetFlag(FormFieldFlag flag) const
{
    return AcroFormLogged("Corvane::Qira::AcroFormField::GetFlag", __LINE__, [&] {
        const auto f = GetLibraryField();
        PdfDocumentLocker lock(document);
        // The number is passed on unchanged, so the values of FormFieldFlag must stay equal to the
        // library's own flag numbers.
        return f->GetFlag(static_cast<Varn::DAL::FormField::Flag>(flag));
    });
}

bool AcroFormField::IsHidden() const
{
    PdfDocumentLocker lock(document);
    // Reads the annotation flags straight from the widget, without making the library's field
    // object. Mask 2 is the Hidden bit; a missing widget counts as not hidden.
    return field.widget && (std::uint32_t(field.widget->annotationFlags) & 2u) != 0;
}

bool AcroFormField::IsPrinted() const
{
    PdfDocumentLocker lock(document);
    // Mask 6 takes the Hidden bit (2) and the Print bit (4) together, and only Print alone passes:
    // flags 4 give true, while 6, 2 and 0 give false. A missing widget is not printed either.
    return field.widget && (std::uint32_t(field.widget->annotationFlags) & 6u) == 4u;
}

bool AcroFormField::IsReadOnly() const { return GetFlag(ReadOnly); }

quint32 AcroFormField::GetPageNo() const { return page->GetPageNo(); }

bool AcroFormField::operator==(const AcroFormField& other) const
{
    PdfDocumentLocker lock(document);
    // Compares the addresses of the records, not their contents: two wrappers of the same widget
    // are equal, while two widgets of one field are not.
    return field.field.GetRep() == other.field.field.GetRep() && field.widget.GetRep() == other.field.widget.GetRep();
}

AcroFormField::Identity AcroFormField::GetIdentity() const
{
    PdfDocumentLocker lock(document);
    // The addresses own nothing, so the key means something only while the records exist.
    return {field.field.GetRep(), field.widget.GetRep()};
}

namespace {

// A transparent picture of the size; an empty size gives a null picture, a
// size past the rendering caps (or memory) raises ERR_WRONG_PARAM.
QImage AcroFormBlankPicture(int width, int height, const char* fn)
{
    if (width <= 0 || height <= 0) return QImage();
    // The product is computed in 64 bits because two ints can overflow: 50000 x 50000 is
    // 2,500,000,000, more than a 32-bit int holds.
    if (width > PdfPage::kMaxSide || height > PdfPage::kMaxSide || qint64(width) * height > PdfPage::kMaxPixels)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width), Bast::ToWStr(height));
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    // QImage reports a failed allocation by being null, not by raising.
    if (image.isNull()) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width), Bast::ToWStr(height));
    // A new QImage holds uninitialised memory, so it has to be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

void AcroFormField::PreparePictures(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                                    QVector<QImage>& out)
{
    const QRectF r = GetBoundingRect();
    // Points become pixels and are rounded to the nearest whole one: a width of 100.4 at 1.5
    // pixels per point and scale 2 is 301.2, so 301. The sizes are stored before the pictures are
    // made and stay set even if making them raises.
    pixelWidth = qRound(r.width() * pixelsPerPointX * scaleX);
    pixelHeight = qRound(r.height() * pixelsPerPointY * scaleY);
    // The vector is never enlarged, so its length chooses the states: with one entry only the
    // normal picture is made.
    for (int i = 0; i < 3 && i < out.size(); ++i)
        out[i] = AcroFormBlankPicture(pixelWidth, pixelHeight, "Corvane::Qira::AcroFormField::PreparePictures");
}

// Expects the caller to hold the document lock and the pictures to have their final size. The
// index of a picture is also the state number given to the library.
void AcroFormField::DrawStates(QVector<QImage>& out)
{
    static constexpr const char* fn = "Corvane::Qira::AcroFormField::RenderPictures";
    if (out.isEmpty()) return;
    const RectXUS r = GetPageRect();
    const std::int32_t rotation = static_cast<std::int32_t>(page->GetRotation() % 360);
    const auto f = GetLibraryField();
    for (int i = 0; i < 3 && i < out.size(); ++i) {
        QImage& image = out[i];
        // Null pictures are what AcroFormBlankPicture gives for an empty size; they are skipped,
        // not treated as errors.
        if (image.isNull() || image.width() <= 0 || image.height() <= 0) continue;
        const Bast::Matrix<Varn::UserSpace, QiraUserSpace> toView(page->GetUserSpaceToQiraMatrix());
        const auto back = toView.GetInverted();
        // The page rectangle is taken back to the PDF's user space, in which the renderer expects
        // its target, by inverting the matrix that GetPageRect applied.
        const Bast::Rect<Varn::UserSpace> target = back.TransformAlignedRect(r);
        // Written as a negated "greater than" so that a NaN coordinate is refused along with an
        // empty or reversed rectangle.
        if (!(target.x1 > target.x0) || !(target.y1 > target.y0))
            CORVANE_THROW(ERR_WRONG_PARAM, fn, L"rectangle");
        // The picture is premultiplied: the renderer blends onto the colour
        // it starts from, so it must start at zero (no background), not at
        // its default white, which would stay under partly covered pixels.
        f->Render(i, image.bits(), std::uint32_t(image.width()), std::uint32_t(image.height()), 3, {0, 0, 0}, true,
                  -std::int32_t(image.bytesPerLine()), {target.x0, target.y0, target.x1, target.y1}, rotation);
    }
}

void AcroFormField::RenderPictures(const QSize& size, QVector<QImage>& out)
{
    // Held until the drawing is done, since DrawStates relies on its caller's lock.
    PdfDocumentLocker lock(document);
    pixelWidth = size.width();
    pixelHeight = size.height();
    for (int i = 0; i < 3 && i < out.size(); ++i)
        out[i] = AcroFormBlankPicture(size.width(), size.height(), "Corvane::Qira::AcroFormField::RenderPictures");
    DrawStates(out);
}

void AcroFormField::RenderPictures(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                                   QVector<QImage>& out)
{
    PreparePictures(scaleX, scaleY, pixelsPerPointX, pixelsPerPointY, out);
    // Nothing to draw: the document is not locked (a lock would cancel a
    // page render for nothing).
    if (pixelWidth <= 0 || pixelHeight <= 0) return;
    PdfDocumentLocker lock(document);
    DrawStates(out);
}

std::shared_ptr<AcroFormField> AcroFormField::Create(int libraryKind, const Varn::DAL::FormFieldPair& field,
                                                     PdfDocument* document, const std::shared_ptr<PdfPage>& page)
{
    using F = Varn::DAL::FormField;
    // The cases use the library's kind numbers, which are not those of FormFieldType. The wrappers
    // get no Qt parent, because a parent would delete an object that the shared pointer also owns.
    // Callers must expect null for any other kind.
    switch (libraryKind) {
    case F::PushButtonKind: return std::make_shared<PushButtonAcroForm>(field, document, page);
    case F::RadioButtonKind: return std::make_shared<RadioButtonAcroForm>(field, document, page);
    case F::CheckBoxKind: return std::make_shared<CheckBoxAcroForm>(field, document, page);
    case F::TextKind: return std::make_shared<TextAcroForm>(field, document, page);
    case F::ComboBoxKind: return std::make_shared<ComboBoxAcroForm>(field, document, page);
    case F::ListBoxKind: return std::make_shared<ListBoxAcroForm>(field, document, page);
    case F::SignatureKind: return std::make_shared<SignatureAcroFormField>(field, document, page);
    default: return nullptr;
    }
}

quint32 SignatureAcroFormField::GetPageNo() const { return page->GetPageNo(); }

bool SignatureAcroFormField::IsSigned() const
{
    // The library's own lock: asking never cancels a page render.
    const Varn::DAL::DocumentLock lock = document->LockNative();
    // Handed to ResolveField and not read afterwards, so problems it may gather on the way do not
    // change the answer.
    Bast::Errors problems;
    const Varn::ADP::FieldEntry entry = Varn::ADP::ResolveField(field.field, &problems);
    return bool(entry.valueSignature);
}

void SignatureAcroFormField::Sign(const CertificateInfo& certificate, const QImage& image)
{
    static constexpr const char* fn = "Corvane::Qira::SignatureAcroFormField::Sign";
    // Checked before the document is touched: a library object that is not a signature raises
    // ERR_INCONSISTENCY.
    const auto signature = std::dynamic_pointer_cast<Varn::DAL::Signature>(GetLibraryField());
    if (!signature) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    PdfDocumentLocker lock(document);
    const std::shared_ptr<Varn::DAL::Document> native = document->GetNativeDocument();
    // Refused requests change nothing, so they come before the snapshot.
    if (signature->HasValue()) CORVANE_THROW(Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // Only one signing can wait for the next save, so a second is refused even when it is for a
    // different field.
    if (native->GetCore()->GetStore().GetFileDocument().HasPendingSignature())
        CORVANE_THROW(Varn::ERR_OBJECT_ALREADY_EXISTS, fn);
    // From here on, each way out by an exception must go through the Undo below, or a half-made
    // signature would stay in the document.
    document->TakeSnapshot();
    try {
        std::shared_ptr<Varn::DAL::Image> picture;
        if (!image.isNull()) {
            // Brings any input format to three bytes per pixel; this format has no alpha channel,
            // so transparency is not carried into the signature's picture.
            const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
            const auto w = static_cast<std::uint32_t>(rgb.width());
            const auto h = static_cast<std::uint32_t>(rgb.height());
            std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
            // Copied row by row because QImage pads its rows to a multiple of 4 bytes while the
            // target is packed: at width 5 a row has 15 bytes of pixels but takes 16 in the image,
            // and one single copy would shift each row after the first.
            for (std::uint32_t y = 0; y < h; ++y)
                std::memcpy(pixels.data() + std::size_t(y) * w * 3, rgb.constScanLine(static_cast<int>(y)),
                            std::size_t(w) * 3);
            picture = native->AddImage(w, w * 3, h, 3, 8, pixels);
        }
        Varn::COS::SignParams params;
        params.certificate = certificate;
        // The picture is still null here when no image was given.
        signature->Sign(picture, params);
    } catch (...) {
        document->Undo(false);
        throw;
    }
    // Set only after everything succeeded, so CancelSigning does nothing after a refused or failed
    // Sign.
    signing = true;
}

void SignatureAcroFormField::CancelSigning() noexcept
{
    if (!signing) return;
    // Cleared before the work starts, so a second call returns at once and cannot undo an older
    // snapshot that has nothing to do with signing.
    signing = false;
    try {
        PdfDocumentLocker lock(document);
        // Takes back the two effects of Sign: first the signing registered for the next save,
        // then, through Undo, the changes made since the snapshot.
        document->GetNativeDocument()->GetCore()->GetStore().GetFileDocument().ClearSignParams();
        document->Undo(false);
    } catch (const Bast::Errors& e) {
        // Failures end here in both handlers, because an exception leaving a noexcept function
        // would terminate the program.
        LogMessage(LOG_AT("Corvane::Qira::SignatureAcroFormField::CancelSigning"), ErrorsToQString(e));
    } catch (...) {
    }
}

void RegisterAcroFormMetaTypes()
{
    // A local static is initialised exactly once even when several threads arrive together, so the
    // lambda does the registering on the first call and later calls do nothing. Qt needs the
    // registered types to carry such values through queued signal connections.
    static const bool once = [] {
        qRegisterMetaType<AcroFormPtr>();
        qRegisterMetaType<CheckBoxAcroFormPtr>();
        qRegisterMetaType<ComboBoxAcroFormPtr>();
        qRegisterMetaType<ListBoxAcroFormPtr>();
        qRegisterMetaType<PushButtonAcroFormPtr>();
        qRegisterMetaType<RadioButtonAcroFormPtr>();
        qRegisterMetaType<TextAcroFormPtr>();
        qRegisterMetaType<SignatureAcroFormPtr>();
        qRegisterMetaType<ImageVector>();
        qRegisterMetaType<DashPattern>();
        qRegisterMetaType<ComboBoxSelection>();
        return true;
    }();
    (void)once;
}

}  // namespace Corvane::Qira
