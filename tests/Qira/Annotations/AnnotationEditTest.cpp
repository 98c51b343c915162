// Adding, changing, moving and deleting annotations through the controller
// of a main document view: every command's undo gives the document's bytes
// back and its redo the bytes of its first run; the tools' modes and
// cursors' layers, the erase tool, Delete over a selection, the squares
// kept on the page, the resize factor and the note windows.
#include "Annotations/AnnotationTestUtil.h"

#include <QSignalSpy>
#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>

#include <cmath>
#include <functional>

#include "Qira/Annotations/PopUp/popupannotationviewitem.h"
#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Annotations/annotationspanelstandin.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Annotations/markupannotationviewitem.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/ImageButtons.h"
#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

const char* const kEditPageEntries =
    "/MediaBox [0 0 400 400] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
const char* const kEditContent = "BT /F1 20 Tf 40 300 Td (Hello annotated world) Tj ET";

class AnnotationEditTest : public Tavro::Test::AnnotationViewFixture {
public:
    // Public: the table of command cases drives the fixture.
    void SetUp() override
    {
        AnnotationViewFixture::SetUp();
        oldInfo = InfoMessageDialog::SetDisplay([this](const QString& text, QWidget*) { messages << text; });
    }
    void TearDown() override
    {
        InfoMessageDialog::SetDisplay(oldInfo);
        SetLinkDialogFunction({});
        SetStampDialogFunction({});
        SetOpenFileFunction({});
        AnnotationViewFixture::TearDown();
    }
    MainDocView& Show(const std::vector<std::string>& annots)
    {
        return AnnotationViewFixture::Show({{kEditPageEntries, annots}}, 1, 0, kEditContent);
    }
    void Drag(QPoint from, QPoint to) { AnnotationViewFixture::Drag(from, to, 2); }
    void Select(std::initializer_list<const char*> names)
    {
        QVector<AnnotationViewItem*> items;
        for (const char* n : names) items.append(Item(QString::fromLatin1(n)));
        Controller().SelectItems(items);
    }
    InteractionMode Mode() const { return view->GetInteractionMode(); }
    QString PutFile(const std::string& name, const std::string& bytes) { return Put(name, bytes); }

    using AnnotationViewFixture::At;
    using AnnotationViewFixture::Bytes;
    using AnnotationViewFixture::Controller;
    using AnnotationViewFixture::Doc;
    using AnnotationViewFixture::Item;
    using AnnotationViewFixture::messages;
    using AnnotationViewFixture::Mouse;
    using AnnotationViewFixture::original;
    using AnnotationViewFixture::panel;
    using AnnotationViewFixture::Settle;
    using AnnotationViewFixture::Stack;
    using AnnotationViewFixture::view;

private:
    InfoMessageDialog::Display oldInfo;
};

// A note with a pop-up, two replies (the first with a reply of its own) and
// a state reply; a highlight; a square.
const std::vector<std::string> kThread = {
    "/Subtype /Text /Rect [300 300 320 320] /NM (note) /Contents (root) /T (Ann) /Popup @1 /F 28",
    "/Subtype /Popup /Rect [320 200 400 300] /Parent @0",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r1) /IRT @0 /Contents (first) /T (Bob)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r2) /IRT @0 /Contents (second) /T (Cy)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r11) /IRT @2 /Contents (nested) /T (Di)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (st) /IRT @0 /State (Accepted) /StateModel (Review) /T (Ed)",
    "/Subtype /Highlight /Rect [40 100 140 120] /QuadPoints [40 120 140 120 40 100 140 100] /NM (hl) /C [1 1 0]",
    "/Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1] /IC [1 1 1]",
};

struct CommandCase {
    const char* name;
    std::function<void(AnnotationEditTest&)> run;
};

// Undoing an addition shows the place the annotation had, as its redo
// shows the annotation.
TEST_F(AnnotationEditTest, UndoAndRedoOfAnAdditionShowItsPlace)
{
    AnnotationViewFixture::Show({{kEditPageEntries, {}}, {kEditPageEntries, {}}, {kEditPageEntries, {}}}, 2);
    view->GoToPage(3);
    ASSERT_TRUE(Settle());
    Controller().OnStickyNoteToolActivated();
    Drag(At(100, 200, 3), At(100, 200, 3));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Stack().GetCount(), 1);
    for (const bool undo : {true, false}) {
        view->GoToPage(1);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(view->GetCurrentPageNo(), 1u);
        if (undo)
            Stack().Undo();
        else
            Stack().Redo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(view->GetCurrentPageNo(), 3u) << (undo ? "undo" : "redo");
    }
}

// A page far from the shown ones has no image. Selecting one of its
// annotations, and the undo of a change or a deletion there, draw it at
// once: the page and the annotation's item have their pictures before
// anything else runs, the renderer draws it no second time, and the view
// shows the note in its middle.
TEST_F(AnnotationEditTest, AFarPageIsDrawnAtOnceBeforeItsAnnotationIsShown)
{
    std::vector<AnnotatedPage> pages;
    for (int k = 1; k <= 12; ++k)
        pages.push_back({kEditPageEntries, {"/Subtype /Text /Rect [100 100 120 120] /NM (n" + std::to_string(k) + ")"}});
    AnnotationViewFixture::Show(pages, 2);
    const auto pageImage = [&](quint32 pageNo) { return view->GetPageItem(pageNo)->GetImage(); };
    const auto notePicture = [&](quint32 pageNo) {
        AnnotationViewItem* item = Item(QStringLiteral("n%1").arg(pageNo));
        return item != nullptr ? item->GetCachedImage(0) : QImage();
    };
    // The view puts the note's centre at its middle (there is room to
    // scroll: a page is taller than the view).
    const auto noteCentred = [&](const char* what) {
        EXPECT_NEAR(At(110, 110, 10).y(), view->GetGraphicsView()->viewport()->height() / 2, 2) << what;
    };
    // From page 1, where page 10 has lost its image.
    const auto undoShowsPageTen = [&](const char* what) {
        view->GoToPage(1);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(pageImage(10).isNull()) << what;
        Stack().Undo();
        EXPECT_FALSE(pageImage(10).isNull()) << what;
        EXPECT_FALSE(notePicture(10).isNull()) << what;
        ASSERT_TRUE(Settle());
        EXPECT_EQ(view->GetCurrentPageNo(), 10u) << what;
        noteCentred(what);
    };

    ASSERT_TRUE(pageImage(10).isNull());
    ASSERT_TRUE(notePicture(10).isNull());
    Controller().SelectParticularAnnotation(Item(QStringLiteral("n10"))->GetAnnotation(), true);
    const QImage drawn = pageImage(10);
    EXPECT_FALSE(drawn.isNull());
    EXPECT_FALSE(notePicture(10).isNull());
    EXPECT_EQ(Controller().GetCurrentAnnotation()->GetName(), QStringLiteral("n10"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetCurrentPageNo(), 10u);
    noteCentred("selection");
    EXPECT_EQ(pageImage(10).cacheKey(), drawn.cacheKey()) << "drawn a second time";
    // A page with its image is left alone.
    view->RenderPage(10);
    EXPECT_EQ(pageImage(10).cacheKey(), drawn.cacheKey());

    ASSERT_TRUE(view->ExecuteCommand(new ChangeAnnotationColorCommand({Item(QStringLiteral("n10"))}, view.get(),
                                                                      &Controller(), false, QColor(255, 0, 0))));
    undoShowsPageTen("undo of a change");

    Controller().OnPDFAnnotationDeleteRootRequested(Item(QStringLiteral("n10")));
    ASSERT_EQ(Item(QStringLiteral("n10")), nullptr);
    undoShowsPageTen("undo of a deletion");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("; ")).toStdString();
}

