// Signature fields: signing registers the signature for the next save and
// can be taken back completely; the item of an empty field invites a click
// and looks signed only when told, and back again.
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QSignalSpy>

#include <map>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/cos/Document.h"
#include "varn/dal/Core.h"

using namespace Corvane::Qira;

namespace Tavro::Test {
namespace {

// Field 0 empty, field 1 signed.
std::string SignaturePdf()
{
    std::map<std::uint64_t, std::string> objects;
    // No /V here, which is the one difference in kind from the signed field below: it leaves the
    // field open for signing.
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (empty) /Rect [10 10 110 40] /P 10 0 R >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V 36 0 R /Rect [150 10 190 30] /P 10 0 R >>";
    objects[36] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [30 0 R 32 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 32 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

// Runs f and returns the last code of the Errors it throws, or an empty string if it throws
// nothing. Other exception types pass through and fail the test.
std::string LastCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Corvane::Bast::Errors& e) {
        return e.LastCode();
    }
    return {};
}

class SignatureFieldTest : public DocumentFixture {};

// A field's look on a page turned by a quarter: drawn turned with the page,
// as every other field is (the page's left edge is the view's top).
TEST_F(SignatureFieldTest, ALookIsDrawnTurnedWithItsPage)
{
    std::map<std::uint64_t, std::string> objects;
    // The rectangle is 60 wide and 40 high, the same size as the look's /BBox, so the look fills
    // the field without being scaled.
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /Rect [20 20 80 60] /AP << /N 31 0 R >> "
                  "/P 10 0 R >>";
    // The left half of the field red.
    objects[31] = DalTest::StreamObject("1 0 0 rg 0 0 30 40 re f", " /Type /XObject /Subtype /Form /BBox [0 0 60 40]");
    // /Rotate 90 turns the page clockwise: the field's 60 by 40 box becomes 40 by 60, and its red
    // left half becomes the top half.
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 /Annots [30 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    auto doc = std::make_unique<PdfDocument>(Put("turned-sig.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    const AcroFormPtr field = doc->GetPdfPage(1)->GetFormField(0);
    ASSERT_TRUE(field);
    ASSERT_NE(dynamic_cast<SignatureAcroForm*>(field.get()), nullptr);
    // The field's box in the view: 40 wide and 60 high.
    EXPECT_NEAR(field->GetBoundingRect().width(), 40, 1e-6);
    EXPECT_NEAR(field->GetBoundingRect().height(), 60, 1e-6);
    QVector<QImage> pictures(3);
    // The requested size equals the turned box, so one pixel stands for one page unit.
    field->RenderPictures(QSize(40, 60), pictures);
    const QImage& look = pictures[0];
    ASSERT_EQ(look.size(), QSize(40, 60));
    const auto red = [&](int x, int y) {
        const QColor c = look.pixelColor(x, y);
        return c.alpha() > 200 && c.red() > 200 && c.green() < 60;
    };
    // Red covers 30 of the 60 units along the field's width, so after the turn it fills rows 0 to
    // 29. The points at y 10 and 25 lie in it, those at 50 and 40 below it. A look drawn unturned
    // would be red at (5, 40), and one turned the other way at (20, 50).
    EXPECT_TRUE(red(20, 10));
    EXPECT_TRUE(red(5, 25));
    EXPECT_FALSE(red(20, 50));
    EXPECT_FALSE(red(5, 40));
}

TEST_F(SignatureFieldTest, SigningIsPendingUntilTakenBack)
{
    auto doc = std::make_unique<PdfDocument>(Put("sig.pdf", SignaturePdf()), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    const auto empty = std::dynamic_pointer_cast<SignatureAcroFormField>(page->GetFormField(0));
    const auto full = std::dynamic_pointer_cast<SignatureAcroFormField>(page->GetFormField(1));
    ASSERT_TRUE(empty && full);
    // A reference into the document's own store, valid only while doc lives. It lets the test
    // check the registration in the file as well as the field's own flags.
    auto& file = doc->GetNativeDocument()->GetCore()->GetStore().GetFileDocument();
    // Made-up values are enough, since the test registers signings but never saves the document.
    const CertificateInfo certificate{std::string(20, '\x01'), L"Issuer", L"Subject"};

    // A signed field is refused before anything changes.
    EXPECT_EQ(LastCode([&] { full->Sign(certificate, QImage()); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(doc->GetUndoStepCount(), 0u);

    // Round 0 signs without a picture, round 1 with a small blue one. The second round also shows
    // that a cancelled field can be signed again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QImage picture;
        if (round == 1) {
            picture = QImage(8, 4, QImage::Format_RGB32);
            picture.fill(Qt::blue);
        }
        empty->Sign(certificate, picture);
        EXPECT_TRUE(empty->IsSigned());
        EXPECT_TRUE(empty->IsSigningPending());
        EXPECT_TRUE(file.HasPendingSignature());
        EXPECT_FALSE(doc->IsSaved());
        // One signing at a time.
        EXPECT_FALSE(LastCode([&] { empty->Sign(certificate, QImage()); }).empty());
        // Taking the signing back has to undo three things together: the field's signed state, the
        // registration in the file and the document's unsaved mark.
        empty->CancelSigning();
        EXPECT_FALSE(empty->IsSigned());
        EXPECT_FALSE(empty->IsSigningPending());
        EXPECT_FALSE(file.HasPendingSignature());
        EXPECT_TRUE(doc->IsSaved()) << "the document is as it was";
    }
    empty->CancelSigning();  // nothing pending: nothing happens
    EXPECT_TRUE(doc->IsSaved());
}

TEST_F(SignatureFieldTest, AnEmptyFieldInvitesAClickAndLooksSignedOnlyWhenTold)
{
    InitScreenMetrics(ScreenValues{true, 96, 1, QSize(4000, 4000)});
    // QSignalSpy can record the argument of Clicked only if its type is registered, so this comes
    // before the spy is made.
    qRegisterMetaType<SignatureAcroFormPtr>();
    auto doc = std::make_unique<PdfDocument>(Put("sig.pdf", SignaturePdf()), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    auto scene = std::make_unique<QGraphicsScene>();
    auto* pageItem = new BasicPageItem(page, 1, QSizeF(200, 100), nullptr);
    scene->addItem(pageItem);
    {
        const AcroFormPtr field = page->GetFormField(0);
        QVector<QImage> pictures(3);
        field->RenderPictures(QSize(100, 30), pictures);
        // As a stack object built on pageItem, the item must be gone before the scene deletes
        // pageItem; the inner block sees to that.
        SignatureFormFieldMainViewItem item(pictures, field, pageItem);
        QSignalSpy clicks(&item, &SignatureFormFieldMainViewItem::Clicked);
        SignatureWidgetItem* w = item.GetWidgetItem();
        EXPECT_FALSE(w->IsSigned());
        EXPECT_EQ(w->toolTip(), QStringLiteral("Unsigned signature field. (Click to sign)"));
        EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);

        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setPos(w->boundingRect().center());
        scene->sendEvent(w, &press);
        // State 2 holds between press and release. The click itself is counted only after all
        // events are sent.
        EXPECT_EQ(w->GetState(), 2);
        QGraphicsSceneMouseEvent up(QEvent::GraphicsSceneMouseRelease);
        up.setButton(Qt::LeftButton);
        up.setPos(w->boundingRect().center());
        scene->sendEvent(w, &up);
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backspace}) {
            QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier);
            // sendEvent goes straight to the widget item, so the keys arrive without the item
            // having the focus.
            scene->sendEvent(w, &k);
        }
        ASSERT_EQ(clicks.count(), 3) << "a click, Return and Enter; not Backspace";
        // Record 0 is the mouse click, the first of the three. The signal carries the field
        // itself, and its page number counts from 1.
        const auto signature = clicks.at(0).at(0).value<SignatureAcroFormPtr>();
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->GetPageNo(), 1u);

        // Sign is never called in this test: the signed look comes from this call alone, and a
        // null picture is enough for it. The invitation, tooltip and hand cursor, goes away with
        // it.
        item.ShowSignedPicture(QImage());
        EXPECT_TRUE(w->IsSigned());
        EXPECT_TRUE(w->toolTip().isEmpty());
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
        item.ShowUnsignedLook();
        EXPECT_FALSE(w->IsSigned());
        EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    }
    {
        const AcroFormPtr field = page->GetFormField(1);
        // For a field that is already signed the item starts out signed without being told, even
        // with three null pictures.
        SignatureFormFieldMainViewItem item(QVector<QImage>(3), field, pageItem);
        EXPECT_TRUE(item.GetWidgetItem()->IsSigned());
        EXPECT_TRUE(item.GetWidgetItem()->toolTip().isEmpty());
    }
    // Deletes pageItem along with the scene, while page and doc still exist.
    scene.reset();
}


// Signing gives the field its signed look at once: the picture drawn from the
// field afterwards shows the caption, not the empty look from before.
TEST_F(SignatureFieldTest, TheSignedLookIsDrawnAsSoonAsTheFieldIsSigned)
{
    auto doc = std::make_unique<PdfDocument>(Put("sig.pdf", SignaturePdf()), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    const auto empty = std::dynamic_pointer_cast<SignatureAcroFormField>(page->GetFormField(0));
    ASSERT_TRUE(empty);
    // Draws the field anew on each call and counts the dark, opaque pixels of the first picture,
    // so each count reflects the field's look at that moment.
    const auto darkPixels = [&] {
        QVector<QImage> pictures(3);
        empty->RenderPictures(QSize(200, 60), pictures);
        const QImage normal = pictures.value(0).convertToFormat(QImage::Format_ARGB32);
        int dark = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                const QRgb p = normal.pixel(x, y);
                // The alpha test matters: a fully transparent pixel usually has zero colour values
                // and would otherwise count as dark.
                if (qAlpha(p) > 128 && qGray(p) < 128) ++dark;
            }
        return dark;
    };
    const int before = darkPixels();
    // With a null picture there is no image to add dark pixels, so the rise must come from the
    // drawn caption.
    empty->Sign(CertificateInfo{std::string(20, '\x01'), L"Issuer", L"Subject"}, QImage());
    const int after = darkPixels();
    // The margin of 50 keeps a few stray pixels from passing as a caption: with 100 dark pixels
    // before, at least 151 are needed after.
    EXPECT_GT(after, before + 50) << "the caption is drawn";
    empty->CancelSigning();
    // Cancelling must bring back the earlier look too, down to the same number of dark pixels.
    EXPECT_EQ(darkPixels(), before);
}

}  // namespace
}  // namespace Tavro::Test
