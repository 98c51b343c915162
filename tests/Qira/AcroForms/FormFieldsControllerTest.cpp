// The form fields controller over a main view: items made once per page,
// drawn again at a new zoom, activation, and the submit action's refusals
// before anything is sent.
#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTcpServer>

#include <map>

#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/formfieldcommands.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/AcroForms/submitaction.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Common/AbstractProgressCore.h"
#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/DocumentActions.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Main/TestHttpServer.h"
#include "Views/MainDocViewTestUtil.h"
#include "varn/dal/Action.h"

namespace Tavro::Test {
namespace {

// Two pages: page 1 has a text field, a hidden text field, a zero-size one
// and a submit button to url; page 2 a check box and a password field.
std::string ControllerPdf(const std::string& url)
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (old) /Rect [10 700 110 720] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (h) /F 2 /Rect [10 600 110 620] /P 10 0 R >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (z) /Rect [10 500 10 500] /P 10 0 R >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [200 700 260 720] /P 10 0 R "
                  "/A << /S /SubmitForm /F << /FS /URL /F (" + url + ") >> /Flags 4 >> >>";
    objects[40] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 700 40 720] "
                  "/P 20 0 R >>";
    objects[41] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pw) /Rect [20 600 120 620] /P 20 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R 33 0 R] "
                  "/Contents 11 0 R >>";
    objects[20] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [40 0 R 41 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R 40 0 R 41 0 R] "
                 "/DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>";
    return DalTest::BuildPdf(objects);
}

// One page: a text field, a list box and a combo box whose DA fonts the
// resources do not hold (the form's DR has only /Helv).
std::string MissingFontPdf()
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (Hello) /DA (/Missing 12 Tf 0 g) "
                  "/Rect [10 700 210 720] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /Opt [(a) (b)] /DA (/Gone 10 Tf 0 g) "
                  "/Rect [10 600 110 660] /P 10 0 R >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(x) (y)] /V (x) "
                  "/DA (/Missing 10 Tf 0 g) /Rect [10 500 110 520] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R] "
                 "/DR << /Font << /Helv 12 0 R >> >> /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

class FormFieldsControllerTest : public MainDocViewFixture {
protected:
    MainDocView& Open(const std::string& url) { return OpenPdf(ControllerPdf(url)); }
    MainDocView& OpenPdf(const std::string& pdf)
    {
        auto* doc = new PdfDocument(Put("form.pdf", pdf), QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(QSize(800, 2000));
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        return *view;
    }
    void TearDown() override
    {
        Model::PDF::SetSubmitConfirmFunction({});
        SetActionConfirmFunction({});
        MainDocViewFixture::TearDown();
    }
};

TEST_F(FormFieldsControllerTest, PlacesItemsOncePerPageAndRedrawsThemAtANewZoom)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_TRUE(page1->AreFormItemsInserted());
    // The hidden and the zero-size widgets get no item.
    ASSERT_EQ(page1->GetFormFieldItems().size(), 2);
    EXPECT_EQ(page1->GetFormFieldItems()[0]->GetField()->GetName(), QStringLiteral("t"));
    EXPECT_EQ(AcroFormFieldItem::FormsLayerOf(page1),
              static_cast<QGraphicsItem*>(v.GetMainDocViewPageItem(1)->GetFormFieldLayer()));
    const QSize before = page1->GetFormFieldItems()[0]->GetPictureSize();
    v.OnZoomToScale(2);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(page1->GetFormFieldItems().size(), 2);
    const QSize after = page1->GetFormFieldItems()[0]->GetPictureSize();
    EXPECT_NEAR(after.width(), before.width() * 2, 2);
    EXPECT_NEAR(after.height(), before.height() * 2, 2);
    // A delivery for a page with items re-renders them.
    v.GetFormFieldsController()->InsertAndRepaintFormFields(1, {});
    EXPECT_EQ(page1->GetFormFieldItems().size(), 2);
    v.GetFormFieldsController()->InsertAndRepaintFormFields(99, {});

    AcroFormFieldItem* text = page1->GetFormFieldItems()[0];
    AcroFormFieldItem* send = page1->GetFormFieldItems()[1];
    v.GetFormFieldsController()->SelectNextFormFieldItem(text);
    EXPECT_EQ(v.GetFormFieldsController()->GetActiveItem(), text);
    EXPECT_TRUE(text->IsActivated());
    v.GetFormFieldsController()->SelectNextFormFieldItem(send);
    EXPECT_FALSE(text->IsActivated());
    EXPECT_EQ(v.GetFormFieldsController()->GetActiveItem(), send);
}

// The renderer draws a page's field pictures with the page while the page's
// items have none for the page's present size: once when the page first
// shows, not again for the same size, and again at a new zoom, where the
// pictures have the size the items show.
TEST_F(FormFieldsControllerTest, TheRendererDrawsFieldPicturesOnlyWhileTheItemsNeedThem)
{
    auto* doc = new PdfDocument(Put("form.pdf", ControllerPdf("http://127.0.0.1/x")), QString(), nullptr);
    doc->SetCurrentPageNo(1);
    ASSERT_NE(doc->GetRenderer(), nullptr);
    QVector<QSize> sizes;  // the first field's normal picture, per delivery for page 1
    QObject here;          // the deliveries are taken on this thread
    QObject::connect(doc->GetRenderer(), &Renderer::FormFieldsRendered4MainDocView, &here,
                     [&](quint32 pageNo, const ImageVector& images) {
                         if (pageNo == 1) sizes.append(images.isEmpty() ? QSize() : images[0].value(0).size());
                     });
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(QSize(800, 2000));
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    BasicPageItem* page1 = view->GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_EQ(page1->GetFormFieldItems().size(), 2);
    ASSERT_GE(sizes.size(), 1) << "the renderer drew no field pictures";
    EXPECT_FALSE(page1->NeedsFormFieldsRendering(view->GetInteractionMode()));
    const QSize shown = page1->GetFormFieldItems()[0]->GetPictureSize();
    EXPECT_NEAR(sizes.back().width(), shown.width(), 1);
    EXPECT_NEAR(sizes.back().height(), shown.height(), 1);

    // The same size again: the page is drawn, its fields are not.
    const int before = sizes.size();
    view->QueuePageForRendering(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sizes.size(), before);

    view->OnZoomToScale(2);
    ASSERT_TRUE(Settle());
    ASSERT_GT(sizes.size(), before);
    const QSize zoomed = page1->GetFormFieldItems()[0]->GetPictureSize();
    EXPECT_NEAR(zoomed.width(), shown.width() * 2, 2);
    EXPECT_NEAR(sizes.back().width(), zoomed.width(), 1);
    EXPECT_NEAR(sizes.back().height(), zoomed.height(), 1);
    EXPECT_FALSE(page1->NeedsFormFieldsRendering(view->GetInteractionMode()));
}