// A free text shows its contents and a line its caption: a change of the
// contents (the comment card's) draws the item anew at once, its undo the
// old text again, its redo the new.
TEST_F(AnnotationEditTest, ChangedContentsAreDrawnAtOnce)
{
    Show({"/Subtype /FreeText /Rect [40 40 240 80] /NM (ft) /Contents (Old) /DA (/Helv 12 Tf 0 0 1 rg)",
          "/Subtype /Line /Rect [40 150 340 190] /L [50 170 330 170] /Cap true /NM (ln) /Contents (Old) /C [0 0 0]"});
    ASSERT_TRUE(Settle());
    for (const char* name : {"ft", "ln"}) {
        const auto picture = [&] {
            AnnotationViewItem* item = Item(QString::fromLatin1(name));
            return item != nullptr ? item->GetCachedImage(0) : QImage();
        };
        const QImage before = picture();
        ASSERT_FALSE(before.isNull()) << name;
        Controller().OnPDFAnnotationCommentChangeRequested(Item(QString::fromLatin1(name))->GetAnnotation(),
                                                           QStringLiteral("WWW WWW"));
        ASSERT_TRUE(Settle());
        const QImage after = picture();
        EXPECT_FALSE(after.isNull()) << name;
        EXPECT_NE(after, before) << name << ": the old text still shown";
        Stack().Undo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(picture(), before) << name << " undone";
        Stack().Redo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(picture(), after) << name << " redone";
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("; ")).toStdString();
}

// Every edit stamps the annotation with a new modification date: its comment
// in the annotations panel shows that date at once, the old one after an
// undo and the new one again after the redo.
TEST_F(AnnotationEditTest, TheCommentShowsTheDateOfTheLatestEdit)
{
    const std::pair<const char*, std::function<void(AnnotationController&)>> edits[] = {
        {"icon", [](AnnotationController& c) { c.OnStickyNoteIconNameChangedInView(QStringLiteral("Key")); }},
        {"contents", [](AnnotationController& c) {
             c.OnPDFAnnotationCommentChangeRequested(c.GetCurrentAnnotation(), QStringLiteral("changed"));
         }},
        {"colour", [](AnnotationController& c) { c.OnColorChangedInView(false, Qt::red); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        Show({"/Subtype /Text /Rect [300 300 320 320] /NM (note) /Contents (root) /T (Ann) /M (D:20240101120000Z)"});
        PDFAnnotationsPanel annotationsPanel(nullptr);
        annotationsPanel.SetMainDocView(view.get());
        ASSERT_NE(annotationsPanel.GetCommentTree(), nullptr);
        annotationsPanel.GetCommentTree()->FinishFilling();
        CommentWidget* comment =
            annotationsPanel.GetCommentTree()->FindCommentWidget(Item(QStringLiteral("note"))->GetAnnotation());
        ASSERT_NE(comment, nullptr);
        const QString before = comment->GetDateText();
        ASSERT_FALSE(before.isEmpty());
        Select({"note"});
        edit(Controller());
        ASSERT_TRUE(Settle());
        const QString after = comment->GetAnnotation()->GetModificationDate();
        ASSERT_NE(after, before) << "the edit left the date alone";
        EXPECT_EQ(comment->GetDateText(), after);
        Stack().Undo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(comment->GetDateText(), before) << "undone";
        Stack().Redo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(comment->GetDateText(), after) << "redone";
        annotationsPanel.SetMainDocView(nullptr);
        Close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("; ")).toStdString();
}

TEST_F(AnnotationEditTest, EveryCommandsUndoGivesTheBytesBackAndItsRedoTheBytesOfItsFirstRun)
{
    const auto tool = [](void (AnnotationController::*slot)(), double x0, double y0, double x1, double y1) {
        return [=](AnnotationEditTest& t) {
            (t.Controller().*slot)();
            t.Drag(t.At(x0, y0), t.At(x1, y1));
        };
    };
    const auto onNote = [](std::function<void(AnnotationEditTest&, AnnotationController&)> f) {
        return [=](AnnotationEditTest& t) {
            t.Select({"note"});
            f(t, t.Controller());
        };
    };
    const std::vector<CommandCase> cases = {
        {"sticky", tool(&AnnotationController::OnStickyNoteToolActivated, 100, 200, 100, 200)},
        {"caret", tool(&AnnotationController::OnCaretToolActivated, 100, 200, 100, 200)},
        {"highlight", tool(&AnnotationController::OnHighlightToolActivated, 38, 325, 200, 295)},
        {"underline", tool(&AnnotationController::OnUnderlineToolActivated, 38, 325, 200, 295)},
        {"squiggly", tool(&AnnotationController::OnSquigglyToolActivated, 38, 325, 200, 295)},
        {"strikeout", tool(&AnnotationController::OnStrikeOutToolActivated, 38, 325, 200, 295)},
        {"link to a page",
         [](AnnotationEditTest& t) {
             SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
                 c.toPage = true, c.toUri = false, c.page = 1, c.fit = 1;
                 return true;
             });
             t.Controller().OnLinkToolSelected();
             t.Drag(t.At(50, 50), t.At(120, 80));
         }},
        {"link to a URI",
         [](AnnotationEditTest& t) {
             SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
                 c.toUri = true, c.toPage = false, c.uri = QStringLiteral("https://example.org/");
                 return true;
             });
             t.Controller().OnLinkToolSelected();
             t.Drag(t.At(50, 50), t.At(120, 80));
         }},
        {"attachment",
         [](AnnotationEditTest& t) {
             const QString file = t.PutFile("attached.txt", "attached bytes");
             SetOpenFileFunction([file](QWidget*, const QString&) { return file; });
             t.Controller().OnFileAttachmentToolSelected();
             t.Drag(t.At(150, 150), t.At(150, 150));
         }},
        {"colour", onNote([](AnnotationEditTest&, AnnotationController& c) { c.OnColorChangedInView(false, Qt::red); })},
        {"opacity", onNote([](AnnotationEditTest&, AnnotationController& c) { c.OnOpacityChangedInView(0.5); })},
        {"icon", onNote([](AnnotationEditTest&, AnnotationController& c) {
             c.OnStickyNoteIconNameChangedInView(QStringLiteral("Comment"));
         })},
        {"comment", onNote([](AnnotationEditTest&, AnnotationController& c) {
             c.OnPDFAnnotationCommentChangeRequested(c.GetCurrentAnnotation(), QStringLiteral("changed"));
         })},
        {"reply", onNote([](AnnotationEditTest&, AnnotationController& c) {
             c.OnPDFAnnotationAddReplyRequested(c.GetCurrentAnnotation());
         })},
        {"review state", onNote([](AnnotationEditTest&, AnnotationController& c) {
             c.OnPDFAnnotationReviewSetStateRequested(c.GetCurrentAnnotation(), ReviewRejected);
         })},
        {"marked state", onNote([](AnnotationEditTest&, AnnotationController& c) {
             c.OnPDFAnnotationMarkSetStateRequested(c.GetCurrentAnnotation(), StateMarked);
         })},
        {"move", onNote([](AnnotationEditTest& t, AnnotationController& c) {
             c.ProcessItemMoveRequest(1, t.Item(QStringLiteral("note")), OffsetXUS{-30, 12});
         })},
        {"resize", [](AnnotationEditTest& t) {
             t.Controller().ProcessBoundingRectSizeChangeRequest(1, t.Item(QStringLiteral("sq")),
                                                                 RectXUS(100, 100, 180, 150));
         }},
        {"pop-up of a highlight", [](AnnotationEditTest& t) { t.Controller().ShowPopUp(t.Item(QStringLiteral("hl"))); }},
        {"delete reply", onNote([](AnnotationEditTest&, AnnotationController& c) {
             const auto replies = c.GetCurrentAnnotation()->GetMarkupReplies();
             c.OnPDFAnnotationDeleteReplyRequested(replies->at(1), c.GetCurrentAnnotation(), 1);
         })},
        {"delete multiple", [](AnnotationEditTest& t) {
             t.Select({"hl", "sq"});
             t.Controller().DeleteSelectedAnnotations();
         }},
        {"delete a root with its thread", onNote([](AnnotationEditTest& t, AnnotationController&) {
             t.view->ProcessKeyPress(Qt::Key_Delete);
         })},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(kThread);
        const int roots = Controller().GetPageItems(1).size();
        c.run(*this);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Stack().GetCount(), 1) << messages.join(QLatin1Char('\n')).toStdString();
        const std::string done = Bytes();
        EXPECT_NE(done, original);
        const int rootsDone = Controller().GetPageItems(1).size();
        Stack().Undo();
        EXPECT_EQ(Bytes(), original);
        EXPECT_EQ(Controller().GetPageItems(1).size(), roots);
        Stack().Redo();
        EXPECT_EQ(Bytes(), done);
        EXPECT_EQ(Controller().GetPageItems(1).size(), rootsDone);
        panel.OnCurrentAnnotationChanged(nullptr);
        view.reset();
    }
}

