// Copying the selection as text, with the conversion scripted: UTF-8
// text/plain only and only in the area-selection tool, the busy flag while
// it runs, failures shown with the clipboard kept, cancelling from the
// dialog, and closing the view in the middle of a copy.

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Views/MainDocViewTestUtil.h"
#include "morx/Init.h"

namespace Tavro::Test {
namespace {

// Runs clipboard copies through the view's controller with two process-wide hooks replaced: the
// converter runs the test's script, and error messages go to a list instead of a dialog. A test
// selects pages, sets the script, starts the copy and waits for its end, then looks at the
// clipboard, the errors and the interaction mode. The script runs on the conversion thread while
// the test goes on, so script must be set before a copy starts, and seen is read only when no copy
// is running.
class ClipboardConversionTest : public MainDocViewFixture {
protected:
    void SetUp() override
    {
        MainDocViewFixture::SetUp();
        // SetDisplay hands back the handler it replaces; TearDown needs it, because the new one
        // captures this fixture.
        oldError = ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { errors << text; });
        oldConverter = AsyncDocumentConverter::SetTextConverter(
            [this](ConversionDocument&, const QVector<SelectedArea>& areas, ProgressMonitorMorx& monitor) {
                // The areas are stored before the script runs, so they are recorded even when the
                // script throws.
                seen = areas;
                return script(monitor);
            });
    }
    void TearDown() override
    {
        // The view goes first because closing it waits for a running copy, and that copy still
        // uses the script and the hooks. Restoring them earlier would change them under the
        // thread.
        view.reset();
        AsyncDocumentConverter::SetTextConverter(oldConverter);
        ErrorMessageDialog::SetDisplay(oldError);
        MainDocViewFixture::TearDown();
    }
    // Dereferences the view, so it must not be called after view.reset().
    ConversionController& Controller() const { return *view->GetConversionController(); }
    bool WaitForEnd()
    {
        // Both conditions are awaited because the tests compare the mode right afterwards, and it
        // must no longer be busy.
        return WaitFor([this] { return !Controller().IsConverting() && !view->GetInteractionMode().busy; });
    }
    // Waits (at most a minute) until the copy is cancelled, then fails as
    // the conversion library does.
    static QString BlockUntilAborted(ProgressMonitorMorx& monitor, std::atomic<bool>& started)
    {
        // Set before the loop so that a test can hold back its cancel until the script is really
        // running.
        started = true;
        QElapsedTimer clock;
        clock.start();
        while (!monitor.IsAborted() && clock.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Also reached when the minute runs out, so an abort that never arrives ends the thread
        // instead of hanging the run.
        CORVANE_THROW(Corvane::Bast::aborted, "Tavro::Test::BlockUntilAborted");
    }

    // The accented letters take two bytes each in UTF-8, so the five bytes c3 a9 74 c3 a9 expected
    // later can't be mistaken for Latin-1, which would give three.
    std::function<QString(ProgressMonitorMorx&)> script = [](ProgressMonitorMorx&) { return QStringLiteral("\u00e9t\u00e9"); };
    QVector<SelectedArea> seen;
    QStringList errors;
    ErrorMessageDialog::Display oldError;
    SelectionTextConverter oldConverter;
};

TEST_F(ClipboardConversionTest, CopyPutsUtf8PlainTextOnlyInAreaSelection)
{
    MainDocView& v = Show(1.0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ConversionSelection* selection = v.GetDocument()->GetConversionSelection();
    selection->SelectPage(2);
    selection->AddSelectionOnPage({{4, QRectF(10, 20, 30, 40)}});
    // Both modes differ from {1, 0, 0, 0}, in which the copy further down succeeds: one in the
    // first field, the other only in the second.
    for (const InteractionMode mode : {InteractionMode{2, 0, 0, 0}, InteractionMode{1, 1, 0, 0}}) {
        clipboard->setText(QStringLiteral("kept"));
        v.SetInteractionMode(mode);
        Controller().ConvertToClipboard();
        // Checked without waiting, since the refusal must come before anything is started.
        EXPECT_FALSE(Controller().IsConverting());
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    }
    v.OnInteractionToolSelected();
    // The hand tool dropped the selection; select again.
    selection->SelectPage(2);
    selection->AddSelectionOnPage({{4, QRectF(10, 20, 30, 40)}});
    // Created after the tool is chosen, so the first change it records is the one that sets the
    // busy flag.
    QSignalSpy modes(&v, &MainDocView::InteractionModeChanged);
    Controller().ConvertToClipboard();
    // The flag must be set by the time the call returns, not later from the event loop.
    EXPECT_TRUE(v.GetInteractionMode().busy);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
    // At least two changes are needed, one into the busy mode and one out of it.
    ASSERT_GE(modes.count(), 2);
    EXPECT_TRUE(modes.first().at(0).value<InteractionMode>().busy);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList({QStringLiteral("text/plain")}));
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), QByteArray("\xc3\xa9t\xc3\xa9"));
    // The thread got the selection as it was at the start.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].pageNo, 2u);
    EXPECT_TRUE(seen[0].wholePage);
    EXPECT_EQ(seen[1].pageNo, 4u);
    EXPECT_EQ(seen[1].rects, QList<QRectF>({QRectF(10, 20, 30, 40)}));
    EXPECT_TRUE(errors.isEmpty());
    // Nothing selected: nothing to do.
    selection->DeselectAll();
    // Started directly rather than through ConvertToClipboard to get the return value, which is
    // false when nothing was started.
    EXPECT_FALSE(Controller().StartConversion(std::make_unique<ClipboardConversionOperation>(true, false, false)));
}

