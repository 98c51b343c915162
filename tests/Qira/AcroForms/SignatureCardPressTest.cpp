// A pressed card of the digital signatures panel in the reader's window: the
// card of an invisible signature (a widget without area) selects no field and
// lets go of the field selected before.
#include "ReaderTabTestUtil.h"

#include <filesystem>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class SignatureCardPressTest : public ReaderTabFixture {
protected:
    // A page with a text field "t", signed once with the test certificate:
    // the signature's widget has no area.
    QString SignedForm()
    {
        std::map<std::uint64_t, std::string> objects;
        objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [10 700 110 720] /P 10 0 R >>";
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R] /Contents 11 0 R >>";
        objects[11] = DalTest::StreamObject("");
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
        const QString plain = Put("plain.pdf", DalTest::BuildPdf(objects));
        const std::filesystem::path out = Files() / "signed.pdf";
        auto file = std::make_shared<Corvane::Varn::IO::File>(plain.toStdWString(), false, true);
        Corvane::Varn::COS::Document doc(file, false, nullptr, 0, Corvane::Varn::COS::DocumentOptions{}, nullptr);
        Corvane::Varn::IO::SafeSave target(Corvane::Bast::StrToWStr(out.string()));
        doc.SwitchStream(target.GetStream(), nullptr);
        Corvane::Varn::COS::SignParams params;
        params.file.path = Corvane::Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12");
        params.file.password = Corvane::Bast::StrToWStr("rsa-pass");
        Corvane::Varn::COS::AddSignatureField(doc, L"Signature1", params);
        EXPECT_TRUE(doc.Finalize(nullptr));
        target.Commit();
        return Q(out);
    }
};

TEST_F(SignatureCardPressTest, AnInvisibleSignatureCardSelectsNoField)
{
    MainDocView* view = OpenTab(SignedForm());
    ASSERT_NE(view, nullptr);
    auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument());
    ASSERT_NE(pdf, nullptr);
    QVector<SignatureAcroFormPtr> signed_;
    pdf->GetSignatureFields(signed_);
    ASSERT_EQ(signed_.size(), 1);
    PDFDigitalSignaturesPanel* panel = Window().GetRightSidePanels()->GetPDFDigitalSignaturesPanel();
    ASSERT_NE(panel, nullptr);
    MainViewFormFieldsController* controller = view->GetFormFieldsController();

    // The text field is the selected one (Tab in the selection tool).
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    ASSERT_TRUE(view->ProcessKeyPress(Qt::Key_Tab));
    ASSERT_NE(controller->GetActiveItem(), nullptr);
    ASSERT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("t"));

    emit panel->CardPressed(QStringLiteral("Signature1"));
    EXPECT_EQ(controller->GetActiveItem(), nullptr);
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
}

}  // namespace
}  // namespace Tavro::Test