TEST_F(AnnotationEditTest, AHundredMixedCommandsAndAsManyUndosGiveTheFileBack)
{
    Show(kThread);
    for (int i = 0; i < 100; ++i) {
        Select({"note"});
        switch (i % 5) {
        case 0: Controller().OnColorChangedInView(false, QColor(i, 255 - i, 7)); break;
        case 1: Controller().ProcessItemMoveRequest(1, Item(QStringLiteral("note")), OffsetXUS{i % 2 ? 1.0 : -1.0, 0.5}); break;
        case 2: Controller().OnPDFAnnotationCommentChangeRequested(Controller().GetCurrentAnnotation(), QString::number(i)); break;
        case 3: Controller().OnPDFAnnotationAddReplyRequested(Controller().GetCurrentAnnotation()); break;
        default: Controller().OnOpacityChangedInView(0.2 + (i % 7) / 10.0); break;
        }
    }
    ASSERT_EQ(Stack().GetCount(), 100);
    for (int i = 0; i < 100; ++i) Stack().Undo();
    EXPECT_EQ(Bytes(), original);
    EXPECT_FALSE(Stack().CanUndo());
}

TEST_F(AnnotationEditTest, ToolsSetTheirModesAndLayersAndEveryAddEndsTheTool)
{
    Show(kThread);
    struct ToolCase {
        void (AnnotationController::*slot)();
        int tool;
        int kind;
    };
    const ToolCase tools[] = {
        {&AnnotationController::OnStickyNoteToolActivated, 2, AddingStickyNote},
        {&AnnotationController::OnHighlightToolActivated, 5, AddingHighlight},
        {&AnnotationController::OnUnderlineToolActivated, 6, AddingUnderline},
        {&AnnotationController::OnSquigglyToolActivated, 7, AddingSquiggly},
        {&AnnotationController::OnStrikeOutToolActivated, 8, AddingStrikeOut},
        {&AnnotationController::OnCaretToolActivated, 9, AddingCaret},
    };
    for (const ToolCase& t : tools) {
        (Controller().*t.slot)();
        EXPECT_EQ(Mode(), (InteractionMode{3, 0, t.tool, 0}));
        EXPECT_EQ(Controller().GetAddingKind(), t.kind);
        EXPECT_TRUE(Controller().GetAddingLayer()->isVisible());
        EXPECT_FALSE(Controller().GetRemovingLayer()->isVisible());
        // Escape ends the tool.
        EXPECT_TRUE(view->ProcessKeyPress(Qt::Key_Escape));
        EXPECT_NE(Mode().kind, 3);
        EXPECT_FALSE(Controller().GetAddingLayer()->isVisible());
    }
    Controller().OnDeleteToolActivated();
    EXPECT_EQ(Mode(), (InteractionMode{3, 0, 11, 0}));
    EXPECT_TRUE(Controller().GetRemovingLayer()->isVisible());
    // A release on the page's background names the tool, every time.
    for (int i = 0; i < 2; ++i) {
        const int before = messages.size();
        Drag(At(60, 60), At(60, 60));
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.last(),
                  QStringLiteral("The \"Delete Annotation\" tool is currently active. Please click on the annotation "
                                 "you would like to delete.If you want to deactivate this tool, please click the "
                                 "\"Delete Annotation\" button on the \"Annotation Panel\" once again."));
        EXPECT_EQ(Stack().GetCount(), 0);
    }
    Controller().OnToolDeactivated();
    EXPECT_FALSE(Controller().GetRemovingLayer()->isVisible());
    // A cancelled file dialog leaves annotation mode without a tool.
    SetOpenFileFunction([](QWidget*, const QString&) { return QString(); });
    Controller().OnFileAttachmentToolSelected();
    EXPECT_EQ(Mode(), (InteractionMode{3, 0, 0, 0}));
    EXPECT_FALSE(Controller().GetAddingLayer()->isVisible());
    // A highlight clicked without a drag adds nothing and says so; an add
    // ends the tool.
    Controller().OnHighlightToolActivated();
    Drag(At(60, 310), At(60, 310));
    EXPECT_EQ(Stack().GetCount(), 0);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("To complete this operation")));
    Drag(At(38, 325), At(200, 295));
    EXPECT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(Mode(), (InteractionMode{3, 0, 1, 0}));
    Drag(At(38, 325), At(200, 295));
    EXPECT_EQ(Stack().GetCount(), 1);
}

