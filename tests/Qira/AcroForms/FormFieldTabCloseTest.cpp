// Closing the reader's tab while a form is busy: during a submission to a
// server that never answers (the request is dropped, the thread waited for)
// and with a combo box's drop-down list open (run under the sanitizers by
// scripts/sanitize-qt.sh).
#include "ReaderTabTestUtil.h"

#include <QApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/submitaction.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// One page: an editable combo box "c" (value b) and a button "send" that
// submits the form to url.
std::string BusyFormPdf(const std::string& url)
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (c) /V (b) /Opt [(a) (b) (c)] "
                  "/Rect [20 700 160 720] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [200 700 260 720] /P 10 0 R "
                  "/A << /S /SubmitForm /F << /FS /URL /F (" + url + ") >> /Flags 4 >> >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

class FormFieldTabCloseTest : public ReaderTabFixture {
protected:
    void TearDown() override
    {
        Model::PDF::SetSubmitConfirmFunction({});
        Model::PDF::SubmitAction::SetTransferTimeout(0);
        ReaderTabFixture::TearDown();
    }
    MainDocView* OpenForm(const std::string& url)
    {
        MainDocView* view = OpenTab(Put("form.pdf", BusyFormPdf(url)));
        if (view == nullptr) return nullptr;
        BasicPageItem* page = view->GetPageItem(1);
        if (page == nullptr || !WaitFor([page] { return page->GetFormFieldItems().size() == 2; })) return nullptr;
        return view;
    }
};

TEST_F(FormFieldTabCloseTest, ClosingTheTabDuringASubmissionDropsTheRequest)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/form";
    MainDocView* view = OpenForm(url);
    ASSERT_NE(view, nullptr);
    Model::PDF::SetSubmitConfirmFunction(
        [](const QString&, const QString&, QWidget*) { return int(QuestionMessageDialog::Yes); });
    Model::PDF::SubmitAction::SetTransferTimeout(600000);
    MainViewFormFieldsController* forms = view->GetFormFieldsController();
    auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(
        dynamic_cast<PdfDocument*>(view->GetDocument())->GetPdfPage(1)->GetFormField(1));
    ASSERT_TRUE(button);
    forms->OnPushButtonClickRequested(button);
    button.reset();
    ASSERT_NE(forms->GetPendingSubmission(), nullptr);
    // The request reaches the server, which never answers.
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }));
    QPointer<QTcpSocket> peer = silent.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() > 0; }));

    ASSERT_TRUE(CloseTab(view));
    // The connection is dropped rather than left waiting, and no failure is
    // reported for a tab that is gone.
    EXPECT_TRUE(WaitFor([&] { return peer == nullptr || peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(Window().GetMainTabWidget()->CurrentMainDocView(), nullptr);
}

TEST_F(FormFieldTabCloseTest, ClosingTheTabWithAComboDropDownOpen)
{
    MainDocView* view = OpenForm("http://127.0.0.1:9/form");
    ASSERT_NE(view, nullptr);
    QApplication::setActiveWindow(&Window());
    auto* combo = dynamic_cast<ComboBoxFormFieldMainViewItem*>(view->GetPageItem(1)->GetFormFieldItems()[0]);
    ASSERT_NE(combo, nullptr);
    combo->ExpandCollapseListView();
    QCoreApplication::processEvents();
    ASSERT_TRUE(combo->IsDropDownShown());
    // The list holds the focus, as after a click on the arrow.
    ASSERT_TRUE(combo->GetDropDown()->hasFocus() || view->GetPageItem(1)->scene()->focusItem() != nullptr);

    ASSERT_TRUE(CloseTab(view));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(Window().GetMainTabWidget()->CurrentMainDocView(), nullptr);
    // The window goes on: the same form opens again into a working tab.
    EXPECT_NE(OpenForm("http://127.0.0.1:9/form"), nullptr);
}

}  // namespace
}  // namespace Tavro::Test
