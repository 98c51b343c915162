// Printing through the print controller into PDF files: the image size per
// page (turned only a quarter, only when the orientations differ), one run
// at a time with the view busy until both threads end, cancelling and
// waiting before a document goes, and ranges the dialog may not give.
#include <QComboBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/PrintController.h"
#include "Qira/Options/MainUIOptions.h"
#include "Dialogs/DialogTestUtil.h"
#include "Views/MainDocViewTestUtil.h"

namespace {

using namespace Corvane::Qira;

TEST(PrintRendererTargetSize, KeepsProportionsAndTurnsOnlyAcrossOrientations)
{
    struct Case {
        QSizeF printable, page;
        bool turned;
        QSize size;
    };
    const Case cases[] = {
        // Same proportions: the whole printable area.
        {{612, 792}, {612, 792}, false, {612, 792}},
        // Portrait on portrait: fitted by width.
        {{600, 1000}, {612, 792}, false, {600, 776}},
        // Landscape on portrait paper: rendered landscape, turned after.
        {{600, 1000}, {792, 612}, true, {776, 600}},
        // Portrait on landscape paper.
        {{1000, 600}, {612, 792}, true, {600, 776}},
        // A square page is never turned.
        {{600, 1000}, {400, 400}, false, {600, 600}},
    };
    for (const Case& c : cases) {
        bool turned = !c.turned;
        const QSize size = PrintRenderer::TargetSize(c.printable, c.page, turned);
        EXPECT_EQ(turned, c.turned) << c.page.width() << "x" << c.page.height();
        EXPECT_EQ(size, c.size) << c.page.width() << "x" << c.page.height();
    }
}

// Without a printer set up the dialog still lists printing to a PDF file, and
// its range boxes start on the whole document; a range picked before stays.
class PrintDialogSetup : public Tavro::Test::QiraTest {};

TEST_F(PrintDialogSetup, OffersAPdfFileAndTheWholeDocument)
{
    App();
    QPrinter printer(QPrinter::HighResolution);
    {
        QPrintDialog dialog(&printer);
        PrintController::ConfigurePrintDialog(dialog, 14);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintCurrentPage));
        EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
        EXPECT_EQ(printer.fromPage(), 1);
        EXPECT_EQ(printer.toPage(), 14);
        dialog.show();
        bool fileEntry = false;
        for (const QComboBox* box : dialog.findChildren<QComboBox*>())
            for (int i = 0; i < box->count(); ++i) fileEntry |= box->itemText(i).contains(QLatin1String("PDF"));
        EXPECT_TRUE(fileEntry) << "no entry for printing to a PDF file";
        dialog.hide();
    }
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(3, 5);
    {
        QPrintDialog dialog(&printer);
        PrintController::ConfigurePrintDialog(dialog, 14);
        EXPECT_EQ(printer.fromPage(), 3);
        EXPECT_EQ(printer.toPage(), 5);
    }
    // A range past the end of a shorter document starts over.
    {
        QPrintDialog dialog(&printer);
        PrintController::ConfigurePrintDialog(dialog, 4);
        EXPECT_EQ(printer.fromPage(), 1);
        EXPECT_EQ(printer.toPage(), 4);
    }
}

class PrintControllerTest : public Tavro::Test::MainDocViewFixture {
protected:
    void SetUp() override
    {
        MainDocViewFixture::SetUp();
        out = Put("printed.pdf", "");
        QFile::remove(out);
    }
    void TearDown() override
    {
        PrintController::SetPrintDialogHook({});
        PrintController::SetPrinterNamesFunction({});
        QuestionMessageDialog::SetAsker({});
        SetSaveFileNameFunction({});
        MainUIOptions::ReleaseInstance();
        MainDocViewFixture::TearDown();
    }
    // The dialog answers with the range, into the file.
    void Answer(quint32 first, quint32 last, bool accepted = true)
    {
        PrintController::SetPrintDialogHook([=, this](QPrinter& printer, QWidget*, quint32, quint32) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return PrintChoice{accepted, first, last};
        });
    }

    QString out;
};

