// The form-field wrapper: rectangles in the page space, colours, font
// properties, flags and the appearance pictures.
#include <QColor>
#include <QFile>
#include <QRegularExpression>
#include <QImage>

#include <map>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/dal/Action.h"

using namespace Corvane::Qira;

namespace Tavro::Test {
namespace {

// A page of 200 x 100 points, turned by rotate, with a text field "name"
// (DR font F1, Helvetica-BoldOblique), a check box "cb" whose on look is a
// red square, a read-only text field "fixed" and a hidden one.
std::string AcroFormsPdf(int rotate)
{
    using DalTest::StreamObject;
    std::map<std::uint64_t, std::string> objects;
    // The width of 100.4 is deliberately not whole, so scaled sizes must be rounded. The name /F1
    // resolves through the form's /DR, where its base font stands. Text is blue and the background
    // yellow.
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 20 110.4 40] /P 10 0 R "
                  "/DA (/F1 12 Tf 0 0 1 rg) /MK << /BG [1 1 0] >> >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [120 20 140 40] /P 10 0 R /V /Yes /AS /Yes "
                  "/AP << /N << /Yes 40 0 R /Off 41 0 R >> >> >>";
    // Bit 1 of the field flags /Ff means read-only. In the next object the value 2 of the
    // annotation flags /F means hidden; the two sets of flags are separate.
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (fixed) /Ff 1 /Rect [150 20 190 40] /P 10 0 R >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (hidden) /F 2 /Rect [150 50 190 70] /P 10 0 R >>";
    // The length counts the 23 bytes of the operators without the line break after them, so it has
    // to change with them. The fill covers the whole 20 x 20 box, which lets the tests look at the
    // middle pixel.
    objects[40] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n1 0 0 rg 0 0 20 20 re f\n"
                  "endstream";
    objects[41] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream";
    // The order of /Annots gives the indices the tests pass to GetFormField: 0 for "name", 1 for
    // "cb", 2 for "fixed" and 3 for "hidden".
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate " + std::to_string(rotate) +
                  " /Annots [30 0 R 31 0 R 32 0 R 33 0 R] /Contents 11 0 R >>";
    objects[11] = StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R] /DA (/Helv 0 Tf 0 g) "
                 "/DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >> >> >> >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

class AcroFormFieldTest : public DocumentFixture {
protected:
    std::unique_ptr<PdfDocument> OpenForms(int rotate)
    {
        return std::make_unique<PdfDocument>(Put("forms.pdf", AcroFormsPdf(rotate)), QString(), nullptr);
    }
};

TEST_F(AcroFormFieldTest, FontNamesGiveFamilyBoldAndItalic)
{
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic;
    };
    // The family ends at a hyphen, except a leading one, which would leave it empty. Bold is found
    // without a hyphen too, but with its capital letter only, so "timesbold" is not bold.
    // "Oblique" does not count as italic, while "Italic" does.
    for (const Case& c : {Case{"Helvetica-BoldOblique", "Helvetica", true, false}, Case{"-Bold", "-Bold", true, false},
                          Case{"TimesBold", "TimesBold", true, false}, Case{"timesbold", "timesbold", false, false},
                          Case{"Arial-BoldItalicMT", "Arial", true, true}}) {
        const QString n = QString::fromLatin1(c.name);
        EXPECT_EQ(AcroFormField::FontFamilyOf(n), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(AcroFormField::FontNameIsBold(n), c.bold) << c.name;
        EXPECT_EQ(AcroFormField::FontNameIsItalic(n), c.italic) << c.name;
    }
}

// What travels in queued form signals is known to the meta-type system by
// name once the wrappers are registered.
TEST(AcroFormMetaTypes, EveryQueuedTypeIsRegisteredByName)
{
    // The registration has to come before the lookups, since QMetaType::type returns UnknownType
    // for a name it does not know. Queued connections need the registered type to copy their
    // arguments.
    RegisterAcroFormMetaTypes();
    for (const char* name :
         {"Corvane::Qira::AcroFormPtr", "Corvane::Qira::CheckBoxAcroFormPtr", "Corvane::Qira::ComboBoxAcroFormPtr",
          "Corvane::Qira::ListBoxAcroFormPtr", "Corvane::Qira::PushButtonAcroFormPtr",
          "Corvane::Qira::RadioButtonAcroFormPtr", "Corvane::Qira::TextAcroFormPtr",
          "Corvane::Qira::SignatureAcroFormPtr", "Corvane::Qira::ImageVector", "Corvane::Qira::DashPattern"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST_F(AcroFormFieldTest, ReadsRectangleColoursFontAndFlags)
{
    auto doc = OpenForms(0);
    // Pages count from 1 here, form fields from 0.
    const auto page = doc->GetPdfPage(1);
    const AcroFormPtr text = page->GetFormField(0);
    ASSERT_TRUE(text);
    const QRectF r = text->GetBoundingRect();
    EXPECT_NEAR(r.x(), 10, 1e-9);
    EXPECT_NEAR(r.y(), 60, 1e-9);  // top-left origin: 100 - 40
    EXPECT_NEAR(r.width(), 100.4, 1e-9);
    EXPECT_NEAR(r.height(), 20, 1e-9);
    EXPECT_EQ(text->GetPosition(), r.topLeft());
    EXPECT_EQ(text->GetBackgroundColor(), QColor(255, 255, 0));
    EXPECT_EQ(text->GetTextColor(), QColor(0, 0, 255));
    EXPECT_EQ(text->GetFontFamily(), QStringLiteral("Helvetica"));
    EXPECT_TRUE(text->IsFontBold());
    // The font is Helvetica-BoldOblique, and an oblique name is not reported as italic.
    EXPECT_FALSE(text->IsFontItalic());
    EXPECT_DOUBLE_EQ(text->GetFontSize(), 12);
    EXPECT_FALSE(text->IsReadOnly());
    EXPECT_TRUE(page->GetFormField(2)->IsReadOnly());
    EXPECT_FALSE(text->IsHidden());
    EXPECT_TRUE(page->GetFormField(3)->IsHidden());
    EXPECT_EQ(page->GetFormField(1)->GetBackgroundColor().alpha(), 0);  // no MK BG
    // Two separate requests for field 0 must compare equal, whether or not they yield the same
    // object.
    EXPECT_TRUE(*text == *page->GetFormField(0));
    EXPECT_FALSE(*text == *page->GetFormField(1));

    // A half-transparent colour reads back as no background (alpha 0), while the opaque one after
    // it is kept as given.
    text->SetBackgroundColor(QColor(255, 0, 0, 128));
    EXPECT_EQ(text->GetBackgroundColor().alpha(), 0);
    text->SetBackgroundColor(QColor(255, 0, 0));
    EXPECT_EQ(text->GetBackgroundColor(), QColor(255, 0, 0));
}

TEST_F(AcroFormFieldTest, PreparedPicturesFollowRectangleAndFactors)
{
    auto doc = OpenForms(0);
    const AcroFormPtr text = doc->GetPdfPage(1)->GetFormField(0);
    QVector<QImage> two(2);
    text->PreparePictures(1, 1, 1.5, 1.5, two);
    // 100.4 * 1.5 = 150.6 is rounded to 151, and 20 * 1.5 gives 30. A vector with fewer than three
    // pictures is filled as far as it goes.
    for (const QImage& p : two) EXPECT_EQ(p.size(), QSize(151, 30));
    // The 7 x 7 start size shows which pictures were replaced: the first three are, the last two
    // keep it.
    QVector<QImage> five(5, QImage(7, 7, QImage::Format_RGB888));
    text->PreparePictures(1, 1, 1.5, 1.5, five);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(five[i].size(), i < 3 ? QSize(151, 30) : QSize(7, 7)) << i;
    // Preparing yields transparent pictures; the field's yellow background is not painted into
    // them.
    EXPECT_EQ(five[0].pixelColor(3, 3).alpha(), 0);
    QVector<QImage> none;
    text->PreparePictures(1, 1, 1.5, 1.5, none);
    // An empty vector must stay empty instead of being grown to three pictures.
    EXPECT_TRUE(none.isEmpty());
}

// The check box's pictures show its red on look at every page rotation;
// the rectangle keeps a positive size; a fifth picture is left alone.
TEST_F(AcroFormFieldTest, PicturesShowTheAppearanceAtEveryRotation)
{
    for (int rotate : {0, 90, 180, 270}) {
        auto doc = OpenForms(rotate);
        const AcroFormPtr box = doc->GetPdfPage(1)->GetFormField(1);
        ASSERT_TRUE(box);
        const QRectF r = box->GetBoundingRect();
        EXPECT_NEAR(r.width(), 20, 1e-9) << rotate;
        EXPECT_NEAR(r.height(), 20, 1e-9) << rotate;
        const QRectF t = doc->GetPdfPage(1)->GetFormField(0)->GetBoundingRect();
        // A quarter turn swaps the sides, so the 100.4 points of the text field become its height.
        // The check box is square and could not show this.
        const bool turned = rotate == 90 || rotate == 270;
        EXPECT_NEAR(turned ? t.height() : t.width(), 100.4, 1e-9) << rotate;

        // The 4 x 4 start size makes an untouched picture recognisable.
        QVector<QImage> pictures(5, QImage(4, 4, QImage::Format_RGB888));
        box->RenderPictures(QSize(40, 40), pictures);
        EXPECT_EQ(box->GetPixelSize(), QSize(40, 40));
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(pictures[i].size(), QSize(40, 40)) << rotate << " " << i;
            // The middle pixel lies well inside the red square, away from smoothed edges, and the
            // bounds of 250 and 5 leave room for small colour differences.
            const QColor c = pictures[i].pixelColor(20, 20);
            EXPECT_GT(c.red(), 250) << rotate << " " << i;
            EXPECT_LT(c.green(), 5) << rotate << " " << i;
            EXPECT_EQ(c.alpha(), 255) << rotate << " " << i;
        }
        // The pictures at indices 0 to 2 were rendered; the one at index 3 must keep its start
        // size.
        EXPECT_EQ(pictures[3].size(), QSize(4, 4));

        QVector<QImage> scaled(3);
        box->RenderPictures(2, 2, 1.5, 1.5, scaled);
        // Both pairs of factors multiply: 20 points * 2 * 1.5 = 60 pixels.
        EXPECT_EQ(scaled[0].size(), QSize(60, 60)) << rotate;
        EXPECT_GT(scaled[0].pixelColor(30, 30).red(), 250) << rotate;
        QVector<QImage> none;
        box->RenderPictures(QSize(10, 10), none);
        EXPECT_TRUE(none.isEmpty());
    }
}

// A push button's action comes as the wrapper of its kind, owned by the
// pointer alone; no action, or a kind the application does not run, gives
// none, and only the unknown kind is logged.
TEST_F(AcroFormFieldTest, PushButtonActionsComeAsTheWrapperOfTheirKind)
{
    struct Case {
        const char* action;
        const char* wrapper;  // empty: none
    };
    // The last two rows expect no wrapper for different reasons: JavaScript is an action without a
    // wrapper, and the empty row has no action at all. Only the former may reach the log.
    const Case cases[] = {
        {"/A << /S /GoTo /D [10 0 R /Fit] >>", "PDFGoToAction"},
        {"/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", "PDFRemoteGoToAction"},
        {"/A << /S /Launch /F (run.pdf) >>", "PDFLaunchAction"},
        {"/A << /S /URI /URI (https://example.com/) >>", "PDFURIAction"},
        {"/A << /S /SubmitForm /F << /FS /URL /F (https://example.com/post) >> >>", "SubmitAction"},
        {"/A << /S /ResetForm >>", "ResetAction"},
        {"/A << /S /Rendition /OP 0 >>", "PDFRenditionAction"},
        {"/A << /S /JavaScript /JS (app.alert(1)) >>", ""},
        {"", ""},
    };
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Object numbers run from 30 in table order, clear of objects 1, 2, 10 and 11 below. The
        // same order in /Annots lets the loop further down use i as the field index.
        const std::uint64_t id = 30 + i;
        // The flag 65536 (bit 17 of /Ff) makes the button field a push button; without it the cast
        // to PushButtonAcroForm below would not fit. The shared rectangle does no harm, as the
        // fields are reached by index.
        objects[id] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b" + std::to_string(i) +
                      ") /Rect [10 10 40 30] /P 10 0 R " + cases[i].action + " >>";
        kids += std::to_string(id) + " 0 R ";
    }
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + kids + "] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + kids + "] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    PdfDocument doc(Put("buttons.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    const auto page = doc.GetPdfPage(1);
    ASSERT_TRUE(page);
    // Opened before the first reading, so that the log's starting length can be taken.
    MessagesLogger::GetInstance()->Open();
    const auto logText = [] {
        // The logger writes through a FILE with its own buffer, while QFile reads the file
        // separately, so unflushed messages would be missed.
        if (FILE* f = MessagesLogger::GetInstance()->GetFile()) std::fflush(f);
        QFile log(MessagesLogger::GetPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    // Messages from earlier tests may already be in the log, so only the text after this length is
    // examined.
    const int before = logText().size();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].action);
        const auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(page->GetFormField(quint32(i)));
        ASSERT_TRUE(button);
        const PDFActionPtr action = button->GetAction();
        if (!*cases[i].wrapper) {
            EXPECT_FALSE(action);
            continue;
        }
        ASSERT_TRUE(action);
        EXPECT_EQ(action->GetKindName(), QString::fromLatin1(cases[i].wrapper));
        // With a QObject parent the action could be deleted a second time, besides by the shared
        // pointer. The use count of 1 shows that the button keeps no copy.
        EXPECT_EQ(action->parent(), nullptr);
        EXPECT_EQ(action.use_count(), 1);
        // Works only if the object was handed to a shared pointer that set up its weak reference.
        EXPECT_EQ(action->shared_from_this(), action);
        EXPECT_EQ(action->GetNativeAction()->GetType(), button->GetLibraryAction()->GetType());
    }
    const QString added = logText().mid(before);
    // Exactly one message for the nine buttons: a second one would mean that the button without an
    // action, or a supported kind, was logged too.
    EXPECT_EQ(added.count(QStringLiteral("Not supported Action type:")), 1) << added.toStdString();
    // The pattern accepts one or more spaces before the number, and the word boundary keeps 80 or
    // 81 from matching.
    EXPECT_TRUE(added.contains(QRegularExpression(QStringLiteral("Not supported Action type: +8\\b"))))
        << added.toStdString();
}

}  // namespace
}  // namespace Tavro::Test
