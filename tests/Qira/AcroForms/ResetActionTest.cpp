// The reset-form action: fields back to their defaults, signed signature
// fields left alone.
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>

#include <map>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/dal/Action.h"

using namespace Corvane::Qira;

namespace Tavro::Test {
namespace {

// Builds the PDF that both tests load. GetFormField counts along the page's /Annots, so index 0 is
// the text field, 1 the reset button, 2 the signature and 3 the URI button; reordering the array
// would break the casts in both tests.
std::string ResetPdf()
{
    std::map<std::uint64_t, std::string> objects;
    // /V and /DV differ on purpose: a reset shows up as "typed" turning into "default".
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (typed) /DV (default) /Rect [10 10 90 30] "
                  "/P 10 0 R >>";
    // 65536 is 1 << 16, the pushbutton flag; without it a /Btn field is a check box and the
    // PushButtonAcroForm cast fails. The action names no /Fields, so the reset covers the whole
    // form, the signature included.
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (rb) /A << /S /ResetForm >> "
                  "/Rect [100 10 140 30] /P 10 0 R >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (web) /A << /S /URI /URI (http://x.test/) >> "
                  "/Rect [100 40 140 60] /P 10 0 R >>";
    // The /V reference is what makes this field count as signed. The tests ask only IsSigned, so
    // the dictionary it points to needs no real signature bytes.
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V 36 0 R /Rect [150 10 190 30] /P 10 0 R >>";
    objects[36] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [30 0 R 31 0 R 32 0 R 33 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

class ResetActionTest : public DocumentFixture {};

TEST_F(ResetActionTest, ResetsToDefaultsAndKeepsSignedFields)
{
    auto doc = std::make_unique<PdfDocument>(Put("reset.pdf", ResetPdf()), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    const auto text = std::dynamic_pointer_cast<TextAcroForm>(page->GetFormField(0));
    const auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(page->GetFormField(1));
    const auto sig = std::dynamic_pointer_cast<SignatureAcroForm>(page->GetFormField(2));
    ASSERT_TRUE(text && button && sig);
    EXPECT_FALSE(button->IsReadOnly());
    auto lib = std::dynamic_pointer_cast<Corvane::Varn::DAL::ResetFormAction>(button->GetLibraryAction());
    ASSERT_TRUE(lib);
    Model::PDF::ResetAction reset(lib, doc.get());
    EXPECT_EQ(reset.GetActionKind(), 11);
    // With a null argument the run reports false. The text check after the second such run shows
    // that neither of them touched the field.
    EXPECT_FALSE(reset.ExecuteAction(nullptr));
    // One of the document's actions: its kind and its run through the base.
    PDFAction& asAction = reset;
    EXPECT_EQ(asAction.GetKind(), PDFAction::KindResetForm);
    EXPECT_EQ(asAction.GetNativeAction(), lib);
    EXPECT_FALSE(asAction.ExecuteAction(nullptr));
    EXPECT_EQ(text->GetText(), QStringLiteral("typed"));
    // The second run starts from a field already at its default: it must still succeed, and the
    // signature must still be there.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(reset.ExecuteOn(doc.get()));
        EXPECT_EQ(text->GetText(), QStringLiteral("default")) << run;
        EXPECT_TRUE(sig->IsSigned()) << run;
    }
}

// A press and release inside clicks once; a release outside does not. The
// click's reset runs; an action that needs confirmation is refused.
TEST_F(ResetActionTest, PushButtonsClickOnReleaseAndRunTheirAction)
{
    InitScreenMetrics(ScreenValues{true, 96, 1, QSize(4000, 4000)});
    auto doc = std::make_unique<PdfDocument>(Put("reset.pdf", ResetPdf()), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    auto scene = std::make_unique<QGraphicsScene>();
    auto* pageItem = new BasicPageItem(page, 1, QSizeF(200, 100), nullptr);
    // The scene takes ownership of pageItem, so the test never deletes it itself.
    scene->addItem(pageItem);
    {
        const AcroFormPtr field = page->GetFormField(1);
        QVector<QImage> pictures(3);
        field->RenderPictures(QSize(20, 20), pictures);
        // The item lives on the stack and is built on pageItem, so its block has to end before
        // scene.reset() deletes pageItem.
        PushButtonFormFieldMainViewItem item(pictures, field, pageItem);
        QSignalSpy clicks(&item, &PushButtonFormFieldMainViewItem::Clicked);
        PushButtonWidgetItem* w = item.GetWidgetItem();
        const QPointF inside = w->boundingRect().center(), outside = w->boundingRect().bottomRight() + QPointF(5, 5);
        // Both rounds press inside; only the release point differs. Five units beyond the bottom
        // right corner is outside the bounding rectangle in both directions.
        for (const QPointF& release : {inside, outside}) {
            QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
            press.setButton(Qt::LeftButton);
            press.setPos(inside);
            scene->sendEvent(w, &press);
            QGraphicsSceneMouseEvent up(QEvent::GraphicsSceneMouseRelease);
            up.setButton(Qt::LeftButton);
            up.setPos(release);
            scene->sendEvent(w, &up);
            // The state is 3 after either release, so it can't tell a click from a cancelled
            // press; the spy's count below does that.
            EXPECT_EQ(w->GetState(), 3);
        }
        // Two presses, one click. This must be an ASSERT, because at(0) below is out of range on
        // an empty spy.
        ASSERT_EQ(clicks.count(), 1);
        const auto button = clicks.at(0).at(0).value<PushButtonAcroFormPtr>();
        EXPECT_TRUE(RunPushButtonAction(button, {}));
        EXPECT_EQ(std::dynamic_pointer_cast<TextAcroForm>(page->GetFormField(0))->GetText(), QStringLiteral("default"));
    }
    // The refusal is a notice, not an error.
    QStringList shown, errors;
    // SetDisplay hands back the display set before, which is kept so that it can be restored.
    const auto old = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { shown << text; });
    const auto oldError = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors << text; });
    EXPECT_FALSE(RunPushButtonAction(std::dynamic_pointer_cast<PushButtonAcroForm>(page->GetFormField(3)), {}));
    // Both displays are put back before the test ends: the lambdas hold references to shown and
    // errors, which would dangle afterwards.
    InfoMessageDialog::SetDisplay(old);
    ErrorMessageDialog::SetDisplay(oldError);
    EXPECT_EQ(shown, QStringList{QStringLiteral("The action is not supported.")});
    EXPECT_TRUE(errors.isEmpty());
    scene.reset();
}

}  // namespace
}  // namespace Tavro::Test
