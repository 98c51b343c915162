/*
 * Builds small PDFs from annotation dictionaries and drives a real document view over them with
 * made-up mouse events. The text from MakeAnnotatedPdf is written to a file, which
 * AnnotationFixture opens as a bare document and AnnotationViewFixture opens inside a shown view.
 * Show or ShowFile has to run first in a view test, because the accessors, mouse helpers and
 * lookups dereference the view without checking it. Edits can then be judged by comparing Bytes()
 * with the copy kept in original.
 */
#pragma once
// What the annotation tests share: a document of annotated pages written
// into the test's folder and opened, the wrappers of a page's annotations,
// and counting the log lines that name a function.

#include <QFile>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qira/Annotations/annotation.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {

// One page: its entries (box, rotation) and its annotations' dictionaries,
// which go into Annots in this order as objects 100 + 20 * page index + n.
// "@N" inside a dictionary stands for the reference to annotation N of the
// same page.
struct AnnotatedPage {
    // A test that sets this replaces the whole default, so it must give its own MediaBox too: the
    // Pages node written below has none to inherit.
    std::string entries = "/MediaBox [0 0 612 792]";
    // Dictionary bodies without their angle brackets; Type and P are added when the file is built.
    // A page followed by another can hold 20 at most, or its object numbers run into those of the
    // next page.
    std::vector<std::string> annots;
};

inline std::string MakeAnnotatedPdf(const std::vector<AnnotatedPage>& pages, const std::string& content = "")
{
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The second page (i = 1) is object 12 with its content in 13, and its annotations start
        // at 120. Page numbers stay below the annotations' range for up to 45 pages, the last
        // using 98 and 99.
        const std::uint64_t n = 10 + 2 * i;
        const std::uint64_t first = 100 + 20 * i;
        std::string annots;
        for (std::size_t k = 0; k < pages[i].annots.size(); ++k) {
            std::string dict = pages[i].annots[k];
            // The search resumes where the replacement begins, which is fine as the inserted text
            // holds no "@". On the second page "/IRT @1" becomes "/IRT 121 0 R". An "@" without a
            // digit after it makes stoull throw, so plain text in a dictionary cannot contain one.
            for (std::size_t at = dict.find('@'); at != std::string::npos; at = dict.find('@', at)) {
                std::size_t end = at + 1;
                while (end < dict.size() && std::isdigit(static_cast<unsigned char>(dict[end]))) ++end;
                const std::uint64_t target = first + std::stoull(dict.substr(at + 1, end - at - 1));
                dict.replace(at, end - at, std::to_string(target) + " 0 R");
            }
            objects[first + k] = "<< /Type /Annot /P " + std::to_string(n) + " 0 R " + dict + " >>";
            annots += std::to_string(first + k) + " 0 R ";
        }
        kids += std::to_string(n) + " 0 R ";
        objects[n] = "<< /Type /Page /Parent 2 0 R " + pages[i].entries + " /Annots [" + annots + "] /Contents " +
                     std::to_string(n + 1) + " 0 R >>";
        // Every page gets the same content; without any, a one-point filled square keeps the
        // stream from being empty.
        objects[n + 1] = DalTest::StreamObject(content.empty() ? "0 0 1 1 re f" : content);
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return DalTest::BuildPdf(objects, "/Root 1 0 R");
}

class AnnotationFixture : public DocumentFixture {
protected:
    std::unique_ptr<Corvane::Qira::PdfDocument> Open(const std::vector<AnnotatedPage>& pages,
                                                     const std::string& content = "")
    {
        // The file name is fixed, so a second Open in one test writes to the same name as the
        // first.
        return std::make_unique<Corvane::Qira::PdfDocument>(Put("annots.pdf", MakeAnnotatedPdf(pages, content)),
                                                            QString(), nullptr);
    }
    static QVector<Corvane::Qira::AnnotationPtr> Annots(Corvane::Qira::PdfDocument& doc, quint32 pageNo)
    {
        // Pages count from 1. The list is returned by value, so a later change to the page's own
        // list does not alter what the caller holds.
        return *doc.GetPdfPage(pageNo)->GetAnnotations();
    }
};

}  // namespace Tavro::Test