// A delivery of the renderer's pictures for a page with items: each item
// takes the entry of its own field (entry i for the page's field i), when
// the delivery has one of the item's size; the other items draw their own.
TEST_F(FormFieldsControllerTest, DeliveredPicturesGoToTheItemsOfTheirFields)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_EQ(page1->GetFormFieldItems().size(), 2);
    auto* text = qobject_cast<TextEditFormFieldMainViewItem*>(page1->GetFormFieldItems()[0]);
    auto* send = qobject_cast<PushButtonFormFieldMainViewItem*>(page1->GetFormFieldItems()[1]);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(send, nullptr);
    const QVector<AcroFormPtr> fields = dynamic_cast<PdfDocument*>(v.GetDocument())->GetPdfPage(1)->GetFormFields();
    ASSERT_EQ(fields.size(), 4);
    ASSERT_EQ(fields[3]->GetName(), QStringLiteral("send"));
    // Entry i: three pictures in the colour (i + 1) * 40, grey.
    auto entry = [](int i, const QSize& size) {
        QImage picture(size, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(QColor((i + 1) * 40, (i + 1) * 40, (i + 1) * 40));
        return QVector<QImage>{picture, picture, picture};
    };
    auto shade = [](const QVector<QImage>& pictures) {
        return pictures.isEmpty() || pictures[0].isNull() ? -1 : qRed(pictures[0].pixel(0, 0));
    };
    const QSize textSize = text->GetPictureSize(), sendSize = send->GetPictureSize();
    struct Case {
        const char* name;
        int entries;    // of the delivery
        bool textFits;  // entry 0 has the text item's size
        bool textTakes, sendTakes;  // the items show their entries (else their own pictures)
    };
    const Case cases[] = {
        {"every field", 4, true, true, true},
        {"the button's entry missing", 3, true, true, false},
        {"the text's entry of another size", 4, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageVector images;
        for (int i = 0; i < c.entries; ++i)
            images.append(entry(i, i == 3 ? sendSize : (c.textFits ? textSize : textSize + QSize(9, 9))));
        v.GetFormFieldsController()->InsertAndRepaintFormFields(1, images);
        const int textShade = shade(text->GetBackground()->GetPictures());
        const int sendShade = shade(send->GetWidgetItem()->GetPictures());
        // No item shows another field's entry.
        for (const int other : {80, 120, 160}) EXPECT_NE(textShade, other);
        for (const int other : {40, 80, 120}) EXPECT_NE(sendShade, other);
        EXPECT_EQ(textShade == 40, c.textTakes) << textShade;
        EXPECT_EQ(sendShade == 160, c.sendTakes) << sendShade;
    }
}

// A field of a type the reader does not know gets no item and one log entry
// per insertion of its page's items; the other fields keep theirs, and a
// repaint logs no more.
TEST_F(FormFieldsControllerTest, AWidgetOfNoKindIsLoggedOnceAndGetsNoItem)
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [10 700 110 720] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Xx /T (u) /Rect [10 600 110 620] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_TRUE(page1->AreFormItemsInserted());
    ASSERT_EQ(page1->GetFormFieldItems().size(), 1);
    EXPECT_EQ(page1->GetFormFieldItems()[0]->GetField()->GetName(), QStringLiteral("t"));
    v.GetFormFieldsController()->InsertAndRepaintFormFields(1, {});
    const auto entries = [&] {
        const fs::path logPath = env.UserData() / "Main.log";
        const std::string log = fs::exists(logPath) ? ReadFile(logPath) : std::string();
        int n = 0;
        for (std::size_t at = log.find("Unsupported form field type"); at != std::string::npos;
             at = log.find("Unsupported form field type", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(entries(), 1);
}

// A field whose font is missing is drawn in the fallback font: the fault is
// logged, never put in a dialog, at the first drawing or any later one.
TEST_F(FormFieldsControllerTest, AMissingFieldFontIsDrawnInTheFallbackWithoutADialog)
{
    QStringList shown;
    const auto oldError = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { shown << text; });
    auto* doc = new PdfDocument(Put("missing-font.pdf", MissingFontPdf()), QString(), nullptr);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(QSize(800, 1000));
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    BasicPageItem* page1 = view->GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_EQ(page1->GetFormFieldItems().size(), 3);
    // Drawn again at other zooms, and each editor opened and closed.
    for (double zoom : {2.0, 0.5}) {
        view->OnZoomToScale(zoom);
        ASSERT_TRUE(Settle());
    }
    for (AcroFormFieldItem* item : page1->GetFormFieldItems()) {
        view->GetFormFieldsController()->SelectNextFormFieldItem(item);
        EXPECT_TRUE(item->IsActivated());
    }
    view->GetFormFieldsController()->UpdateAllItems();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(" | ")).toStdString();
    ErrorMessageDialog::SetDisplay(oldError);
}

// Every refusal ends before the worker: nothing sent, the view not busy,
// one termination; the question gets the exact address.
TEST_F(FormFieldsControllerTest, SubmitRefusesBeforeAnythingIsSent)
{
    struct Case {
        std::string url;
        int answer;
        const char* reason;
        bool asked;
    };
    for (const Case& c : {Case{"ftp://127.0.0.1/x", 1, "scheme", false}, Case{"file:///etc/passwd", 1, "scheme", false},
                          Case{"javascript:alert(1)", 1, "scheme", false},
                          Case{"http://127.0.0.1:9/x%20y", 2, "declined", true},
                          Case{"https://127.0.0.1:9/x", 8, "declined", true}}) {
        MainDocView& v = Open(c.url);
        QString asked, text;
        Model::PDF::SetSubmitConfirmFunction([&](const QString& target, const QString& question, QWidget*) {
            asked = target;
            text = question;
            return c.answer;
        });
        auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
        ASSERT_NE(pdf, nullptr);
        const AcroFormPtr button = pdf->GetPdfPage(1)->GetFormField(3);
        auto pushButton = std::dynamic_pointer_cast<PushButtonAcroForm>(button);
        ASSERT_TRUE(pushButton);
        auto action = std::dynamic_pointer_cast<Corvane::Varn::DAL::SubmitFormAction>(pushButton->GetLibraryAction());
        ASSERT_TRUE(action) << c.url;
        Model::PDF::SubmitAction submit(action, pdf);
        QSignalSpy ended(&submit, &Model::PDF::SubmitAction::ActionExecutionTerminated);
        EXPECT_FALSE(submit.ExecuteAction(&v)) << c.url;
        EXPECT_EQ(ended.count(), 1) << c.url;
        EXPECT_EQ(submit.GetOutcome(), Model::PDF::SubmitAction::Refused) << c.url;
        EXPECT_EQ(submit.GetOutcomeText(), QLatin1String(c.reason)) << c.url;
        EXPECT_EQ(v.GetInteractionMode().busy, 0);
        EXPECT_EQ(!asked.isEmpty(), c.asked) << c.url;
        if (c.asked) {
            EXPECT_EQ(asked, QString::fromStdString(c.url));
            EXPECT_EQ(text.contains(QLatin1String("unencrypted")), c.url.rfind("http:", 0) == 0) << c.url;
        }
        if (c.reason == std::string("scheme")) {
            EXPECT_TRUE(infos.contains(QStringLiteral("Not supported protocol: ") + QString::fromStdString(c.url).section(':', 0, 0)))
                << infos.join(QLatin1Char('|')).toStdString();
        }
        infos.clear();
    }
    // One of the document's actions: kind 10, and its end names the action.
    MainDocView& v = Open("ftp://127.0.0.1/x");
    auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
    ASSERT_NE(pdf, nullptr);
    auto pushButton = std::dynamic_pointer_cast<PushButtonAcroForm>(pdf->GetPdfPage(1)->GetFormField(3));
    ASSERT_TRUE(pushButton);
    auto lib = std::dynamic_pointer_cast<Corvane::Varn::DAL::SubmitFormAction>(pushButton->GetLibraryAction());
    const PDFActionPtr action = std::make_shared<Model::PDF::SubmitAction>(lib, pdf);
    EXPECT_EQ(action->GetKind(), PDFAction::KindSubmitForm);
    std::vector<PDFActionPtr> ended;
    QObject::connect(action.get(), &PDFAction::ActionExecutionTerminated,
                     [&ended](const PDFActionPtr& a) { ended.push_back(a); });
    for (MainDocView* target : {static_cast<MainDocView*>(nullptr), &v}) EXPECT_FALSE(action->ExecuteAction(target));
    EXPECT_EQ(ended, (std::vector<PDFActionPtr>{action, action}));
    infos.clear();
}


// The library's reasons for sending nothing (no field chosen, a required
// field empty) are logged; the words shown to the user are not.
TEST_F(FormFieldsControllerTest, SubmitShowsWhyNothingWasSentAndLogsOnlyTheLibrarysReason)
{
    struct Case {
        const char* fields;  // the action's /Fields, or none
        const char* shown;
    };
    for (const Case& c : {Case{"/Fields [(absent)]", "No form fields found."},
                          Case{"", "One or few required form fields are not filled in.\nPlease complete the form."}}) {
        SCOPED_TRACE(c.shown);
        std::map<std::uint64_t, std::string> objects;
        objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 2 /T (need) /Rect [10 700 110 720] /P 10 0 R >>";
        objects[31] = std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [200 700 260 720] "
                                  "/P 10 0 R /A << /S /SubmitForm /F << /FS /URL /F (https://127.0.0.1:9/x) >> ") +
                      c.fields + " /Flags 4 >> >>";
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R] /Contents 11 0 R >>";
        objects[11] = DalTest::StreamObject("");
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
        MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
        Model::PDF::SetSubmitConfirmFunction([](const QString&, const QString&, QWidget*) {
            return int(QuestionMessageDialog::Yes);
        });
        auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
        ASSERT_NE(pdf, nullptr);
        auto pushButton = std::dynamic_pointer_cast<PushButtonAcroForm>(pdf->GetPdfPage(1)->GetFormField(1));
        ASSERT_TRUE(pushButton);
        auto action = std::dynamic_pointer_cast<Corvane::Varn::DAL::SubmitFormAction>(pushButton->GetLibraryAction());
        ASSERT_TRUE(action);
        const QString shown = QString::fromUtf8(c.shown);
        const int shownBefore = LogLines(shown.section(QLatin1Char('\n'), 0, 0));
        const int submitBefore = LogLines(QStringLiteral("SubmitAction::ExecuteAction"));
        infos.clear();
        Model::PDF::SubmitAction submit(action, pdf);
        QSignalSpy ended(&submit, &Model::PDF::SubmitAction::ActionExecutionTerminated);
        EXPECT_FALSE(submit.ExecuteAction(&v));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(submit.GetOutcome(), Model::PDF::SubmitAction::Refused);
        EXPECT_EQ(infos, QStringList{shown});
        EXPECT_EQ(LogLines(shown.section(QLatin1Char('\n'), 0, 0)), shownBefore);
        // The library's error list is logged (once, by the action).
        EXPECT_EQ(LogLines(QStringLiteral("SubmitAction::ExecuteAction")), submitBefore + 1);
        EXPECT_EQ(v.GetInteractionMode().busy, 0);
        infos.clear();
    }
}