TEST_F(ClipboardConversionTest, CopiedLinesEndInLineFeeds)
{
    MainDocView& v = Show(1.0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ConversionSelection* selection = v.GetDocument()->GetConversionSelection();
    v.OnInteractionToolSelected();
    // A CR LF pair counts as one line end and a lone CR as another. Replacing each CR by itself
    // would turn "one\r\ntwo" into "one\n\ntwo", while the blank line in "one\r\n\r\nthree" has to
    // stay.
    const struct {
        const char* converted;
        const char* copied;
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"one\r\n\r\nthree", "one\n\nthree"},
        {"lone\rcr", "lone\ncr"},
        {"already\nlf\n", "already\nlf\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.converted);
        // The script holds c by reference, so the copy has to end before the loop moves on; the
        // wait below sees to that.
        script = [&c](ProgressMonitorMorx&) { return QString::fromLatin1(c.converted); };
        selection->SelectPage(1);
        Controller().ConvertToClipboard();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("text/plain")), QByteArray(c.copied));
    }
}

// A page of text and a page of filled rectangles only (a picture, as a
// scan is): a selection that reaches the picture copies nothing and shows
// the notice once; the text page alone copies.
TEST_F(ClipboardConversionTest, AScannedPageInTheSelectionRefusesTheWholeCopy)
{
    // An empty result from Initialize means success.
    ASSERT_TRUE(Corvane::Morx::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, std::wstring(), nullptr).empty());
    {
        std::map<std::uint64_t, std::string> objects;
        objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 >>";
        objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                      "/Contents 11 0 R >>";
        objects[11] = DalTest::StreamObject("BT /F1 12 Tf 72 700 Td (hello) Tj ET");
        objects[12] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 13 0 R >>";
        objects[13] = DalTest::StreamObject("0 0 100 100 re f 200 200 100 100 re f");
        auto* doc = new PdfDocument(Put("scan.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(QSize(800, 600));
        view->show();
        view->Initialize();
        ASSERT_TRUE(Settle());
        QList<quint32> noticed;
        // The notice handler captures the local list by reference, so the old handler has to be
        // put back before the list goes out of scope.
        const ConversionController::ScannedPageNotice old = ConversionController::SetScannedPageNotice(
            [&noticed](QWidget*, quint32 pageNo) { noticed.append(pageNo); });
        QClipboard* clipboard = QGuiApplication::clipboard();
        ConversionSelection* selection = view->GetDocument()->GetConversionSelection();
        view->OnInteractionToolSelected();
        clipboard->setText(QStringLiteral("kept"));
        selection->SelectPage(1);
        selection->SelectPage(2);
        // The refusal comes before the thread starts: the call returns false, the view never turns
        // busy and the scripted converter records no areas.
        EXPECT_FALSE(Controller().StartConversion(std::make_unique<ClipboardConversionOperation>(true, false, false)));
        EXPECT_FALSE(Controller().IsConverting());
        EXPECT_FALSE(view->GetInteractionMode().busy);
        // The notice names page 2, the picture, although page 1 was selected first.
        EXPECT_EQ(noticed, QList<quint32>({2}));
        EXPECT_TRUE(seen.isEmpty()) << "nothing was converted";
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

        selection->DeselectAll();
        selection->SelectPage(1);
        Controller().ConvertToClipboard();
        EXPECT_TRUE(WaitForEnd());
        // Still the one notice from the refused copy; the text page adds none.
        EXPECT_EQ(noticed.size(), 1);
        // The copied text is the script's, not the page's "hello", because the converter is still
        // replaced here.
        EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("text/plain")), QByteArray("\xc3\xa9t\xc3\xa9"));
        ConversionController::SetScannedPageNotice(old);
        // The view has to be gone before the library is uninitialized below.
        view.reset();
    }
    Corvane::Morx::UnInitialize();
}