// A printed page shows a field's appearance at its place, outlined; a field
// kept off paper (no Print flag) is not printed.
TEST_F(PrintControllerTest, APrintedFieldShowsItsAppearanceOutlined)
{
    std::map<std::uint64_t, std::string> objects;
    const auto field = [&](std::uint64_t n, const char* name, int flags, int bottom) {
        objects[n] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(name) + ") /F " +
                     std::to_string(flags) + " /Rect [100 " + std::to_string(bottom) + " 200 " +
                     std::to_string(bottom + 20) + "] /AP << /N 40 0 R >> /P 10 0 R >>";
    };
    field(30, "printed", 4, 600);
    field(31, "screen", 0, 400);
    objects[40] = DalTest::StreamObject("0 1 0 rg 0 0 100 20 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    PdfDocument doc(Put("field.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    PrintRenderer renderer(&doc, 1, 1, QSizeF(612, 792));
    QImage printed;
    QObject::connect(&renderer, &PrintRenderer::Rendered,
                     [&](quint32, const QImage* image, bool) { printed = image->convertToFormat(QImage::Format_RGB32); });
    renderer.Render();
    ASSERT_EQ(printed.size(), QSize(612, 792));
    // Points are pixels here; the fields' tops are 172 and 372 from the top.
    const struct {
        int x, y;
        QColor colour;
    } pixels[] = {{100, 182, Qt::black}, {150, 172, Qt::black}, {150, 182, Qt::green},
                  {100, 382, Qt::white}, {150, 382, Qt::white}};
    for (const auto& p : pixels) EXPECT_EQ(printed.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(PrintControllerTest, OneRunAtATimeBusyUntilBothThreadsEnd)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    controller.SetRenderDpi(50);
    QSignalSpy finished(&controller, &PrintController::PrintFinished);
    QSignalSpy pages(&controller, &PrintController::PagePrinted);
    Answer(1, 6);
    ASSERT_TRUE(controller.PrintDocument(&v));
    EXPECT_TRUE(controller.IsPrinting(&v));
    EXPECT_EQ(v.GetInteractionMode().busy, 1);
    // Refused while the run is under way; the run goes on.
    EXPECT_FALSE(controller.PrintDocument(&v));
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(controller.IsPrinting());
    EXPECT_EQ(v.GetInteractionMode().busy, 0);
    EXPECT_TRUE(controller.GetLastErrors().empty());
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last().at(0).toInt(), 6);
    EXPECT_GT(QFileInfo(out).size(), 0);

    // The threads are reused by the next run.
    QFile::remove(out);
    Answer(2, 2);
    ASSERT_TRUE(controller.PrintDocument(&v));
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(pages.last().at(0).toInt(), 1);
    EXPECT_GT(QFileInfo(out).size(), 0);
}

TEST_F(PrintControllerTest, AFileThatCannotBeWrittenEndsTheRunWithItsError)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    controller.SetRenderDpi(50);
    controller.SetShowErrors(false);
    QSignalSpy finished(&controller, &PrintController::PrintFinished);
    out = QFileInfo(out).absolutePath() + QStringLiteral("/no such folder/printed.pdf");
    Answer(1, 2);
    ASSERT_TRUE(controller.PrintDocument(&v));
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(controller.IsPrinting());
    EXPECT_EQ(v.GetInteractionMode().busy, 0);
    EXPECT_FALSE(controller.GetLastErrors().empty());
    EXPECT_FALSE(QFileInfo::exists(out));
    // Shown, the failure is told in the user's words, naming the file.
    QStringList shown;
    const auto oldDisplay = ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { shown << text; });
    controller.SetShowErrors(true);
    ASSERT_TRUE(controller.PrintDocument(&v));
    ASSERT_TRUE(finished.wait(120000));
    ErrorMessageDialog::SetDisplay(oldDisplay);
    controller.SetShowErrors(false);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(out)) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("Function:"))) << shown[0].toStdString();

    // The next run into a folder that exists succeeds, its errors cleared.
    out = Put("printed.pdf", "");
    QFile::remove(out);
    Answer(1, 1);
    ASSERT_TRUE(controller.PrintDocument(&v));
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(controller.GetLastErrors().empty());
    EXPECT_GT(QFileInfo(out).size(), 0);
}

