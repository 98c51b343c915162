// The annotation tools as a user meets them in the main window: each button
// of the right dock's annotations panel clicked, then a click or a drag on
// the page; a reply from the comment thread, a move by dragging and a delete
// with the delete tool; the file saved by the Save action holds every kind
// (qpdf --json) and poppler draws each one inside its rectangle (pdftoppm);
// then every thread takes a reply and the delete tool clears the page.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <map>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/DocumentFactory.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "TestCommand.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/dal/Library.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Twenty lines of Helvetica 14 from the top, 18 points apart.
constexpr double kFirstBaseline = 720, kLeading = 18;

// Builds a one-page PDF in memory. The page is object 10, and the tests look it up under that
// number in qpdf's JSON, so the number here and "10 0 R" there must change together.
std::string TextPdf()
{
    std::string content = "BT /F1 14 Tf 72 720 Td 18 TL\n";
    for (int i = 1; i <= 20; ++i)
        content += "(Line " + std::to_string(i) + " of the quick brown fox jumps over the lazy dog.) '\n";
    content += "ET";
    std::map<std::uint64_t, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    // The media box starts at the origin, so at 72 dpi one pixel is one point and a rectangle from
    // the file can be used on the picture with only its y axis turned over.
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 12 0 R >> >> "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject(content);
    objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return DalTest::BuildPdf(objects, "/Root 1 0 R");
}

// A binary PPM (P6) of pdftoppm: its size and RGB bytes.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    bool Read(const std::string& bytes)
    {
        int max = 0, used = 0;
        // %n stores how many characters were read and is not counted in the result, hence 3 and
        // not 4. Only 255 as the maximum is accepted, because the other methods take one byte per
        // channel.
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used) != 3 || max != 255) return false;
        // Exactly one whitespace byte separates the header from the pixels. Skipping more could
        // swallow pixel bytes that happen to look like whitespace.
        rgb = bytes.substr(static_cast<std::size_t>(used) + 1);
        return rgb.size() >= static_cast<std::size_t>(width) * height * 3;
    }
    // How many pixels of the PDF rectangle (at 72 dpi) differ from other's.
    int Differing(const Picture& other, double x0, double y0, double x1, double y1) const
    {
        int count = 0;
        // PDF y grows upwards while rows are counted from the top, so y1 gives the first row: for
        // y from 200 to 250 in a picture 792 high, the rows are 542 to 591. The bounds are clamped
        // to this picture, so a rectangle over the page edge is counted only as far as it is
        // visible.
        for (int y = std::max(0, int(height - y1)); y < std::min(height, int(height - y0)); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(width, int(x1)); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                // The same byte offset is used in both pictures, so other must have this picture's
                // width and at least its rows.
                if (rgb.compare(at, 3, other.rgb, at, 3) != 0) ++count;
            }
        return count;
    }
    // Brightness from 0 to 255 in whole numbers; the weights add up to 1000. White gives 255 and
    // pure yellow 886 * 255 / 1000 = 225.
    int Luma(int x, int y) const
    {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        // char may be signed, and a channel above 127 would then count as negative.
        const auto c = [&](int k) { return static_cast<unsigned char>(rgb[at + k]); };
        return (299 * c(0) + 587 * c(1) + 114 * c(2)) / 1000;
    }
};