TEST_F(ClipboardConversionTest, FailuresAreShownAndKeepTheClipboard)
{
    MainDocView& v = Show(1.0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    v.OnInteractionToolSelected();
    struct Case {
        const char* name;
        std::function<QString(ProgressMonitorMorx&)> script;
        int kind;
        const char* code;
    };
    // The first two cases throw on the conversion thread, and the message must carry the library's
    // code or the text of the standard exception. In the third the script would succeed, but the
    // operation's kind of 1 makes the copy fail, so "never" must not reach the clipboard.
    const Case cases[] = {
        {"library error", [](ProgressMonitorMorx&) -> QString {
             CORVANE_THROW(Corvane::Bast::operationNotAvailable, "Tavro::Test::Script");
         }, 0, "Bast::operationNotAvailable"},
        {"foreign exception", [](ProgressMonitorMorx&) -> QString { throw std::runtime_error("scripted"); }, 0,
         "scripted"},
        {"other kind", [](ProgressMonitorMorx&) { return QStringLiteral("never"); }, 1, "Qira::ERR_INCONSISTENCY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        clipboard->setText(QStringLiteral("kept"));
        v.GetDocument()->GetConversionSelection()->SelectPage(1);
        script = c.script;
        // Built by hand so that kind can be changed before the controller takes ownership.
        auto operation = std::make_unique<ClipboardConversionOperation>(true, false, false);
        operation->kind = c.kind;
        // True for kind 1 as well: that failure is reported after the start, as a shown error.
        ASSERT_TRUE(Controller().StartConversion(std::move(operation)));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.code))) << errors[0].toStdString();
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
        EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
    }
}

TEST_F(ClipboardConversionTest, CancellingOrClosingDuringACopyKeepsTheClipboard)
{
    // Atomic because the conversion thread sets it while the test thread polls it.
    std::atomic<bool> started{false};
    script = [&started](ProgressMonitorMorx& monitor) { return BlockUntilAborted(monitor, started); };
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Each pass calls Show for a view of its own, since the closing pass destroys the one it uses.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        MainDocView& v = Show(1.0);
        v.OnInteractionToolSelected();
        v.GetDocument()->GetConversionSelection()->SelectPage(1);
        clipboard->setText(QStringLiteral("kept"));
        errors.clear();
        // Without this reset the second pass would find the flag still true from the first and go
        // on before its own script runs.
        started = false;
        Controller().ConvertToClipboard();
        ASSERT_TRUE(WaitFor([&started] { return started.load(); }));
        if (close) {
            // The view waits for the thread before its document goes.
            view.reset();
            // Delivers events that the finished copy may have left queued; with the view gone they
            // must change neither the clipboard nor the error list.
            QCoreApplication::processEvents();
        } else {
            auto* dialog = qobject_cast<ProgressDialog*>(Controller().GetProgressDialog());
            ASSERT_NE(dialog, nullptr);
            // Emitting the dialog's signal stands in for the user cancelling.
            emit dialog->Aborted();
            ASSERT_TRUE(WaitForEnd());
            EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
        }
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
        // The script ends by throwing here too, but an abort is not shown as an error, unlike the
        // library error in the failure test.
        EXPECT_TRUE(errors.isEmpty());
    }
}

}  // namespace
}  // namespace Tavro::Test

namespace Tavro::Test {
namespace {

// The selection's converter belongs to the document: the view's controller
// drives the document's own thread, and the document can cancel a running
// copy before it is closed (the clipboard stays, no error is shown).
TEST_F(ClipboardConversionTest, TheDocumentOwnsTheConverterAndCancelsTheCopy)
{
    std::atomic<bool> started{false};
    script = [&started](ProgressMonitorMorx& monitor) { return BlockUntilAborted(monitor, started); };
    MainDocView& v = Show(1.0);
    ConversionDocument* document = v.GetDocument();
    AsyncDocumentConverter* converter = document->GetConverter();
    ASSERT_NE(converter, nullptr);
    // A QObject deletes its children, so the converter lives as long as the document, and the
    // monitor as long as the converter.
    EXPECT_EQ(converter->parent(), document);
    EXPECT_EQ(Controller().GetConverter(), converter);
    EXPECT_EQ(converter->GetMonitor()->parent(), converter);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept"));
    v.OnInteractionToolSelected();
    document->GetConversionSelection()->SelectPage(1);
    document->CancelConversion();  // nothing runs: nothing happens
    Controller().ConvertToClipboard();
    ASSERT_TRUE(WaitFor([&started] { return started.load(); }));
    document->CancelConversion();
    // Checked without a wait: CancelConversion must return only once the thread has ended.
    EXPECT_FALSE(converter->isRunning());
    // The wait is still needed, because the view's busy flag may be cleared later than the thread
    // ends.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(v.GetInteractionMode(), (InteractionMode{1, 0, 0, 0}));
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace Tavro::Test