// Each request is one undo step; undo and redo give the values back and
// the items show them.
TEST_F(FormFieldsControllerTest, RequestsBecomeUndoSteps)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
    ASSERT_NE(pdf, nullptr);
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    const auto text = std::dynamic_pointer_cast<TextAcroForm>(pdf->GetPdfPage(1)->GetFormField(0));
    const auto check = std::dynamic_pointer_cast<CheckBoxAcroForm>(pdf->GetPdfPage(2)->GetFormField(0));
    ASSERT_TRUE(text && check);
    controller->OnTextBoxFormFieldTextChangeRequested(1, text, QStringLiteral("<b>new</b> \u20ac"));
    controller->OnCheckBoxFormFieldStateChangeRequested(2, check);
    EXPECT_EQ(v.GetUndoStack()->GetCount(), 2);
    EXPECT_EQ(text->GetText(), QStringLiteral("<b>new</b> \u20ac"));
    EXPECT_TRUE(check->IsChecked());
    EXPECT_TRUE(v.IsDocumentModified());
    v.GetUndoStack()->Undo();
    EXPECT_FALSE(check->IsChecked());
    v.GetUndoStack()->Undo();
    EXPECT_EQ(text->GetText(), QStringLiteral("old"));
    EXPECT_FALSE(v.IsDocumentModified());
    v.GetUndoStack()->Redo();
    EXPECT_EQ(text->GetText(), QStringLiteral("<b>new</b> \u20ac"));

    // A password lives outside the snapshots: undo gives the old one back.
    const auto password = std::dynamic_pointer_cast<TextAcroForm>(pdf->GetPdfPage(2)->GetFormField(1));
    ASSERT_TRUE(password);
    controller->OnTextBoxFormFieldTextChangeRequested(2, password, QStringLiteral("first"));
    controller->OnTextBoxFormFieldTextChangeRequested(2, password, QStringLiteral("second"));
    EXPECT_EQ(password->GetText(), QStringLiteral("second"));
    v.GetUndoStack()->Undo();
    EXPECT_EQ(password->GetText(), QStringLiteral("first"));
    v.GetUndoStack()->Undo();
    EXPECT_EQ(password->GetText(), QString());
    v.GetUndoStack()->Redo();
    EXPECT_EQ(password->GetText(), QStringLiteral("first"));
}