// Runs a real main window with its modal dialogs replaced by fixed answers. SetUp installs the
// answers, ShowInWindow creates the controller and opens a file, and then Drag sends mouse events
// to points that At computes. View, Panel, Count and At go through the controller, so they can be
// used only after ShowInWindow.
class AnnotationToolsWindowTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // New stamps, notes and attachments take their icons from the
        // program's own data folder.
        Corvane::Varn::DAL::UnInitialize();
        // The library is shut down before it is initialized again with both folders. The test
        // takes an empty result as success.
        ASSERT_TRUE(Corvane::Varn::DAL::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA),
                                                    Corvane::Bast::StrToWStr(TAVRO_TEST_DATA "/../../data")},
                                                   L"", nullptr, 1, 3, 6, true)
                        .empty());
        Tavro::Test::UseLargeTestScreen();
        // Messages are collected instead of shown, so that no box waits for a user. The tests
        // check at the end that the list is empty.
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { errors << text; });
        QuestionMessageDialog::SetAsker(
            [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::Yes); });
        // The replaced dialogs fill in the choice and return true, as if the user had accepted.
        // The address set here is looked for in the saved file later.
        SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
            c.toUri = true, c.toPage = false, c.uri = QStringLiteral("https://example.com/");
            return true;
        });
        SetStampDialogFunction([](QWidget*, int& type) {
            type = 0;
            return true;
        });
        attached = Put("attached.txt", "attached bytes");
        // The path is read when the function is called, so a test may change attached after SetUp.
        SetOpenFileFunction([this](QWidget*, const QString&) { return attached; });
        // The font has to come from the document that gets the watermark. Where no font is found
        // the function returns false. First and last page are both 1, so a single watermark is
        // made.
        SetWatermarkDialogFunction([this](QWidget*, PdfDocument* document, WatermarkChoice& c) {
            c.text = QStringLiteral("SAMPLE");
            c.font = SomeFont(*document);
            c.fontSize = 60;
            c.color = Qt::blue;
            c.angle = 45;
            c.firstPage = c.lastPage = 1;
            return c.font != nullptr;
        });
    }
    void TearDown() override
    {
        // The window and its views go first, while the replaced dialogs and the singletons they
        // may use still exist. The functions are emptied next, because several of them capture
        // this fixture and would outlive it.
        controller.reset();
        SetLinkDialogFunction({});
        SetStampDialogFunction({});
        SetOpenFileFunction({});
        SetWatermarkDialogFunction({});
        QuestionMessageDialog::SetAsker({});
        ErrorMessageDialog::SetDisplay({});
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        DocumentFixture::TearDown();
    }
    // Takes the first font whose name starts with one of the families, in the order listed, with
    // and without a space in the name. If none matches, any font will do, and the result is null
    // only when there are no fonts at all.
    static std::shared_ptr<const PdfFont> SomeFont(PdfDocument& document)
    {
        QMap<QString, PdfFont::Ptr> fonts;
        document.GetSystemFonts(fonts);
        for (const char* family : {"LiberationSans", "Liberation Sans", "DejaVuSans", "DejaVu Sans"})
            for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it)
                if (it.key().startsWith(QLatin1String(family))) return it.value();
        return fonts.isEmpty() ? nullptr : fonts.first();
    }
    // Waits until no document is being opened, the visible pages are drawn and no jump is pending.
    // A jump still to come would scroll the page away from under the points that At returns. The
    // view is null until a document is open, so that is tested first.
    bool Settled()
    {
        return WaitFor([this] {
            if (controller->GetDispatcher()->GetFactoryCount() != 0) return false;
            const MainDocView* v = View();
            return v != nullptr && v->AreVisiblePagesRendered() && !v->IsJumpPending();
        });
    }
    // The main window shown with path open at zoom 0.75 and the annotations
    // panel active; null when the view did not settle.
    MainWindow* ShowInWindow(const QString& path)
    {
        controller = std::make_unique<MainController>();
        MainWindow* window = controller->GetMainWindow();
        window->resize(1400, 1200);
        window->show();
        QApplication::setActiveWindow(window);
        controller->OnOpenFileRequested(path, QString());
        // The zoom needs a view, which exists only after the first wait. Zooming draws the pages
        // anew, hence the second wait.
        if (!Settled()) return nullptr;
        View()->OnZoomToScale(0.75);
        if (!Settled()) return nullptr;
        window->GetRightSidePanels()->ActivatePDFAnnotationsPanel();
        QCoreApplication::processEvents();
        return window;
    }
    MainDocView* View() const { return controller->GetMainWindow()->GetMainTabWidget()->CurrentMainDocView(); }
    PDFAnnotationsPanel& Panel() const
    {
        return *controller->GetMainWindow()->GetRightSidePanels()->GetPDFAnnotationsPanel();
    }
    // A page point of page 1 in the view's viewport.
    QPoint At(double x, double y) const
    {
        auto* doc = dynamic_cast<PdfDocument*>(View()->GetDocument());
        // The point goes from PDF user space, with y upwards, through the page's matrix, then to
        // pixels, to the scene and to the viewport. The result holds only for the current zoom and
        // scroll position, so it is computed again for each gesture.
        const auto q =
            doc->GetPdfPage(1)->GetUserSpaceToQiraMatrix().Transform(Corvane::Bast::Point<Corvane::Varn::UserSpace>(x, y));
        const QPointF scene = View()->GetPageItem(1)->mapToScene(BasicPageItem::PointsToPixels(QPointF(q.x, q.y)));
        return View()->GetGraphicsView()->mapFromScene(scene);
    }
    // A move has no button that caused it, so it carries NoButton, while buttons tells which are
    // held after the event: LeftButton during a drag, none for a release. The viewport is the
    // target because a graphics view takes its mouse events there. sendEvent returns only after
    // the event was handled.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QWidget* target = View()->GetGraphicsView()->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // A press, moves in steps and a release; a click when from is to.
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Multiplying before dividing keeps rounding from adding up over the steps, and the last
        // one, k = 8, lands exactly on the end point.
        for (int k = 1; k <= 8; ++k) Mouse(QEvent::MouseMove, from + (to - from) * k / 8, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    int Count() const { return View()->GetAnnotationController()->GetViewItems().size(); }

    // Null until ShowInWindow is called. TearDown resets it before anything else is released.
    std::unique_ptr<MainController> controller;
    QStringList errors;
    QString attached;
};