// The stamp tool's cursor is the stamp at 70 % opacity (clear pixels stay
// clear), drawn again at a new zoom; another tool's cursor does not follow
// the zoom. The snapshot tool empties the selection and keeps its mode; a
// cancelled link dialog keeps the link choice made before.
TEST_F(AnnotationEditTest, TheStampCursorIsTranslucentAndFollowsTheZoomOnlyWithTheStampTool)
{
    Show(kThread);
    SetStampDialogFunction([](QWidget*, int& type) {
        type = 0;
        return true;
    });
    Controller().OnStampToolSelected();
    ASSERT_EQ(Mode(), (InteractionMode{3, 0, 4, 0}));
    const auto cursorImage = [&] {
        return Controller().GetAddingLayer()->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage first = cursorImage();
    ASSERT_FALSE(first.isNull());
    int translucent = 0, other = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const int a = qAlpha(first.pixel(x, y));
            translucent += a == 179;
            other += a != 179 && a != 0;
        }
    EXPECT_GT(translucent, 0);
    EXPECT_EQ(other, 0);
    // (At zoom 1 the picture already has the cursor's largest width.)
    view->OnZoomToScale(0.5);
    ASSERT_TRUE(Settle());
    EXPECT_LT(cursorImage().width(), first.width()) << "drawn again at the new zoom";

    Controller().OnHighlightToolActivated();
    view->OnZoomToScale(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Controller().GetAddingLayer()->cursor().shape(), Qt::CrossCursor);
    view->RestoreDefaultInteractionMode();

    Select({"sq"});
    ASSERT_FALSE(Controller().GetSelectedItems().isEmpty());
    view->SetInteractionMode(InteractionMode{1, 1, 0, 0});
    EXPECT_TRUE(Controller().GetSelectedItems().isEmpty());
    EXPECT_EQ(Mode(), (InteractionMode{1, 1, 0, 0}));

    SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
        c.toUri = true;
        c.uri = QStringLiteral("https://example.com/a");
        return true;
    });
    Controller().OnLinkToolSelected();
    EXPECT_EQ(Mode(), (InteractionMode{3, 0, 3, 0}));
    SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
        c.uri = QStringLiteral("https://example.com/other");
        return false;
    });
    Controller().OnLinkToolSelected();
    EXPECT_EQ(Controller().GetLinkChoice().uri, QStringLiteral("https://example.com/a"));
    EXPECT_NE(Mode().kind, 3) << "a cancelled dialog leaves the default tool";
}

TEST_F(AnnotationEditTest, ARectangleToolShowsTheDraggedRectangleUntilTheReleaseAndAClickToolNone)
{
    Show(kThread);
    const QGraphicsRectItem* shown = view->GetPlacementRectItem();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible());
    auto scene = [this](QPoint at) { return view->GetGraphicsView()->mapToScene(at); };
    Controller().OnHighlightToolActivated();
    const QPoint from = At(38, 325), to = At(200, 295);
    Mouse(QEvent::MouseMove, from, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_TRUE(shown->isVisible());
    // Each move gives the rectangle from the press to the mouse, however it
    // was dragged.
    for (int k = 1; k <= 4; ++k) {
        const QPoint at = from + (to - from) * k / 4;
        Mouse(QEvent::MouseMove, at, Qt::LeftButton);
        const QRectF expected = QRectF(scene(from), scene(at)).normalized();
        EXPECT_NEAR(shown->rect().left(), expected.left(), 1.5) << k;
        EXPECT_NEAR(shown->rect().top(), expected.top(), 1.5) << k;
        EXPECT_NEAR(shown->rect().right(), expected.right(), 1.5) << k;
        EXPECT_NEAR(shown->rect().bottom(), expected.bottom(), 1.5) << k;
    }
    EXPECT_TRUE(shown->isVisible());
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(Stack().GetCount(), 1);
    // A note is placed by a click: no rectangle while the button is down.
    Controller().OnStickyNoteToolActivated();
    const QPoint at = At(300, 100);
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(QEvent::MouseMove, at + QPoint(20, 20), Qt::LeftButton);
    EXPECT_FALSE(shown->isVisible());
    Mouse(QEvent::MouseButtonRelease, at + QPoint(20, 20), Qt::NoButton);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(Stack().GetCount(), 2);
}

TEST_F(AnnotationEditTest, NotesClickedByAnEdgeStayOnThePageAndAFailedBuildEndsTheTool)
{
    Show({});
    Controller().OnStickyNoteToolActivated();
    Drag(At(397, 2), At(397, 2));
    ASSERT_EQ(Stack().GetCount(), 1);
    const RectXUS r = Controller().GetCurrentAnnotation()->GetBoundingRect();
    EXPECT_NEAR(r.x0, 400 - 20, 1e-6);
    EXPECT_NEAR(r.x1, 400, 1e-6);
    EXPECT_NEAR(r.y1, 400, 1e-6);
    // A link whose URI is refused: reported, nothing added, the tool ends.
    SetLinkDialogFunction([](QWidget*, quint32, LinkChoice& c) {
        c.toUri = true, c.uri = QStringLiteral("javascript:alert(1)");
        return true;
    });
    Controller().OnLinkToolSelected();
    Drag(At(50, 50), At(120, 80));
    EXPECT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(Mode(), (InteractionMode{3, 0, 1, 0}));
}

// Deleting an annotation of the page in view leaves the view where it is;
// undo and redo show the annotation's place, wherever the view was.
TEST_F(AnnotationEditTest, ADeletionOnThePageInViewLeavesTheViewWhereItIs)
{
    std::vector<AnnotatedPage> pages;
    for (int k = 1; k <= 4; ++k)
        pages.push_back({kEditPageEntries, {"/Subtype /Text /Rect [100 100 120 120] /NM (n" + std::to_string(k) + ")"}});
    AnnotationViewFixture::Show(pages, 2);
    // Where the note's centre is in the viewport: the page's top at the
    // view's top leaves it far below the middle.
    const auto noteAt = [&] { return At(110, 110, 3).y(); };
    const double middle = view->GetGraphicsView()->viewport()->height() / 2.0;
    view->GoToPage(3);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(view->GetCurrentPageNo(), 3u);
    const double before = noteAt();
    ASSERT_GT(std::abs(before - middle), 20);

    Controller().OnPDFAnnotationDeleteRootRequested(Item(QStringLiteral("n3")));
    ASSERT_EQ(Item(QStringLiteral("n3")), nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_NEAR(noteAt(), before, 0.5);

    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        view->GoToPage(3);
        ASSERT_TRUE(Settle());
        if (undo)
            Stack().Undo();
        else
            Stack().Redo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Item(QStringLiteral("n3")) != nullptr, undo);
        EXPECT_NEAR(noteAt(), middle, 2);
    }
}