// A text field's edit goes through its page, which adds its number: the
// controller gets it once and makes one undo step.
TEST_F(FormFieldsControllerTest, ATextEditReachesTheControllerThroughItsPageOnce)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    auto* page = dynamic_cast<MainDocViewPageItem*>(v.GetPageItem(1));
    ASSERT_NE(page, nullptr);
    TextEditFormFieldMainViewItem* item = nullptr;
    for (AcroFormFieldItem* f : page->GetFormFieldItems())
        if (auto* t = qobject_cast<TextEditFormFieldMainViewItem*>(f); t != nullptr && t->GetLineEdit() != nullptr &&
                                                                        t->GetLineEdit()->text() == "old")
            item = t;
    ASSERT_NE(item, nullptr);
    QSignalSpy relayed(page, &MainDocViewPageItem::TextBoxFormFieldTextChangeRequested);
    item->ActivateWidget();
    item->GetLineEdit()->setText(QStringLiteral("typed"));
    item->DeactivateWidget();
    ASSERT_EQ(relayed.size(), 1);
    EXPECT_EQ(relayed.first().at(0).toUInt(), 1u);
    EXPECT_EQ(relayed.first().at(2).toString(), QStringLiteral("typed"));
    EXPECT_EQ(v.GetUndoStack()->GetCount(), 1);
    const auto text = std::dynamic_pointer_cast<TextAcroForm>(item->GetField());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetText(), QStringLiteral("typed"));
}

// One check box field with a widget on each page (drawn black when on) and a
// reset button on page 1.
std::string GroupPdf()
{
    std::map<std::uint64_t, std::string> objects;
    objects[40] = "<< /FT /Btn /T (cb) /V /Off /Kids [41 0 R 42 0 R] >>";
    for (const auto& [widget, page] : {std::pair<int, int>{41, 10}, std::pair<int, int>{42, 20}})
        objects[std::uint64_t(widget)] = "<< /Type /Annot /Subtype /Widget /Parent 40 0 R /AS /Off "
                                         "/Rect [20 700 60 740] /P " + std::to_string(page) +
                                         " 0 R /AP << /N << /Yes 50 0 R /Off 51 0 R >> >> >>";
    objects[50] = DalTest::StreamObject("0 g 0 0 40 40 re f", " /Type /XObject /Subtype /Form /BBox [0 0 40 40]");
    objects[51] = DalTest::StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 40 40]");
    objects[43] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (reset) /A << /S /ResetForm >> "
                  "/Rect [200 700 260 720] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [41 0 R 43 0 R] /Contents 11 0 R >>";
    objects[20] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [42 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R 43 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>";
    return DalTest::BuildPdf(objects);
}

// A push button's click goes from its item to its page, which hands it on
// with its number to the controller: one reset step, not two.
TEST_F(FormFieldsControllerTest, APushButtonClickReachesTheControllerThroughItsPageOnce)
{
    MainDocView& v = OpenPdf(GroupPdf());
    auto* page = dynamic_cast<MainDocViewPageItem*>(v.GetPageItem(1));
    ASSERT_NE(page, nullptr);
    PushButtonFormFieldMainViewItem* item = nullptr;
    for (AcroFormFieldItem* f : page->GetFormFieldItems())
        if (auto* b = qobject_cast<PushButtonFormFieldMainViewItem*>(f)) item = b;
    ASSERT_NE(item, nullptr);
    QSignalSpy relayed(page, &MainDocViewPageItem::PushButtonClickRequested);
    PushButtonWidgetItem* w = item->GetWidgetItem();
    for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent e(type);
        e.setButton(Qt::LeftButton);
        e.setPos(w->boundingRect().center());
        w->scene()->sendEvent(w, &e);
    }
    ASSERT_EQ(relayed.size(), 1);
    EXPECT_EQ(qvariant_cast<PushButtonAcroFormPtr>(relayed.first().at(0)), item->GetField());
    EXPECT_EQ(v.GetUndoStack()->GetCount(), 1);
}

// The picture a page's check box item shows in its normal state.
QImage CheckBoxPicture(MainDocView& v, quint32 pageNo)
{
    BasicPageItem* page = v.GetPageItem(pageNo);
    if (page == nullptr) return {};
    for (AcroFormFieldItem* item : page->GetFormFieldItems())
        if (auto* box = dynamic_cast<CheckBoxFormFieldMainViewItem*>(item))
            return box->GetWidgetItem()->GetPictures().value(0);
    return {};
}