// One use of a tool on page 1. The corners are PDF points with y upwards, and equal corners mean a
// click. The subtype is the name the annotation must have in the saved file.
struct ToolUse {
    int tool;  // PDFAnnotationsPanel's tool number
    double x0, y0, x1, y1;
    const char* subtype;
};

TEST_F(AnnotationToolsWindowTest, EachToolAddsItsKindFromTheWindowAndTheSavedFileHoldsAndDrawsIt)
{
    if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    const QString path = Put("tools.pdf", TextPdf());
    MainWindow* window = ShowInWindow(path);
    ASSERT_NE(window, nullptr);

    const auto line = [](int i) { return kFirstBaseline - kLeading * i; };
    // The places are far enough apart for later gestures to meet only the annotation meant: the
    // first note moves to x 340 and stays clear of the second at 400, which is deleted.
    const ToolUse uses[] = {
        {PDFAnnotationsPanel::StickyNoteTool, 300, 770, 300, 770, "/Text"},
        {PDFAnnotationsPanel::StickyNoteTool, 400, 770, 400, 770, "/Text"},  // deleted below
        {PDFAnnotationsPanel::LinkTool, 450, 250, 560, 200, "/Link"},
        {PDFAnnotationsPanel::StampTool, 300, 150, 300, 150, "/Stamp"},
        {PDFAnnotationsPanel::HighlightTool, 68, line(0) + 13, 440, line(0) - 3, "/Highlight"},
        {PDFAnnotationsPanel::UnderlineTool, 68, line(1) + 13, 440, line(1) - 3, "/Underline"},
        {PDFAnnotationsPanel::SquigglyTool, 68, line(2) + 13, 440, line(2) - 3, "/Squiggly"},
        {PDFAnnotationsPanel::StrikeOutTool, 68, line(3) + 13, 440, line(3) - 3, "/StrikeOut"},
        {PDFAnnotationsPanel::CaretTool, 150, line(5) + 5, 150, line(5) + 5, "/Caret"},
        {PDFAnnotationsPanel::FileAttachmentTool, 500, 770, 500, 770, "/FileAttachment"},
    };
    for (const ToolUse& use : uses) {
        SCOPED_TRACE(use.subtype);
        QPushButton* button = Panel().GetToolButton(use.tool);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        // Counted anew for each tool, so a tool that adds nothing, or two annotations, fails under
        // its own name.
        const int before = Count();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(button->isChecked());
        Drag(At(use.x0, use.y0), At(use.x1, use.y1));
        EXPECT_EQ(Count(), before + 1);
        // The tool ends with its one annotation.
        EXPECT_FALSE(button->isChecked());
    }
    // The watermark button opens its dialog at once.
    {
        const int before = Count();
        QTest::mouseClick(Panel().GetToolButton(PDFAnnotationsPanel::WatermarkTool), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(Count(), before + 1);
    }
    AnnotationController& annotations = *View()->GetAnnotationController();
    // Finds the item of a type by its position among items of that type, with 0 as the first. nth
    // is lowered only when the type matches, because && stops before it otherwise.
    const auto itemOf = [&](AnnotationType type, int nth) -> AnnotationViewItem* {
        for (AnnotationViewItem* item : annotations.GetViewItems())
            if (item->GetAnnotation()->GetType() == type && nth-- == 0) return item;
        return nullptr;
    };
    // A reply from the first note's thread.
    CommentsTreeWidget* tree = Panel().GetCommentTree();
    ASSERT_NE(tree, nullptr);
    CommentWidget* noteThread = nullptr;
    // The thread is found by its annotation, not by its place in the tree, so the order in which
    // the panel lists threads does not matter.
    for (CommentsBranchWidget* branch : tree->GetThreads())
        if (branch->GetComment()->GetAnnotation() == itemOf(AnnotationType::StickyNote, 0)->GetAnnotation())
            noteThread = branch->GetComment();
    ASSERT_NE(noteThread, nullptr);
    QTest::mouseClick(noteThread->GetReplyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The first note dragged 40 points right and 20 down, in the hand tool.
    View()->SetInteractionMode(InteractionMode{2, 0, 0, 0});
    // A click on the note comes first, and the drag follows as a gesture of its own. Going down by
    // 20 points on the page means a smaller y, from 770 to 750.
    Drag(At(300, 770), At(300, 770));
    Drag(At(300, 770), At(340, 750));
    // The second note deleted with the delete tool.
    QTest::mouseClick(Panel().GetToolButton(PDFAnnotationsPanel::DeleteTool), Qt::LeftButton);
    Drag(At(400, 770), At(400, 770));
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Save, as the tool bar and Ctrl+S trigger it.
    ActionManager::GetInstance()->GetAction(kActionSave)->trigger();
    // Saving may still be running when trigger returns. The file is read only once the document no
    // longer counts as modified; read earlier, it could still hold the old content.
    ASSERT_TRUE(WaitFor([&] { return !View()->IsDocumentModified(); }));
    // qpdf ends with 0 only if it found neither errors nor warnings, so a file that it merely
    // managed to repair fails here too.
    const TestCommand::Output check = TestCommand::Run("qpdf --check '" + path.toStdString() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    // Shared by the two lambdas below: saved fills it and value reads it. A reference must be
    // resolved before the next call of saved, which replaces the objects with those of the newer
    // file.
    QJsonObject objects;
    // Turns a reference such as "10 0 R" into the key "obj:10 0 R" and returns that object's
    // dictionary. An unknown reference gives an empty object.
    const auto value = [&](const QString& ref) {
        return objects[QStringLiteral("obj:") + ref].toObject()[QStringLiteral("value")].toObject();
    };
    // The page's annotations in the saved file, by subtype.
    const auto saved = [&] {
        const TestCommand::Output json =
            TestCommand::Run("qpdf --json '" + path.toStdString() + "'", TestCommand::Errors::Drop);
        // In qpdf's JSON the "qpdf" array holds a header first and the map of objects second,
        // hence index 1.
        objects = QJsonDocument::fromJson(QByteArray::fromStdString(json.text))
                      .object()[QStringLiteral("qpdf")]
                      .toArray()[1]
                      .toObject();
        // A multimap, because notes and replies share the subtype /Text.
        std::multimap<std::string, QJsonObject> found;
        // A page without /Annots gives an empty array and so an empty result, which is what the
        // last check of this test expects.
        for (const QJsonValue& ref : value(QStringLiteral("10 0 R"))[QStringLiteral("/Annots")].toArray()) {
            const QJsonObject a = value(ref.toString());
            found.emplace(a[QStringLiteral("/Subtype")].toString().toStdString(), a);
        }
        return found;
    };
    const std::multimap<std::string, QJsonObject> bySubtype = saved();
    // Two notes: the moved one and the reply; the deleted one is gone.
    ASSERT_EQ(bySubtype.count("/Text"), 2u);
    QJsonObject moved, reply;
    // /IRT names the annotation that a reply answers, so the note with it is the reply and the
    // other one is the moved note.
    for (auto [it, end] = bySubtype.equal_range("/Text"); it != end; ++it)
        (it->second.contains(QStringLiteral("/IRT")) ? reply : moved) = it->second;
    const QJsonArray rect = moved[QStringLiteral("/Rect")].toArray();
    // The centre must have followed the drag: 300 + 40 = 340 across and 770 - 20 = 750 up. Mouse
    // positions are whole pixels, so two points of difference are allowed.
    EXPECT_NEAR((rect[0].toDouble() + rect[2].toDouble()) / 2, 340, 2);
    EXPECT_NEAR((rect[1].toDouble() + rect[3].toDouble()) / 2, 750, 2);
    EXPECT_FALSE(reply.isEmpty());
    for (const char* subtype : {"/Link", "/Stamp", "/Highlight", "/Underline", "/Squiggly", "/StrikeOut", "/Caret",
                                "/FileAttachment", "/Watermark"})
        EXPECT_EQ(bySubtype.count(subtype), 1u) << subtype;
    const QJsonValue action = bySubtype.find("/Link")->second[QStringLiteral("/A")];
    // The action may stand in the link itself or be an object of its own, and both forms are valid
    // PDF.
    const QJsonObject uri = action.isObject() ? action.toObject() : value(action.toString());
    // qpdf marks text strings in its JSON with the prefix "u:".
    EXPECT_EQ(uri[QStringLiteral("/URI")].toString(), QStringLiteral("u:https://example.com/"));

    // Each kind with an appearance changes poppler's picture inside its
    // rectangle (the link has none; the reply is no mark of its own).
    const QString original = Put("original.pdf", TextPdf());
    Picture before, after;
    ASSERT_TRUE(before.Read(TestCommand::Run("pdftoppm -r 72 '" + original.toStdString() + "'", TestCommand::Errors::Drop).text));
    ASSERT_TRUE(after.Read(TestCommand::Run("pdftoppm -r 72 '" + path.toStdString() + "'", TestCommand::Errors::Drop).text));
    for (const auto& [subtype, a] : bySubtype) {
        if (subtype == "/Link" || a.contains(QStringLiteral("/IRT"))) continue;
        SCOPED_TRACE(subtype);
        const QJsonArray r = a[QStringLiteral("/Rect")].toArray();
        EXPECT_GT(after.Differing(before, r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()), 10);
    }

    // Every thread of the panel takes a reply; then the delete tool takes
    // every kind off the page, the replies with their annotations.
    const int threads = tree->GetThreads().size();
    // Ten annotations that are not replies are on the page now: the moved note, the eight other
    // kinds from the tool list and the watermark. Nine threads are enough for this check.
    EXPECT_GE(threads, 9);
    for (int t = 0; t < threads; ++t) {
        // The thread is looked up again in each round, so no widget pointer is kept across a
        // reply, which may change the tree.
        QTest::mouseClick(tree->GetThreads()[t]->GetComment()->GetReplyButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ActionManager::GetInstance()->GetAction(kActionSave)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !View()->IsDocumentModified(); }));
    const auto replied = saved();
    int replies = 0;
    for (const auto& [subtype, a] : replied) replies += a.contains(QStringLiteral("/IRT")) ? 1 : 0;
    // One reply was made before the first save and each thread received one more, so ten threads
    // give eleven.
    EXPECT_EQ(replies, 1 + threads);
    // The watermark, over the middle of the page, goes last.
    std::vector<QJsonArray> rects;
    // The rectangles come from the first save. They still hold, because only replies were added
    // since then. Replies are left out here, as they go together with their annotations.
    for (const auto& [subtype, a] : bySubtype)
        if (!a.contains(QStringLiteral("/IRT")) && subtype != "/Watermark") rects.push_back(a[QStringLiteral("/Rect")].toArray());
    rects.push_back(bySubtype.find("/Watermark")->second[QStringLiteral("/Rect")].toArray());
    for (const QJsonArray& r : rects) {
        QPushButton* remove = Panel().GetToolButton(PDFAnnotationsPanel::DeleteTool);
        // The button is a toggle: clicking it while it is checked would switch the tool off, so it
        // is clicked only if the previous delete ended the tool.
        if (!remove->isChecked()) QTest::mouseClick(remove, Qt::LeftButton);
        const QPoint centre = At((r[0].toDouble() + r[2].toDouble()) / 2, (r[1].toDouble() + r[3].toDouble()) / 2);
        const int before = Count();
        Drag(centre, centre);
        // The count may fall by more than one, because the replies to an annotation are deleted
        // with it.
        EXPECT_LT(Count(), before) << r[0].toDouble() << " " << r[1].toDouble();
    }
    ActionManager::GetInstance()->GetAction(kActionSave)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !View()->IsDocumentModified(); }));
    const auto left = saved();
    EXPECT_TRUE(left.empty()) << left.size() << " annotations left, the first " << left.begin()->first;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A markup tool chosen in a fresh window shows and uses its own colour and