TEST_F(AnnotationEditTest, TheEraseToolDeletesOnClickAndDeleteTakesTheWholeSelectionAsOneCommand)
{
    Show(kThread);
    Controller().OnDeleteToolActivated();
    AnnotationViewItem* square = Item(QStringLiteral("sq"));
    Controller().ProcessItemMoveRequest(1, square, OffsetXUS{5, 5});
    EXPECT_EQ(Stack().GetCount(), 0);
    Drag(At(230, 60), At(230, 60));
    ASSERT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(Item(QStringLiteral("sq")), nullptr);
    Stack().Undo();
    ASSERT_NE(Item(QStringLiteral("sq")), nullptr);
    Controller().OnToolDeactivated();

    Select({"note", "hl", "sq"});
    EXPECT_TRUE(view->ProcessKeyPress(Qt::Key_Delete));
    EXPECT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(Controller().GetPageItems(1).size(), 0);
    Stack().Undo();
    EXPECT_EQ(Bytes(), original);
    EXPECT_EQ(Controller().GetPageItems(1).size(), 3);
}

TEST_F(AnnotationEditTest, AnErasedItemComesBackAtItsPlaceAndItsPanelRowWhichCountsNoLinks)
{
    // The third item after a link and a highlight: item index 2, and row 1
    // of the panel's roots, which list no links.
    Show({"/Subtype /Link /Rect [10 10 30 30] /NM (ln)",
          "/Subtype /Highlight /Rect [40 100 140 120] /QuadPoints [40 120 140 120 40 100 140 100] /NM (hl)",
          "/Subtype /Text /Rect [300 300 320 320] /NM (nt) /Contents (note)"});
    ASSERT_EQ(Controller().GetViewItems().size(), 3);
    AnnotationViewItem* note = Item(QStringLiteral("nt"));
    ASSERT_EQ(Controller().GetViewItems().indexOf(note), 2);
    QSignalSpy added(&Controller(), &AnnotationController::PDFRootAnnotationAdded);
    Controller().OnDeleteToolActivated();
    Controller().OnPDFAnnotationDeleteRootRequested(note);
    ASSERT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(Item(QStringLiteral("nt")), nullptr);
    Stack().Undo();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][1].toInt(), 1);
    ASSERT_NE(Item(QStringLiteral("nt")), nullptr);
    EXPECT_EQ(Controller().GetViewItems().indexOf(Item(QStringLiteral("nt"))), 2);
    Controller().OnToolDeactivated();
}

TEST_F(AnnotationEditTest, TheResizeFactorNeverDividesByZero)
{
    using C = ChangeAnnotationBoundingRectSizeCommand;
    EXPECT_DOUBLE_EQ(C::ScaleFactor(RectXUS(0, 0, 100, 50), RectXUS(0, 0, 50, 10)), 0.5);
    EXPECT_DOUBLE_EQ(C::ScaleFactor(RectXUS(10, 0, 10, 40), RectXUS(0, 0, 5, 80)), 2.0);
    EXPECT_DOUBLE_EQ(C::ScaleFactor(RectXUS(10, 10, 10, 10), RectXUS(20, 30, 20, 30)), 1.0);
    const PointXUS p = C::ScalePoint(PointXUS(10, 10), RectXUS(10, 10, 10, 10), RectXUS(20, 30, 20, 30));
    EXPECT_DOUBLE_EQ(p.x, 20);
    EXPECT_DOUBLE_EQ(p.y, 30);
}

// A line width or a dash pattern of a selection reaches its link; the
// square beside it is logged by its type code and left as it was.
TEST_F(AnnotationEditTest, BorderChangesReachTheLinkOfASelectionAndSkipASquare)
{
    const struct {
        const char* what;
        std::function<void(AnnotationController&)> change;
        std::function<bool(const Annotation&)> changed;
    } cases[] = {
        {"line width", [](AnnotationController& c) { c.OnLineWidthChangedInView(3); },
         [](const Annotation& a) { return a.GetBorderLineWidth() == 3; }},
        {"dash pattern",
         [](AnnotationController& c) {
             DashPattern dash;
             dash.dashArray = {4, 2};
             c.OnDashPatternChangedInView(dash);
         },
         [](const Annotation& a) { return a.GetBorderDashPattern().dashArray == QVector<qreal>{4, 2}; }},
    };
    const QString skipped = QStringLiteral("Not [yet] supported type: %1").arg(int(AnnotationType::Square));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show({"/Subtype /Link /Rect [40 40 140 60] /NM (ln) /Border [0 0 1]",
              "/Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1] /BS << /W 1 >>"});
        ASSERT_NE(Item(QStringLiteral("ln")), nullptr);
        ASSERT_NE(Item(QStringLiteral("sq")), nullptr);
        const int logged = LogLines(skipped);
        Select({"ln", "sq"});
        c.change(Controller());
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Stack().GetCount(), 1) << messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(c.changed(*Item(QStringLiteral("ln"))->GetAnnotation()));
        EXPECT_FALSE(c.changed(*Item(QStringLiteral("sq"))->GetAnnotation()));
        EXPECT_EQ(Item(QStringLiteral("sq"))->GetAnnotation()->GetBorderLineWidth(), 1);
        EXPECT_EQ(LogLines(skipped), logged + 1);
    }
}

// A resized line keeps its end points' distances from the rectangle's
// corner in the ratio of the two widths, whatever the new height.
TEST_F(AnnotationEditTest, AResizedLineScalesItsEndsByTheWidthAlone)
{
    Show({"/Subtype /Line /Rect [100 200 200 250] /L [100 200 200 250] /NM (li) /C [1 0 0]"});
    ASSERT_NE(Item(QStringLiteral("li")), nullptr);
    const AnnotationPtr line = Item(QStringLiteral("li"))->GetAnnotation();
    auto* typed = dynamic_cast<LineAnnotation*>(line.get());
    ASSERT_NE(typed, nullptr);
    for (const double height : {150.0, 4.0}) {
        SCOPED_TRACE(height);
        const RectXUS from = line->GetBoundingRect().Normalized();
        PointXUS a0, b0;
        typed->GetCoordinates(a0, b0);
        const double x0 = from.x0 + 7, y0 = from.y0 + 4;
        Controller().ProcessBoundingRectSizeChangeRequest(1, Item(QStringLiteral("li")),
                                                          RectXUS(x0, y0, x0 + from.Width() / 2, y0 + height));
        ASSERT_TRUE(Settle());
        PointXUS a, b;
        typed->GetCoordinates(a, b);
        for (const auto& [now, was] : {std::pair{a, a0}, std::pair{b, b0}}) {
            EXPECT_NEAR(now.x - x0, (was.x - from.x0) / 2, 1e-6);
            EXPECT_NEAR(now.y - y0, (was.y - from.y0) / 2, 1e-6);
        }
    }
    EXPECT_EQ(Stack().GetCount(), 2);
}