// A toggle draws the group's widgets on every page again but records only
// its own page as changed; undo and redo show the field in the selection
// mode. A reset redraws and records every page.
TEST_F(FormFieldsControllerTest, FormUndoStepsRedrawTheGroupAndRecordTheirPages)
{
    MainDocView& v = OpenPdf(GroupPdf());
    auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(v.GetPageItem(2) && v.GetPageItem(2)->AreFormItemsInserted());
    const QImage off1 = CheckBoxPicture(v, 1), off2 = CheckBoxPicture(v, 2);
    ASSERT_FALSE(off1.isNull());
    ASSERT_FALSE(off2.isNull());
    const auto check = std::dynamic_pointer_cast<CheckBoxAcroForm>(pdf->GetPdfPage(1)->GetFormField(0));
    ASSERT_TRUE(check);

    ASSERT_TRUE(v.ExecuteCommand(new CheckBoxChangeStateCommand(1, check, &v, nullptr)));
    EXPECT_TRUE(check->IsChecked());
    EXPECT_NE(CheckBoxPicture(v, 1), off1);
    EXPECT_NE(CheckBoxPicture(v, 2), off2) << "the group's widget on page 2 is drawn again";
    EXPECT_EQ(pdf->GetChangedPages(), QVector<int>{1});

    for (const InteractionMode mode : {InteractionMode{1, 1, 0, 0}, InteractionMode{2, 0, 0, 0}}) {
        v.SetInteractionMode(mode);
        v.GetUndoStack()->Undo();
        EXPECT_FALSE(check->IsChecked());
        EXPECT_EQ(CheckBoxPicture(v, 2), off2);
        EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
        v.GetUndoStack()->Redo();
        EXPECT_TRUE(check->IsChecked());
        EXPECT_NE(CheckBoxPicture(v, 2), off2);
    }
    EXPECT_EQ(pdf->GetChangedPages(), QVector<int>{1});

    const auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(pdf->GetPdfPage(1)->GetFormField(1));
    ASSERT_TRUE(button);
    auto lib = std::dynamic_pointer_cast<Corvane::Varn::DAL::ResetFormAction>(button->GetLibraryAction());
    ASSERT_TRUE(lib);
    auto reset = std::make_shared<Model::PDF::ResetAction>(lib, pdf);
    ASSERT_TRUE(v.ExecuteCommand(new ResetFormFieldsCommand(button, reset, &v, nullptr)));
    EXPECT_FALSE(check->IsChecked());
    EXPECT_EQ(CheckBoxPicture(v, 1), off1);
    EXPECT_EQ(CheckBoxPicture(v, 2), off2);
    EXPECT_EQ(pdf->GetChangedPages(), (QVector<int>{1, 2}));
    v.GetUndoStack()->Undo();
    EXPECT_TRUE(check->IsChecked());
    EXPECT_NE(CheckBoxPicture(v, 2), off2);
}

// Undo and redo bring the changed field into view, wherever the view was.
TEST_F(FormFieldsControllerTest, UndoAndRedoShowTheChangedField)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    v.resize(QSize(800, 300));
    ASSERT_TRUE(Settle());
    auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
    ASSERT_NE(pdf, nullptr);
    const auto password = std::dynamic_pointer_cast<TextAcroForm>(pdf->GetPdfPage(2)->GetFormField(1));
    ASSERT_TRUE(password);
    ASSERT_TRUE(v.ExecuteCommand(new TextBoxTextChangeCommand(2, password, QStringLiteral("x"), &v, nullptr)));
    const auto fieldShown = [&] {
        BasicPageItem* page = v.GetPageItem(2);
        if (page == nullptr) return false;
        const QRectF onScene = page->mapRectToScene(BasicPageItem::PointsToPixelsRect(password->GetPageRect()));
        GraphicsView* g = v.GetGraphicsView();
        return g->mapToScene(g->viewport()->rect()).boundingRect().contains(onScene);
    };
    for (const bool undo : {true, false}) {
        v.GoToPagePosition(1, QPointF(0, 0));
        ASSERT_TRUE(Settle());
        ASSERT_FALSE(fieldShown()) << "the view must start away from the field";
        if (undo) v.GetUndoStack()->Undo();
        else v.GetUndoStack()->Redo();
        EXPECT_TRUE(fieldShown()) << (undo ? "undo" : "redo");
    }
}

// The walk goes through each page's items in order and starts again on
// page 1; only in the selection mode.
TEST_F(FormFieldsControllerTest, FocusWalkVisitsEveryItemInPageOrder)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    controller->SelectNextFormFieldItem();
    EXPECT_EQ(controller->GetActiveItem(), nullptr);
    v.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    QStringList walked;
    for (int i = 0; i < 5; ++i) {
        controller->SelectNextFormFieldItem();
        AcroFormFieldItem* item = controller->GetActiveItem();
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsActivated());
        walked << QStringLiteral("%1 %2").arg(item->GetPageNo()).arg(item->GetField()->GetName());
    }
    EXPECT_EQ(walked.join(QLatin1Char('|')), QStringLiteral("1 t|1 send|2 cb|2 pw|1 t"));
}