#include <QApplication>
#include <QMouseEvent>

#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationspanelstandin.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/io/Buffers.h"

namespace Tavro::Test {

// A main document view over annotated pages, with its controller, the
// panel's stand-in, messages and questions answered, and the document's
// bytes as a save would write them.
class AnnotationViewFixture : public AnnotationFixture {
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        // New stamps, notes and attachments take their icons from the
        // program's own data folder.
        Corvane::Varn::DAL::UnInitialize();
        const Corvane::Bast::Errors e = Corvane::Varn::DAL::Initialize(
            {Corvane::Bast::StrToWStr(TAVRO_TEST_DATA), Corvane::Bast::StrToWStr(TAVRO_TEST_DATA "/../../data")}, L"",
            nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty());
        using namespace Corvane::Qira;
        Tavro::Test::UseLargeTestScreen();
        // Both handlers capture this fixture, so TearDown has to put the old ones back before it
        // goes away.
        oldError = ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { messages << text; });
        oldAsker = QuestionMessageDialog::SetAsker([this](const QString& text, int, int, const QString&, QWidget*) {
            questions << text;
            // Read when the question comes, so a test can change the answer between two questions.
            return answer;
        });
    }
    void TearDown() override
    {
        using namespace Corvane::Qira;
        // Closing comes before the handlers are restored, so a message raised while the view goes
        // down is still recorded instead of shown.
        Close();
        ErrorMessageDialog::SetDisplay(oldError);
        QuestionMessageDialog::SetAsker(oldAsker);
        ResetScreenMetrics();
        SetUIScaleFactor(1);
        AnnotationFixture::TearDown();
    }
    // The view goes before its document; the panel lets go of its annotation
    // first.
    void Close()
    {
        // There may be no view yet: ShowFile calls this before its first one, and TearDown calls
        // it even if the test has closed the view itself.
        if (view) Controller().SetAnnotationsPanel(nullptr);
        panel.OnCurrentAnnotationChanged(nullptr);
        view.reset();
        // Objects given to deleteLater would otherwise wait for an event loop to run; this deletes
        // them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Corvane::Qira::MainDocView& Show(const std::vector<AnnotatedPage>& pages, double zoom = 1, int turns = 0,
                                     const std::string& content = "")
    {
        return ShowFile(Put("view.pdf", MakeAnnotatedPdf(pages, content)), zoom, turns);
    }
    // Can be called again in the same test: the view before is closed first. The turns are
    // clockwise quarter turns, applied before the zoom.
    Corvane::Qira::MainDocView& ShowFile(const QString& path, double zoom = 1, int turns = 0)
    {
        using namespace Corvane::Qira;
        Close();
        auto* doc = new PdfDocument(path, QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(900, 900);
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        for (int k = 0; k < turns; ++k) view->RotateCW();
        view->OnZoomToScale(zoom);
        EXPECT_TRUE(Settle());
        Controller().SetAnnotationsPanel(&panel);
        Controller().ConnectAnnotationsPanel();
        // Loads all pages, not just the visible ones, so that Item can find annotations anywhere
        // in the document.
        for (quint32 p = 1; p <= doc->GetPageCount(); ++p) Controller().LoadPageAnnotations(p);
        EXPECT_TRUE(Settle());
        // Taken only after loading has settled, so a later difference from Bytes() comes from what
        // the test did.
        original = Bytes();
        return *view;
    }
    bool Settle()
    {
        const std::function<bool()> done = [this] {
            return view->GetDocument()->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent() &&
                   view->AllPredictionRendered() && !view->IsJumpPending();
        };
        // Being idle once is not enough: events still queued may start new rendering. They are
        // processed and the same condition is awaited again.
        if (!WaitFor(done)) return false;
        QCoreApplication::processEvents();
        return WaitFor(done);
    }
    Corvane::Qira::AnnotationController& Controller() const { return *view->GetAnnotationController(); }
    // The cast holds because ShowFile creates the view over a PdfDocument.
    Corvane::Qira::PdfDocument& Doc() const { return *dynamic_cast<Corvane::Qira::PdfDocument*>(view->GetDocument()); }
    Corvane::Qira::UndoStack& Stack() const { return *view->GetUndoStack(); }
    std::string Bytes() const
    {
        std::string bytes;
        // Held until the copy is written, as the native document is read throughout the save.
        auto lock = Doc().Lock();
        Doc().GetNativeDocument()->SaveCopyTo(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr);
        return bytes;
    }
    // The viewport point over a point of a page's PDF space.
    QPoint At(double x, double y, quint32 pageNo = 1) const
    {
        using namespace Corvane::Qira;
        // Goes from PDF space to the page's displayed points, then to item pixels, the scene and
        // the viewport. The result depends on zoom, rotation and scrolling, so work it out anew
        // after any of them changes.
        const auto q = Doc().GetPdfPage(pageNo)->GetUserSpaceToQiraMatrix().Transform(
            Corvane::Bast::Point<Corvane::Varn::UserSpace>(x, y));
        const QPointF scene = view->GetPageItem(pageNo)->mapToScene(BasicPageItem::PointsToPixels(QPointF(q.x, q.y)));
        return view->GetGraphicsView()->mapFromScene(scene);
    }
    QPoint SceneToViewport(QPointF scene) const { return view->GetGraphicsView()->mapFromScene(scene); }
    // The buttons are those held after the event: left for a press, none for a release. A move has
    // no button of its own, but carries left during a drag. The event is sent, not posted, so its
    // handlers have run on return.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QWidget* target = view->GetGraphicsView()->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, keys);
        QApplication::sendEvent(target, &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        // The move comes first so that the view sees the pointer arrive before the press, as with
        // a real mouse.
        Mouse(QEvent::MouseMove, at, Qt::NoButton, keys);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, keys);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, keys);
    }
    void Drag(QPoint from, QPoint to, int steps = 8)
    {
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Multiplying before dividing makes the last move land exactly on the target. For 20
        // pixels in 8 steps the offsets are 3 (2.5 rounded), 5, 8 and so on up to 20.
        for (int k = 1; k <= steps; ++k) Mouse(QEvent::MouseMove, from + (to - from) * k / steps, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    Corvane::Qira::AnnotationViewItem* Item(const QString& name) const
    {
        // Note windows carry their parent's name: never they.
        for (Corvane::Qira::AnnotationViewItem* item : Controller().GetViewItems())
            if (item->GetAnnotation()->GetType() != Corvane::Qira::AnnotationType::PopUp &&
                item->GetAnnotation()->GetName() == name)
                return item;
        // Null also tells a test that an annotation has been removed.
        return nullptr;
    }
    // The Rect of the page's annotation named name, in its PDF space.
    Corvane::Varn::DAL::AnnotRect RectOf(const QString& name) const
    {
        Corvane::Qira::AnnotationViewItem* item = Item(name);
        // A missing annotation gives a default rectangle, so the test's comparison fails instead
        // of crashing.
        if (item == nullptr) return {};
        auto lock = Doc().Lock();
        return item->GetAnnotation()->GetNative()->GetRect().Normalized();
    }

    // Null before ShowFile and after Close.
    std::unique_ptr<Corvane::Qira::MainDocView> view;
    // Declared after the view and so destroyed before it, which is why Close detaches it from the
    // controller first.
    Corvane::Qira::AnnotationsPanelStandIn panel;
    std::string original;
    QStringList messages, questions;
    // Questions are declined unless a test sets another answer.
    int answer = Corvane::Qira::QuestionMessageDialog::No;
    Corvane::Qira::ErrorMessageDialog::Display oldError;
    Corvane::Qira::QuestionMessageDialog::Asker oldAsker;
};

}  // namespace Tavro::Test