TEST_F(AnnotationEditTest, TheNoteWindowSavesTypedTextLiterallyCancelsCleanlyAndStaysOnThePage)
{
    Show(kThread);
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    EXPECT_EQ(Stack().GetCount(), 0);
    PopUpAnnotationViewItem* window = Controller().GetPopUpWindows().first();
    // The window can travel in queued signals by its short type name.
    EXPECT_NE(QMetaType::type("PopUpAnnotationViewItem*"), int(QMetaType::UnknownType));
    ASSERT_NE(window->GetEditor(), nullptr);
    EXPECT_EQ(window->GetEditor()->GetText(), QStringLiteral("root"));
    // The reply widgets: the two text replies (the state reply is a note too).
    window->GetEditor()->GetTextField()->setPlainText(QStringLiteral("<b>bold</b>"));
    window->GetEditor()->GetAcceptButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(Stack().GetCount(), 1);
    const AnnotationPtr note = Item(QStringLiteral("note"))->GetAnnotation();
    EXPECT_EQ(note->GetAnnotationContent(), QStringLiteral("<b>bold</b>"));
    // Accepting unchanged text and cancelling write nothing.
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    window = Controller().GetPopUpWindows().first();
    window->Show();
    window->GetEditor()->GetAcceptButton()->click();
    EXPECT_EQ(Stack().GetCount(), 1);
    window->GetEditor()->GetTextField()->setPlainText(QStringLiteral("dropped"));
    window->GetEditor()->GetCancelButton()->click();
    EXPECT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(note->GetAnnotationContent(), QStringLiteral("<b>bold</b>"));

    // Dragged far past every edge, the window stops on them.
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    window = Controller().GetPopUpWindows().first();
    QGraphicsScene* scene = view->GetGraphicsView()->scene();
    const auto drag = [&](QPointF by) {
        const QPointF start = window->mapToScene(window->GetRect().center());
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setPos(window->mapFromScene(at));
            e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
            e.setButtons(buttons);
            scene->sendEvent(window, &e);
        };
        send(QEvent::GraphicsSceneMousePress, start, Qt::LeftButton);
        for (int k = 1; k <= 4; ++k) send(QEvent::GraphicsSceneMouseMove, start + by * k / 4.0, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseRelease, start + by, Qt::NoButton);
    };
    for (const QPointF by : {QPointF(5000, 5000), QPointF(-5000, -5000)}) {
        drag(by);
        const RectXUS r = window->GetAnnotation()->GetBoundingRect();
        EXPECT_GE(r.x0, -1e-6);
        EXPECT_GE(r.y0, -1e-6);
        EXPECT_LE(r.x1, 400 + 1e-6);
        EXPECT_LE(r.y1, 400 + 1e-6);
        EXPECT_TRUE(r.x0 < 1e-6 || r.x1 > 400 - 1e-6);
    }
    EXPECT_EQ(Stack().GetCount(), 3);
}

// Contents written with CR or CR LF line ends (as many programs write
// them), or with the Unicode line separator, show as plain breaks in the
// note window: accepting the window left alone changes nothing, while an
// edit is saved as typed.
TEST_F(AnnotationEditTest, AcceptingANoteWindowLeftAloneSavesNothingWhateverItsLineEnds)
{
    Show({"/Subtype /Text /Rect [300 300 320 320] /NM (note) /Contents (one\\rtwo\\r\\nthree) /T (Ann) /Popup @1",
          "/Subtype /Popup /Rect [320 200 400 300] /Parent @0",
          "/Subtype /Square /Rect [200 40 260 90] /NM (r1) /IRT @0 /Contents <FEFF04140430 2028 04340430> /T (Bob)"});
    const AnnotationPtr note = Item(QStringLiteral("note"))->GetAnnotation();
    const QString noteText = QStringLiteral("one\rtwo\r\nthree");
    ASSERT_EQ(note->GetAnnotationContent(), noteText);
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    PopUpAnnotationViewItem* window = Controller().GetPopUpWindows().first();
    ASSERT_NE(window->GetEditor(), nullptr);
    EXPECT_EQ(window->GetEditor()->GetText(), QStringLiteral("one\ntwo\nthree"));
    const QVector<AnnotationReplayWidget*> replies = window->GetEditor()->GetReplayWidgets();
    ASSERT_EQ(replies.size(), 1);
    const AnnotationPtr reply = replies[0]->GetAnnotation();
    const QString replyText = QString::fromUtf8("\u0414\u0430\u2028\u0434\u0430");
    ASSERT_EQ(reply->GetAnnotationContent(), replyText);
    window->GetEditor()->GetAcceptButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stack().GetCount(), 0);
    EXPECT_EQ(note->GetAnnotationContent(), noteText);
    EXPECT_EQ(reply->GetAnnotationContent(), replyText);

    // An edit of the reply alone writes that reply, as typed.
    window->Show();
    window->GetEditor()->GetReplayWidgets()[0]->SetContentText(QString::fromUtf8("\u0414\u0430\n\u043d\u0435\u0442"));
    window->GetEditor()->GetAcceptButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stack().GetCount(), 1);
    EXPECT_EQ(reply->GetAnnotationContent(), QString::fromUtf8("\u0414\u0430\n\u043d\u0435\u0442"));
    EXPECT_EQ(note->GetAnnotationContent(), noteText);
}

// On a turned page a note and its window never turn with the page: a new
// window opens in the box beside the note that it was placed in, whole on
// the page.
TEST_F(AnnotationEditTest, ANewNoteWindowOnATurnedPageOpensWhereItWasPlaced)
{
    AnnotationViewFixture::Show(
        {{"/MediaBox [0 0 400 600] /Rotate 90", {"/Subtype /Text /Rect [100 300 120 320] /NM (note) /Contents (x)"}}});
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    PopUpAnnotationViewItem* window = Controller().GetPopUpWindows().first();
    const AnnotationPtr note = Item(QStringLiteral("note"))->GetAnnotation();
    const QRectF placed = BasicPageItem::PointsToPixelsRect(Controller().NewPopUpRect(note));
    const QRectF shown(window->pos(), window->GetRect().size());
    EXPECT_NEAR(shown.left(), placed.left(), 1);
    EXPECT_NEAR(shown.top(), placed.top(), 1);
    EXPECT_NEAR(shown.width(), placed.width(), 1);
    EXPECT_NEAR(shown.height(), placed.height(), 1);
    const QRectF page = view->GetPageItem(1)->boundingRect().adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(page.contains(shown)) << shown.left() << " " << shown.top() << " " << shown.width();
}

// A note whose replies are squares (the note window lists replies that are
// no notes), the first with a reply of its own.
const std::vector<std::string> kSquareReplies = {
    "/Subtype /Text /Rect [300 300 320 320] /NM (note) /Contents (root) /T (Ann) /Popup @1",
    "/Subtype /Popup /Rect [320 200 400 300] /Parent @0",
    "/Subtype /Square /Rect [40 40 60 60] /NM (s1) /IRT @0 /Contents (first) /T (Bob)",
    "/Subtype /Square /Rect [80 40 100 60] /NM (s11) /IRT @2 /Contents (nested) /T (Di)",
};