// Tab to a field already in sight leaves the view where it is; a field out
// of sight is scrolled to.
TEST_F(FormFieldsControllerTest, TabScrollsOnlyToAFieldOutOfSight)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    v.resize(QSize(500, 500));
    ASSERT_TRUE(Settle());
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    v.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    ASSERT_TRUE(v.ProcessKeyPress(Qt::Key_Tab));
    ASSERT_NE(controller->GetActiveItem(), nullptr);
    ASSERT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("t"));
    const QGraphicsView* g = v.GetGraphicsView();
    const auto visible = [g] { return g->mapToScene(g->viewport()->rect()).boundingRect(); };
    // Where page 1 stands in the viewport.
    const auto pageAt = [g, &v] { return g->mapFromScene(v.GetPageItem(1)->mapToScene(QPointF(0, 0))); };
    const QRectF before = visible();
    const QPoint page1 = pageAt();
    // "send" stands on the same line of page 1, in sight.
    ASSERT_TRUE(controller->StepFocus(true));
    ASSERT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("send"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(pageAt(), page1);
    // The check box at the top of page 2 is out of sight until the walk
    // reaches it.
    const auto cbBox = [&v] {
        return v.GetPageItem(2)->mapRectToScene(BasicPageItem::PointsToPixelsRect(RectXUS(20, 72, 40, 92)));
    };
    ASSERT_FALSE(before.contains(cbBox().center()));
    ASSERT_TRUE(controller->StepFocus(true));
    ASSERT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("cb"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(visible().contains(cbBox().center()));
}

// Tab reaches the walk through the view's keys, in the selection tool only;
// a pressed signature card makes its field's item the active one.
TEST_F(FormFieldsControllerTest, TabWalksTheFieldsAndACardSelectsItsField)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    v.SetInteractionMode(InteractionMode{2, 0, 0, 0});
    v.ProcessKeyPress(Qt::Key_Tab);
    EXPECT_EQ(controller->GetActiveItem(), nullptr);
    v.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    EXPECT_TRUE(v.ProcessKeyPress(Qt::Key_Tab));
    ASSERT_NE(controller->GetActiveItem(), nullptr);
    EXPECT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("t"));

    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [10 700 110 720] /P 10 0 R >>";
    objects[40] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [20 600 220 660] /P 20 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R] /Contents 11 0 R >>";
    objects[20] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [40 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 40 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>";
    auto* doc = new PdfDocument(Put("sig.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    doc->SetCurrentPageNo(1);
    view.reset(MainDocView::Create(doc, nullptr, nullptr));
    view->resize(QSize(800, 2000));
    view->show();
    view->Initialize();
    ASSERT_TRUE(Settle());
    const QVector<AcroFormPtr> fields = doc->GetPdfPage(2)->GetFormFields();
    ASSERT_EQ(fields.size(), 1);
    const auto signature = std::dynamic_pointer_cast<SignatureAcroForm>(fields[0]);
    ASSERT_TRUE(signature);
    controller = view->GetFormFieldsController();
    controller->OnDigitalSignatureFormFieldCardClicked(signature);
    ASSERT_NE(controller->GetActiveItem(), nullptr);
    EXPECT_EQ(controller->GetActiveItem()->GetField()->GetName(), QStringLiteral("sig"));
    EXPECT_EQ(controller->GetActiveItem()->GetPageNo(), 2u);
    EXPECT_TRUE(controller->GetActiveItem()->IsActivated());
    controller->OnDigitalSignatureFormFieldCardClicked(nullptr);
    EXPECT_EQ(controller->GetActiveItem(), nullptr);
}

// A server that takes the connection and never answers: the transfer
// time-out ends the submission as a failure, and closing the view while a
// submission runs aborts it and waits for its thread.
// With the Delete Annotation tool on, a click on a field shows the tool's
// message once and reaches neither the editor nor the controller.
TEST_F(FormFieldsControllerTest, TheDeleteAnnotationToolShowsItsMessageOncePerClick)
{
    MainDocView& v = Open("http://127.0.0.1/x");
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_FALSE(page1->GetFormFieldItems().isEmpty());
    AcroFormFieldItem* text = page1->GetFormFieldItems()[0];
    QSignalSpy changes(v.GetFormFieldsController(), &MainViewFormFieldsController::FieldChangeRequested);
    v.SetInteractionMode(InteractionMode{3, 0, 11, 0});
    const QGraphicsItem* layer = AcroFormFieldItem::FormsLayerOf(page1);
    const QPoint at = v.GetGraphicsView()->mapFromScene(
        layer->mapToScene(text->GetItemRect().translated(text->GetItemPosition()).center()));
    QWidget* viewport = v.GetGraphicsView()->viewport();
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(infos.size(), 1) << infos.join('|').toStdString();
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("The \"Delete Annotation\" tool is currently active.")));
    EXPECT_FALSE(text->IsActivated());
    EXPECT_EQ(v.GetFormFieldsController()->GetActiveItem(), nullptr);
    EXPECT_EQ(changes.count(), 0);
    v.SetInteractionMode(InteractionMode{1, 0, 0, 0});
}

TEST_F(FormFieldsControllerTest, SubmitEndsByTimeOutAndByClosingTheView)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/form";
    QString errorText;
    const auto oldError = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errorText = text; });
    Model::PDF::SubmitAction::SetTransferTimeout(300);
    for (const bool closeView : {false, true}) {
        MainDocView& v = Open(url);
        Model::PDF::SetSubmitConfirmFunction([](const QString&, const QString&, QWidget*) {
            return int(QuestionMessageDialog::Yes);
        });
        MainViewFormFieldsController* controller = v.GetFormFieldsController();
        QSignalSpy ended(controller, &MainViewFormFieldsController::SubmissionEnded);
        auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(
            dynamic_cast<PdfDocument*>(v.GetDocument())->GetPdfPage(1)->GetFormField(3));
        ASSERT_TRUE(button);
        if (closeView) Model::PDF::SubmitAction::SetTransferTimeout(600000);
        controller->OnPushButtonClickRequested(button);
        ASSERT_NE(controller->GetPendingSubmission(), nullptr);
        EXPECT_EQ(v.GetInteractionMode().busy, 1);
        // The progress dialog is shown over the tab, on the view's overlay.
        MainDocViewOverlay* overlay = v.GetOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_NE(qobject_cast<GeneralProgressDialog*>(overlay->GetDialog()), nullptr);
        EXPECT_TRUE(overlay->isVisible());
        button.reset();
        if (closeView) {
            view.reset();
            EXPECT_EQ(ended.count(), 0);
            continue;
        }
        ASSERT_TRUE(ended.wait(20000));
        EXPECT_EQ(ended.at(0).at(1).toInt(), int(Model::PDF::SubmitAction::Failed));
        EXPECT_TRUE(errorText.startsWith(QStringLiteral("Submission failed:\n\n"))) << errorText.toStdString();
        EXPECT_EQ(v.GetInteractionMode().busy, 0);
        EXPECT_EQ(controller->GetPendingSubmission(), nullptr);
        // The finished dialog goes, and the overlay no longer covers the tab.
        EXPECT_TRUE(WaitFor([overlay] { return overlay->GetDialog() == nullptr && !overlay->isVisible(); }));
    }
    Model::PDF::SubmitAction::SetTransferTimeout(0);
    ErrorMessageDialog::SetDisplay(oldError);
}