TEST_F(PrintControllerTest, ClosingMidPrintCancelsAndWaits)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    controller.SetRenderDpi(100);
    Answer(1, 6);
    ASSERT_TRUE(controller.PrintDocument(&v));
    controller.CancelAndWait();
    EXPECT_FALSE(controller.IsPrinting());
    EXPECT_EQ(v.GetInteractionMode().busy, 0);
    // The document goes; what the threads queued finds nothing of it.
    view.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.IsPrinting());
}

TEST_F(PrintControllerTest, RangesOutsideTheDocumentAndDeclinedDialogsPrintNothing)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    const struct {
        quint32 first, last;
        bool accepted;
    } cases[] = {{1, 7, true}, {0, 2, true}, {3, 2, true}, {1, 6, false}};
    for (const auto& c : cases) {
        Answer(c.first, c.last, c.accepted);
        EXPECT_FALSE(controller.PrintDocument(&v)) << c.first << "-" << c.last;
        EXPECT_FALSE(controller.IsPrinting());
        EXPECT_EQ(v.GetInteractionMode().busy, 0);
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(PrintControllerTest, DialogsStartOnTheWholeDocument)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    controller.GetPrinter().setPrintRange(QPrinter::CurrentPage);
    controller.GetPrinter().setFromTo(2, 2);
    QPrinter::PrintRange range = QPrinter::Selection;
    int from = 0, to = 0;
    PrintController::SetPrintDialogHook([&](QPrinter& printer, QWidget*, quint32, quint32) {
        range = printer.printRange();
        from = printer.fromPage();
        to = printer.toPage();
        return PrintChoice{};
    });
    EXPECT_FALSE(controller.PrintDocument(&v));
    EXPECT_EQ(range, QPrinter::AllPages);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, int(v.GetPageCount()));
}

// With no printer set up the user is told so and offered a PDF file; the
// standard print dialog then writes that file.
TEST_F(PrintControllerTest, WithoutAPrinterTheUserIsOfferedAPdfFile)
{
    MainDocView& v = Show(1.0);
    PrintController controller(nullptr);
    controller.SetRenderDpi(50);
    PrintController::SetPrinterNamesFunction([] { return QStringList(); });
    QStringList asked;
    int answer = QuestionMessageDialog::No;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        asked << text;
        return answer;
    });
    QString proposed;
    QString chosen;
    SetSaveFileNameFunction([&](QWidget*, const QString& start, const QString&) {
        proposed = start;
        return chosen;
    });
    // Declined: nothing is printed and no file is asked for.
    EXPECT_FALSE(controller.PrintDocument(&v));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("No printer is set up"))) << asked[0].toStdString();
    EXPECT_TRUE(proposed.isEmpty());
    // Accepted, then no file chosen: nothing either.
    answer = QuestionMessageDialog::Yes;
    EXPECT_FALSE(controller.PrintDocument(&v));
    EXPECT_FALSE(proposed.isEmpty());
    EXPECT_FALSE(QFileInfo(proposed).fileName() == v.GetDocument()->GetFileName()) << "never the document itself";
    // The document's own file is refused.
    QStringList infos;
    InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { infos << text; });
    chosen = v.GetDocument()->GetFilePathName();
    EXPECT_FALSE(controller.PrintDocument(&v));
    EXPECT_EQ(infos.size(), 1);
    InfoMessageDialog::SetDisplay({});
    // A file chosen: the print dialog comes up writing it, on all pages.
    chosen = out;
    QSignalSpy finished(&controller, &PrintController::PrintFinished);
    const bool started = Tavro::Test::WhileModal(
        [&](QDialog* d) {
            EXPECT_EQ(controller.GetPrinter().outputFormat(), QPrinter::PdfFormat);
            EXPECT_EQ(controller.GetPrinter().outputFileName(), out);
            EXPECT_EQ(controller.GetPrinter().printRange(), QPrinter::AllPages);
            d->accept();
        },
        [&] { return controller.PrintDocument(&v); });
    ASSERT_TRUE(started);
    EXPECT_EQ(controller.GetPrinter().outputFormat(), QPrinter::PdfFormat) << "after the dialog";
    EXPECT_EQ(controller.GetPrinter().outputFileName(), out) << "after the dialog";
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(controller.GetLastErrors().empty());
    EXPECT_GT(QFileInfo(out).size(), 0);
}

}  // namespace