// A reply asked for on a markup item opens the note window in which it is
// written; asked again, the open window stays the only one.
TEST_F(AnnotationEditTest, AReplyAskedOnAMarkupItemOpensItsNoteWindow)
{
    Show(kThread);
    auto* note = qobject_cast<MarkupAnnotationViewItem*>(Item(QStringLiteral("note")));
    ASSERT_NE(note, nullptr);
    const char* request = SIGNAL(AddReplayRequested(Corvane::Qira::MarkupAnnotationViewItem*));
    const char* slot = SLOT(ProcessAddReplayRequest(Corvane::Qira::MarkupAnnotationViewItem*));
    ASSERT_TRUE(QObject::connect(note, request, &Controller(), slot));
    note->Replay();
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    EXPECT_EQ(Stack().GetCount(), 0) << "the note has its pop-up already";
    note->Replay();
    EXPECT_EQ(Controller().GetPopUpWindows().size(), 1);
}

// A double click on a markup item opens its note window, and only one; the
// click before it selects the item, so a square's outline then lies over it
// and takes the double click. The pop-up a markup did not have is one
// change, a text typed in the window and accepted another, each undone on
// its own.
TEST_F(AnnotationEditTest, ADoubleClickOnAMarkupItemOpensItsNoteWindow)
{
    struct DoubleClickCase {
        const char* name;
        double x, y;  // on the item, in its page's PDF space
        int commands;  // after the double click
    };
    const DoubleClickCase cases[] = {
        {"note", 310, 310, 0},  // it has its pop-up
        {"sq", 230, 89, 1},
        {"hl", 90, 110, 1},
    };
    const auto doubleClick = [this](QPoint at) {
        Mouse(QEvent::MouseMove, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(kThread);
        Click(At(c.x, c.y));
        ASSERT_TRUE(Controller().GetPopUpWindows().isEmpty()) << "a click opens nothing";
        EXPECT_TRUE(Item(QLatin1String(c.name))->IsSelected());
        doubleClick(At(c.x, c.y));
        ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
        EXPECT_EQ(Controller().GetPopUpWindows().first()->GetParentAnnotation()->GetName(), QLatin1String(c.name));
        EXPECT_EQ(Stack().GetCount(), c.commands);
        doubleClick(At(c.x, c.y));
        EXPECT_EQ(Controller().GetPopUpWindows().size(), 1);
        EXPECT_EQ(Stack().GetCount(), c.commands);
    }

    // The square's new window: a text typed and accepted is saved.
    Show(kThread);
    Click(At(230, 89));
    doubleClick(At(230, 89));
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    PopUpAnnotationViewItem* window = Controller().GetPopUpWindows().first();
    ASSERT_NE(window->GetEditor(), nullptr);
    window->GetEditor()->GetTextField()->setPlainText(QStringLiteral("typed in the note"));
    window->GetEditor()->GetAcceptButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(Stack().GetCount(), 2);
    const AnnotationPtr square = Item(QStringLiteral("sq"))->GetAnnotation();
    EXPECT_EQ(square->GetAnnotationContent(), QStringLiteral("typed in the note"));
    EXPECT_TRUE(square->GetPopUpAnnotation());
    Stack().Undo();
    EXPECT_EQ(Item(QStringLiteral("sq"))->GetAnnotation()->GetAnnotationContent(), QString());
    EXPECT_TRUE(Item(QStringLiteral("sq"))->GetAnnotation()->GetPopUpAnnotation());
    Stack().Undo();
    EXPECT_FALSE(Item(QStringLiteral("sq"))->GetAnnotation()->GetPopUpAnnotation());
    EXPECT_EQ(Bytes(), original);
    Stack().Redo();
    Stack().Redo();
    EXPECT_EQ(Item(QStringLiteral("sq"))->GetAnnotation()->GetAnnotationContent(), QStringLiteral("typed in the note"));
}

// One double click on a markup item nobody selected selects it and opens its
// note window at once, as on a selected item: the outline that shows over it
// once its first click has selected it takes the second press as a double
// click.
TEST_F(AnnotationEditTest, ADoubleClickOnAnUnselectedMarkupItemSelectsItAndOpensItsNote)
{
    struct UnselectedCase {
        const char* name;
        double x, y;  // on the item, in its page's PDF space
    };
    const UnselectedCase cases[] = {{"note", 310, 310}, {"sq", 230, 89}, {"hl", 90, 110}};
    for (const UnselectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Show(kThread);
        const QPoint at = At(c.x, c.y);
        ASSERT_FALSE(Item(QLatin1String(c.name))->IsSelected());
        Mouse(QEvent::MouseMove, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        EXPECT_TRUE(Item(QLatin1String(c.name))->IsSelected());
        ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
        EXPECT_EQ(Controller().GetPopUpWindows().first()->GetParentAnnotation()->GetName(), QLatin1String(c.name));
    }
}

// The note window's edges: the cursor each shows (sideways on a page turned
// a quarter), the smallest size a drag leaves, a corner taking both ways,
// and a release next to the press changing nothing; cancelling asks to close
// while the window still shows, and accepting a change of a nested reply
// writes that reply alone.
TEST_F(AnnotationEditTest, TheNoteWindowsEdgesAndButtons)
{
    Show(kSquareReplies);
    Controller().ShowPopUp(Item(QStringLiteral("note")));
    ASSERT_EQ(Controller().GetPopUpWindows().size(), 1);
    PopUpAnnotationViewItem* window = Controller().GetPopUpWindows().first();
    ASSERT_NE(window->GetEditor(), nullptr);
    QGraphicsScene* scene = view->GetGraphicsView()->scene();
    const QRectF r = window->GetRect();
    const double midX = r.center().x(), midY = r.center().y();

    // The window takes the page's turn when it is painted.
    const auto turn = [&](int degrees) {
        window->GetPageItem()->setRotation(degrees);
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        window->paint(&painter, nullptr, nullptr);
    };
    const auto hover = [&](QPointF at) {
        QGraphicsSceneHoverEvent e(QEvent::GraphicsSceneHoverMove);
        e.setPos(at);
        e.setScenePos(window->mapToScene(at));
        scene->sendEvent(window, &e);
        return window->cursor().shape();
    };
    struct CursorCase {
        const char* where;
        QPointF at;
        Qt::CursorShape upright, sideways;
    };
    const std::vector<CursorCase> cursors = {
        {"top left", {r.left() + 1, r.top() + 1}, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
        {"bottom right", {r.right() - 1, r.bottom() - 1}, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
        {"top right", {r.right() - 1, r.top() + 1}, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor},
        {"bottom left", {r.left() + 1, r.bottom() - 1}, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor},
        {"top", {midX, r.top() + 1}, Qt::SizeVerCursor, Qt::SizeHorCursor},
        {"bottom", {midX, r.bottom() - 1}, Qt::SizeVerCursor, Qt::SizeHorCursor},
        {"left", {r.left() + 1, midY}, Qt::SizeHorCursor, Qt::SizeVerCursor},
        {"right", {r.right() - 1, midY}, Qt::SizeHorCursor, Qt::SizeVerCursor},
        {"inside", {midX, midY}, Qt::ArrowCursor, Qt::ArrowCursor},
    };
    for (const int degrees : {0, 44, 45, 90, 134, 135, 180, 225, 270, 314, 315}) {
        turn(degrees);
        const bool sideways = (degrees >= 45 && degrees <= 134) || (degrees >= 225 && degrees <= 314);
        for (const CursorCase& c : cursors)
            EXPECT_EQ(hover(c.at), sideways ? c.sideways : c.upright) << c.where << " at " << degrees;
    }
    turn(0);

    const auto drag = [&](QPointF from, QPointF by) {
        const QPointF start = window->mapToScene(from);
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setPos(window->mapFromScene(at));
            e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
            e.setButtons(buttons);
            scene->sendEvent(window, &e);
        };
        send(QEvent::GraphicsSceneMousePress, start, Qt::LeftButton);
        for (int k = 1; k <= 4; ++k) send(QEvent::GraphicsSceneMouseMove, start + by * k / 4.0, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseRelease, start + by, Qt::NoButton);
    };
    const RectXUS before = window->GetAnnotation()->GetBoundingRect();
    const double fivePixels =
        std::fabs(BasicPageItem::PixelsToPoints(QPointF(5, 0)).x() - BasicPageItem::PixelsToPoints(QPointF(0, 0)).x());
    const int start = Stack().GetIndex();
    // The left edge dragged far right stops 5 units short of the right one.
    drag(QPointF(r.left() + 1, midY), QPointF(1000, 0));
    ASSERT_EQ(Stack().GetIndex(), start + 1);
    RectXUS after = window->GetAnnotation()->GetBoundingRect();
    EXPECT_NEAR(after.x1, before.x1, 0.01);
    EXPECT_NEAR(after.x1 - after.x0, fivePixels, 0.01);
    EXPECT_NEAR(after.y0, before.y0, 0.01);
    EXPECT_NEAR(after.y1, before.y1, 0.01);
    Stack().Undo();
    // A corner drag grows the window both ways in the same moves.
    const QRectF w = window->GetRect();
    drag(QPointF(w.left() + 1, w.top() + 1), QPointF(-20, -20));
    ASSERT_EQ(Stack().GetIndex(), start + 1);
    after = window->GetAnnotation()->GetBoundingRect();
    EXPECT_GT(after.x1 - after.x0, before.x1 - before.x0 + 10);
    EXPECT_GT(after.y1 - after.y0, before.y1 - before.y0 + 10);
    Stack().Undo();
    ASSERT_EQ(Stack().GetIndex(), start);
    // Releasing within one unit of the press moves and resizes nothing.
    for (const QPointF at : {window->GetRect().center(), QPointF(window->GetRect().left() + 1, midY)})
        drag(at, QPointF(0.5, 0.5));
    EXPECT_EQ(Stack().GetIndex(), start);

    // Cancel: the window asks to be closed while it still shows, and then
    // hides (the controller, which closes it, is left out here).
    QObject::disconnect(window, &PopUpAnnotationViewItem::ClosePopUp, &Controller(), nullptr);
    int closes = 0;
    bool shownAtClose = false;
    QObject::connect(window, &PopUpAnnotationViewItem::ClosePopUp, [&](AnnotationViewItem* invoker) {
        ++closes;
        shownAtClose = invoker->isVisible();
    });
    window->Show();
    window->GetEditor()->GetCancelButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(shownAtClose);
    EXPECT_FALSE(window->isVisible());

    // A nested reply changed alone: one command that writes that reply.
    window->Show();
    const QVector<AnnotationReplayWidget*> replies = window->GetEditor()->GetReplayWidgets();
    ASSERT_EQ(replies.size(), 1);
    ASSERT_EQ(replies[0]->GetReplyWidgets().size(), 1);
    AnnotationReplayWidget* nested = replies[0]->GetReplyWidgets()[0];
    const AnnotationPtr nestedReply = nested->GetAnnotation();
    const AnnotationPtr firstReply = replies[0]->GetAnnotation();
    ASSERT_TRUE(nestedReply && firstReply);
    EXPECT_EQ(nestedReply->GetAnnotationContent(), QStringLiteral("nested"));
    nested->SetContentText(QStringLiteral("changed"));
    window->GetEditor()->GetAcceptButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stack().GetIndex(), start + 1);
    EXPECT_EQ(nestedReply->GetAnnotationContent(), QStringLiteral("changed"));
    EXPECT_EQ(firstReply->GetAnnotationContent(), QStringLiteral("first"));
    EXPECT_EQ(Item(QStringLiteral("note"))->GetAnnotation()->GetAnnotationContent(), QStringLiteral("root"));
}

// Opening every note window gives each markup without a pop-up one, in one
// command, and opens a window per markup; asked again it opens nothing new.
// A new window is 250 by 250 units, 20 units off the corner of its note
// that faces the page's centre: below left of a note in the top right
// quarter, above right of one in the bottom left quarter. Closing an item
// that is no open window does nothing.
TEST_F(AnnotationEditTest, OpeningEveryNoteWindowMakesMissingPopUpsOnceAndPlacesThemTowardsTheCentre)
{
    Show({"/Subtype /Text /Rect [340 340 360 360] /NM (tr) /Contents <FEFF041F04400438>",
          "/Subtype /Text /Rect [40 40 60 60] /NM (bl) /Contents (b)",
          "/Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1]"});
    const int start = Stack().GetIndex();
    Controller().ProcessOpenAllPopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stack().GetIndex(), start + 1) << "one command for every new pop-up";
    EXPECT_EQ(Controller().GetPopUpWindows().size(), 3);
    Controller().ProcessOpenAllPopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stack().GetIndex(), start + 1);
    EXPECT_EQ(Controller().GetPopUpWindows().size(), 3);

    struct Place {
        const char* name;
        bool left, below;  // of the note, in page-item coordinates (y down)
    };
    for (const Place& c : {Place{"tr", true, true}, Place{"bl", false, false}}) {
        SCOPED_TRACE(c.name);
        const AnnotationPtr note = Item(QString::fromLatin1(c.name))->GetAnnotation();
        ASSERT_TRUE(note->GetPopUpAnnotation());
        const QRectF r = BasicPageItem::PointsToPixelsRect(note->GetBoundingRect());
        const QRectF w = BasicPageItem::PointsToPixelsRect(note->GetPopUpAnnotation()->GetBoundingRect());
        // In page-item units, the page's own unscaled coordinates.
        EXPECT_NEAR(w.width(), 250, 0.01);
        EXPECT_NEAR(w.height(), 250, 0.01);
        EXPECT_NEAR(c.left ? r.left() - w.right() : w.left() - r.right(), 20, 0.01);
        EXPECT_NEAR(c.below ? w.top() - r.bottom() : r.top() - w.bottom(), 20, 0.01);
    }
    EXPECT_EQ(Item(QStringLiteral("tr"))->GetAnnotation()->GetAnnotationContent(), QString::fromUtf8("\u041f\u0440\u0438"));

    Controller().ClosePopUp(Item(QStringLiteral("sq")));
    EXPECT_EQ(Controller().GetPopUpWindows().size(), 3);
    Controller().ProcessMinimizeAllPopup();
    EXPECT_TRUE(Controller().GetPopUpWindows().isEmpty());
}

}  // namespace