// A server that refuses the form (404): the error dialog shows the reply's
// own error text under "Submission failed:", with the address cut to its
// host, and the view is no longer busy.
TEST_F(FormFieldsControllerTest, ARefusingServerIsReportedInTheReplysWords)
{
    TestHttpServer server;
    server.Route(QStringLiteral("/form"), TestHttpServer::Response(404, "gone"));
    QString errorText;
    const auto oldError = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errorText = text; });
    MainDocView& v = Open("http://" + server.Host().toStdString() + "/form");
    Model::PDF::SetSubmitConfirmFunction([](const QString&, const QString&, QWidget*) {
        return int(QuestionMessageDialog::Yes);
    });
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    QSignalSpy ended(controller, &MainViewFormFieldsController::SubmissionEnded);
    auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(
        dynamic_cast<PdfDocument*>(v.GetDocument())->GetPdfPage(1)->GetFormField(3));
    ASSERT_TRUE(button);
    controller->OnPushButtonClickRequested(button);
    ASSERT_TRUE(ended.wait(20000));
    ErrorMessageDialog::SetDisplay(oldError);
    EXPECT_EQ(ended.at(0).at(1).toInt(), int(Model::PDF::SubmitAction::Failed));
    EXPECT_EQ(server.Count(QStringLiteral("/form")), 1);
    const QString header = QStringLiteral("Submission failed:\n\n");
    ASSERT_TRUE(errorText.startsWith(header)) << errorText.toStdString();
    const QString reply = errorText.mid(header.size());
    EXPECT_TRUE(reply.startsWith(QStringLiteral("Error transferring http://") + server.Host() + " ")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith(QStringLiteral("server replied: X"))) << reply.toStdString();
    EXPECT_EQ(v.GetInteractionMode().busy, 0);
}

// The worker builds what it sends from the prepared record: HTML pairs by
// GET become the address's whole query (its own query and fragment go),
// every other format and method is posted to the address as it is.
TEST_F(FormFieldsControllerTest, TheWorkerSendsPairsByGetAndEverythingElseByPost)
{
    TestHttpServer server;
    struct Case {
        int format;
        int method;
        QString path;  // as the server received it
    };
    const Case cases[] = {
        {1, 1, QStringLiteral("/form?name=a%20b%26c&x=%C3%A9")},
        {1, 0, QStringLiteral("/form?own=1")},
        {0, 1, QStringLiteral("/form?own=1")},
        {2, 1, QStringLiteral("/form?own=1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format * 10 + c.method);
        server.Route(c.path, TestHttpServer::Response(200, "ok"));
        const int before = server.Requests().size();
        Model::PDF::SubmitActionWorkerData data;
        data.url = L"http://example/form";
        data.method = c.method;
        data.format = c.format;
        data.data = "name=a%20b%26c&x=%C3%A9";
        data.pairs = {{L"name", L"a b&c"}, {L"x", L"\u00e9"}};
        data.target = QUrl(QStringLiteral("http://%1/form?own=1#part").arg(server.Host()), QUrl::StrictMode);
        data.timeoutMs = 20000;
        auto* worker = new Model::PDF::SubmitActionWorker(std::move(data), std::make_shared<std::atomic<bool>>(false));
        QSignalSpy submitted(worker, &Model::PDF::SubmitActionWorker::Submitted);
        QSignalSpy failed(worker, &Model::PDF::SubmitActionWorker::SubmissionFailed);
        QPointer<QThread> thread = worker->GetThread();
        // What the display is told: half of the range once the request is
        // sent, the whole once the answer came.
        QObject receiver;
        QList<int> reported;
        QObject::connect(worker->GetMonitor(), &ThreadProgressMonitor::ProgressSetProgress, &receiver,
                         [&](int value) { reported << value; });
        worker->ConnectSignals();
        worker->Start();
        ASSERT_TRUE(WaitFor([&] { return submitted.count() + failed.count() > 0; }));
        EXPECT_EQ(submitted.count(), 1) << (failed.isEmpty() ? std::string() : failed.at(0).at(1).toString().toStdString());
        EXPECT_EQ(server.Requests().mid(before), QStringList{c.path});
        const int half = int(UIScaled(300)) / 2;
        EXPECT_TRUE(WaitFor([&] { return reported.size() >= 2; }));
        EXPECT_EQ(reported, (QList<int>{half, 2 * half}));
        EXPECT_TRUE(WaitFor([&] { return thread.isNull() || thread->isFinished(); }));
    }
}

// A push button's address, file or clip opens as a link's: only after the
// user agreed to the resolved target, never a program.
// Each kind's item comes from the controller's operation for that kind: a
// controller that makes no text items leaves the text field without one.
TEST_F(FormFieldsControllerTest, EachKindIsMadeByItsOwnFactoryOperation)
{
    std::map<std::uint64_t, std::string> objects;
    const char* const fields[] = {
        "/FT /Tx /T (t) /Ff 1", "/FT /Btn /T (c)", "/FT /Btn /Ff 32768 /T (r)", "/FT /Btn /Ff 65536 /T (p)",
        "/FT /Ch /Ff 131072 /T (k) /Opt [(a)]", "/FT /Ch /T (l) /Opt [(a)]", "/FT /Sig /T (s)"};
    std::string annots, list;
    for (int i = 0; i < 7; ++i) {
        const int y = 700 - 40 * i;
        objects[std::uint64_t(30 + i)] = std::string("<< /Type /Annot /Subtype /Widget ") + fields[i] +
                                          " /Rect [10 " + std::to_string(y) + " 110 " + std::to_string(y + 20) +
                                          "] /P 10 0 R >>";
        annots += std::to_string(30 + i) + " 0 R ";
    }
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + annots + "] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    const char* const classes[] = {"TextEditFormFieldMainViewItem",   "CheckBoxFormFieldMainViewItem",
                                   "RadioButtonFormFieldMainViewItem", "PushButtonFormFieldMainViewItem",
                                   "ComboBoxFormFieldMainViewItem",    "ListFormFieldMainViewItem",
                                   "SignatureFormFieldMainViewItem"};
    const QVector<AcroFormFieldItem*> items = page1->GetFormFieldItems();
    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(QString::fromLatin1(items[i]->metaObject()->className()),
                  QStringLiteral("Corvane::Qira::") + QLatin1String(classes[i]));

    struct NoTextItems : MainViewFormFieldsController {
        using MainViewFormFieldsController::MainViewFormFieldsController;
        int asked = 0;
        AcroFormFieldItem* CreateTextItem(const QVector<QImage>&, const AcroFormPtr&, BasicPageItem*) override
        {
            ++asked;
            return nullptr;
        }
    };
    NoTextItems controller(nullptr, &v);
    auto* page = dynamic_cast<PdfPage*>(page1->GetPage().get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(controller.InsertParticularAcroFormViewItem({}, page->GetFormField(0), page1), nullptr);
    EXPECT_EQ(controller.asked, 1);
    EXPECT_EQ(page1->GetFormFieldItems().size(), 7);
    AcroFormFieldItem* check = controller.InsertParticularAcroFormViewItem({}, page->GetFormField(1), page1);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(page1->GetFormFieldItems().size(), 8);
    EXPECT_EQ(page1->GetFormFieldItems().last(), check);
}

// Listing a page leaves out every field without area; a field handed to the
// insertion itself is refused for that only when it is a signature.
TEST_F(FormFieldsControllerTest, OnlyASignatureWithoutAreaIsRefusedByTheInsertion)
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [10 700 10 700] /P 10 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /Rect [10 600 10 600] /P 10 0 R >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [10 500 30 500] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
    BasicPageItem* page1 = v.GetPageItem(1);
    ASSERT_NE(page1, nullptr);
    ASSERT_TRUE(page1->AreFormItemsInserted());
    EXPECT_TRUE(page1->GetFormFieldItems().isEmpty());
    auto* page = dynamic_cast<PdfPage*>(page1->GetPage().get());
    ASSERT_NE(page, nullptr);
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    const struct {
        int field;
        bool made;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        AcroFormFieldItem* item = controller->InsertParticularAcroFormViewItem({}, page->GetFormField(c.field), page1);
        EXPECT_EQ(item != nullptr, c.made);
        if (c.made) ++count;
        EXPECT_EQ(page1->GetFormFieldItems().size(), count);
    }
}

// Three pages, two fields on page 1 and one on page 3: the walk passes the
// empty page and starts again at page 1. A click on a radio button that is
// on, in a group that may not be turned off, is no undo step.
TEST_F(FormFieldsControllerTest, TheWalkSkipsAPageWithoutFieldsAndAnOnRadioStaysWithoutAStep)
{
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 700 110 720] /P 10 0 R >>";
    objects[31] = "<< /FT /Btn /Ff 49152 /T (r) /V /on /Kids [32 0 R] >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /Parent 31 0 R /AS /on /Rect [10 600 30 620] /P 10 0 R "
                  "/AP << /N << /on 33 0 R /Off 33 0 R >> >> >>";
    objects[33] = DalTest::StreamObject("");
    objects[40] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Rect [10 700 110 720] /P 14 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 32 0 R] /Contents 11 0 R >>";
    objects[12] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R >>";
    objects[14] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [40 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 40 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>";
    MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
    v.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    MainViewFormFieldsController* controller = v.GetFormFieldsController();
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
        controller->SelectNextFormFieldItem();
        AcroFormFieldItem* item = controller->GetActiveItem();
        ASSERT_NE(item, nullptr);
        walked << QStringLiteral("%1 %2").arg(item->GetPageNo()).arg(item->GetField()->GetName());
    }
    EXPECT_EQ(walked.join(QLatin1Char('|')), QStringLiteral("1 a|1 r|3 c|1 a"));

    auto* pdf = dynamic_cast<PdfDocument*>(v.GetDocument());
    ASSERT_NE(pdf, nullptr);
    const auto radio = std::dynamic_pointer_cast<RadioButtonAcroForm>(pdf->GetPdfPage(1)->GetFormField(1));
    ASSERT_TRUE(radio);
    ASSERT_TRUE(radio->GetFlag(RadioButtonAcroForm::NoToggleToOff));
    ASSERT_TRUE(radio->IsChecked());
    controller->OnRadioButtonFormFieldChangeRequested(1, radio);
    EXPECT_EQ(v.GetUndoStack()->GetCount(), 0);
    EXPECT_TRUE(radio->IsChecked());
}