// opacity: the first highlight is a light yellow through which the text
// stays readable; a colour the user sets while a tool is active wins.
TEST_F(AnnotationToolsWindowTest, MarkupToolsDrawInTheirOwnColourAndTheUsersColourWins)
{
    if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    const QString path = Put("markup.pdf", TextPdf());
    MainWindow* window = ShowInWindow(path);
    ASSERT_NE(window, nullptr);

    // The first line is drawn one leading below the text's start.
    const auto line = [](int i) { return kFirstBaseline - kLeading * (i + 1); };
    PDFAnnotationsPanel& panel = Panel();
    QTest::mouseClick(panel.GetToolButton(PDFAnnotationsPanel::HighlightTool), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.GetColorCheckBox()->isChecked());
    EXPECT_EQ(panel.GetColorButton()->GetColor(), QColor(255, 255, 0));
    EXPECT_TRUE(panel.GetColorButton()->isEnabled());
    // The opacity is a percentage here and a fraction in the file, where 20 becomes 0.2.
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 20);
    // With line(0) = 702 the drag runs from y 715 to 699, from above the capitals to just below
    // the baseline, and from left of the text's start at 72.
    Drag(At(68, line(0) + 13), At(440, line(0) - 3));
    ASSERT_EQ(Count(), 1);

    QTest::mouseClick(panel.GetToolButton(PDFAnnotationsPanel::UnderlineTool), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.GetColorButton()->GetColor(), QColor(0, 0, 255)) << "not the highlight's yellow";
    EXPECT_EQ(panel.GetOpacitySpinBox()->value(), 80);
    // The colour is set while the underline tool is active and before the drag, so it must show up
    // both in this underline and in the tool chosen next.
    panel.GetColorButton()->SetColor(QColor(0, 255, 0));
    Drag(At(68, line(1) + 13), At(440, line(1) - 3));
    ASSERT_EQ(Count(), 2);
    // The user's green stays for the next tool.
    QTest::mouseClick(panel.GetToolButton(PDFAnnotationsPanel::SquigglyTool), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.GetColorButton()->GetColor(), QColor(0, 255, 0));
    // The second click puts the tool away without a drag, so no squiggly line is added to the
    // file.
    QTest::mouseClick(panel.GetToolButton(PDFAnnotationsPanel::SquigglyTool), Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    ActionManager::GetInstance()->GetAction(kActionSave)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !View()->IsDocumentModified(); }));
    const TestCommand::Output json =
        TestCommand::Run("qpdf --json '" + path.toStdString() + "'", TestCommand::Errors::Drop);
    const QJsonObject objects =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.text)).object()[QStringLiteral("qpdf")].toArray()[1].toObject();
    const auto value = [&](const QString& ref) {
        return objects[QStringLiteral("obj:") + ref].toObject()[QStringLiteral("value")].toObject();
    };
    std::map<std::string, QJsonObject> bySubtype;
    for (const QJsonValue& ref : value(QStringLiteral("10 0 R"))[QStringLiteral("/Annots")].toArray()) {
        const QJsonObject a = value(ref.toString());
        bySubtype[a[QStringLiteral("/Subtype")].toString().toStdString()] = a;
    }
    ASSERT_EQ(bySubtype.count("/Highlight"), 1u);
    ASSERT_EQ(bySubtype.count("/Underline"), 1u);
    const QJsonObject& highlight = bySubtype["/Highlight"];
    // PDF stores colour channels from 0 to 1, so 255, 255, 0 becomes 1, 1, 0.
    EXPECT_EQ(highlight[QStringLiteral("/C")].toArray(), (QJsonArray{1, 1, 0}));
    EXPECT_NEAR(highlight[QStringLiteral("/CA")].toDouble(), 0.2, 1e-6);
    EXPECT_EQ(bySubtype["/Underline"][QStringLiteral("/C")].toArray(), (QJsonArray{0, 1, 0}));

    // poppler's picture: under the highlight the letters stay dark and the
    // paper light, only tinted.
    const QString original = Put("original.pdf", TextPdf());
    Picture before, after;
    ASSERT_TRUE(before.Read(TestCommand::Run("pdftoppm -r 72 '" + original.toStdString() + "'", TestCommand::Errors::Drop).text));
    ASSERT_TRUE(after.Read(TestCommand::Run("pdftoppm -r 72 '" + path.toStdString() + "'", TestCommand::Errors::Drop).text));
    // The loops below and Differing use the same coordinates in both pictures, which works only if
    // their widths agree.
    ASSERT_EQ(before.width, after.width);
    const QJsonArray r = highlight[QStringLiteral("/Rect")].toArray();
    int text = 0, textKept = 0, paper = 0, paperKept = 0;
    // The rows are turned over as in Differing. The first row and column are skipped, which keeps
    // the blended edge of the highlight out of the counts.
    for (int y = int(after.height - r[3].toDouble()) + 1; y < int(after.height - r[1].toDouble()); ++y)
        for (int x = int(r[0].toDouble()) + 1; x < int(r[2].toDouble()); ++x) {
            // Pixels are sorted by the picture without annotations: below 80 is a letter, above
            // 240 is paper, and the smoothed edges between count as neither. White mixed with 20
            // percent yellow becomes 255, 255, 204 with a brightness of 249, so it passes as
            // paper. Solid yellow, at 225, would pass too, but over a letter it would fail the
            // limit of 120.
            if (before.Luma(x, y) < 80) ++text, textKept += after.Luma(x, y) < 120 ? 1 : 0;
            else if (before.Luma(x, y) > 240) ++paper, paperKept += after.Luma(x, y) > 200 ? 1 : 0;
        }
    // Without any letters the next check would compare 0 with 0 and pass, so enough of them must
    // be found first.
    ASSERT_GT(text, 100) << "the line has letters under the highlight";
    EXPECT_GE(textKept, text * 95 / 100);
    EXPECT_GE(paperKept, paper * 95 / 100);
    // The checks above would also pass if nothing had been drawn. This one asks that a number of
    // pixels greater than half the paper has changed.
    EXPECT_GT(after.Differing(before, r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()), paper / 2)
        << "the highlight shows";
}

}  // namespace
}  // namespace Tavro::Test