TEST_F(FormFieldsControllerTest, PushButtonActionsLeaveTheDocumentOnlyAfterTheQuestion)
{
    const struct {
        const char* action;
        bool answer;
        const char* asked;  // the target asked about; empty: no question
        const char* opened;
    } cases[] = {{"<< /S /URI /URI (https://example.com/b) >>", false, "https://example.com/b", ""},
                 {"<< /S /URI /URI (https://example.com/b) >>", true, "https://example.com/b", "https://example.com/b"},
                 {"<< /S /URI /URI (javascript:alert\\(1\\)) >>", true, "", ""},
                 {"<< /S /Launch /F (/bin/sh) >>", true, "", ""},
                 // No action at all (a null /A): the same message; a kind the
                 // reader does not run is also named in the log.
                 {"null", true, "", ""},
                 {"<< /S /JavaScript /JS (app.alert\\(1\\)) >>", true, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        std::map<std::uint64_t, std::string> objects;
        objects[30] = std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [200 700 260 720] "
                                  "/P 10 0 R /A ") + c.action + " >>";
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R] /Contents 11 0 R >>";
        objects[11] = DalTest::StreamObject("");
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R] >> >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
        MainDocView& v = OpenPdf(DalTest::BuildPdf(objects));
        QStringList asked;
        SetActionConfirmFunction([&](const DocumentActionTarget& target, QWidget*) {
            asked << target.target;
            return c.answer;
        });
        QStringList errors;
        const auto oldError = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors << text; });
        const auto oldInfo = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors << text; });
        DesktopUrlRecorder urls;
        MainViewFormFieldsController* controller = v.GetFormFieldsController();
        QSignalSpy ended(controller, &MainViewFormFieldsController::PushButtonActionEnded);
        auto button = std::dynamic_pointer_cast<PushButtonAcroForm>(
            dynamic_cast<PdfDocument*>(v.GetDocument())->GetPdfPage(1)->GetFormField(0));
        ASSERT_TRUE(button);
        controller->OnPushButtonClickRequested(button);
        ErrorMessageDialog::SetDisplay(oldError);
        InfoMessageDialog::SetDisplay(oldInfo);
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(controller->GetPendingAction(), nullptr) << "an action that ended is let go";
        if (c.asked[0] == '\0') {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(errors.size(), 1);  // "The action is not supported."
            // A kind the reader does not run is named in the log; no action
            // at all is not.
            const fs::path logPath = env.UserData() / "Main.log";
            const std::string log = fs::exists(logPath) ? ReadFile(logPath) : std::string();
            const bool named = log.find("Not supported Action type:  8") != std::string::npos;
            EXPECT_EQ(named, std::string(c.action).find("/JavaScript") != std::string::npos) << log;
        } else {
            EXPECT_EQ(asked, QStringList{QString::fromUtf8(c.asked)});
        }
        if (c.opened[0] == '\0') {
            EXPECT_TRUE(urls.GetOpened().isEmpty());
        } else {
            EXPECT_EQ(urls.GetOpened(), QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
        }
    }
}

}  // namespace
}  // namespace Tavro::Test
