// Stamps, watermarks, links, free texts, carets and file attachments on the
// pages of a main document view: where the tools put them, turning and
// resizing through the outline, watermark groups as one command, the links'
// hover texts and what Alt+click does (only after the user's yes, and never
// more than opening an allowed address or a copy of a file), and the drags
// at zoom 1 and 2 and with the view turned.
#include "Annotations/AnnotationTestUtil.h"

#include <QFileInfo>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/capability.h>

#include <csignal>
#include <cmath>

#include "Qira/Annotations/Icons/iconannotationviewitems.h"
#include "Qira/Annotations/Link/linkannotationviewitem.h"
#include "Qira/Annotations/Screen/screenannotationviewitem.h"
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"
#include "Qira/Annotations/StickyNote/stickynoteannotationviewitem.h"
#include "Qira/Annotations/annotationgroupitem.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Wrappers/PdfFont.h"
#include "varn/dal/Page.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

// Several tests choose their expectation with entries == kPage, which compares pointers and not
// text. A case must therefore pass this constant itself; an equal literal written in place would
// be taken for the turned page.
const char* const kPage = "/MediaBox [0 0 400 400]";
// 400 wide and 300 high in PDF space, shown 300 wide and 400 high because of the quarter turn. The
// unequal sides let a mix-up of the two spaces show in the numbers.
const char* const kTurnedPage = "/MediaBox [0 0 400 300] /Rotate 90";

class AnnotationPlacedTest : public Tavro::Test::AnnotationViewFixture {
protected:
    void TearDown() override
    {
        SetStampDialogFunction({});
        SetWatermarkDialogFunction({});
        SetSaveFileNameFunction({});
        AnnotationViewFixture::TearDown();
    }
    QString Name(const AnnotationPtr& a) const { return a ? a->GetName() : QString(); }
    // The viewport's Alt+click over a page point.
    void AltClick(double x, double y, Qt::KeyboardModifiers more = Qt::NoModifier, quint32 pageNo = 1)
    {
        FollowClick(x, y, Qt::AltModifier | more, pageNo);
    }
    // Puts the view under the selection tool before clicking, so a tool left on by an earlier step
    // does not take the click. The outcome of Settle is dropped: a caller has to check what the
    // click did by itself.
    void FollowClick(double x, double y, Qt::KeyboardModifiers keys, quint32 pageNo = 1)
    {
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        Click(At(x, y, pageNo), keys);
        Settle();
    }
    // The first installed font of a metric-compatible family.
    std::shared_ptr<const PdfFont> SomeFont()
    {
        // Gives null when the document reports no fonts, and the text watermark tests skip
        // themselves on that. QMap keeps its keys sorted, so the choice is the same on each run on
        // one machine.
        QMap<QString, PdfFont::Ptr> fonts;
        Doc().GetSystemFonts(fonts);
        // The family is the outer loop, so the order of this list decides and not the order of the
        // map: with both installed, LiberationSans is taken although DejaVuSans sorts before it.
        // The prefix test also lets in names that carry a style after the family.
        for (const char* family : {"LiberationSans", "Liberation Sans", "DejaVuSans", "DejaVu Sans"})
            for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it)
                if (it.key() == QLatin1String(family) || it.key().startsWith(QLatin1String(family))) return it.value();
        // With none of the families present the first font by name has to do. QMap::first() may
        // not be called on an empty map, hence the test before it.
        return fonts.isEmpty() ? nullptr : fonts.first();
    }
};

// ---------------------------------------------------------------- stamps

TEST_F(AnnotationPlacedTest, AStampIsCentredOnTheClickWithItsSidesExchangedOnATurnedPage)
{
    // Answers in place of the dialog: stamp code 0 is chosen, and true stands for the dialog being
    // accepted. Nothing waits for a user this way.
    SetStampDialogFunction([](QWidget*, int& type) {
        type = 0;
        return true;
    });
    for (const char* entries : {kPage, kTurnedPage}) {
        SCOPED_TRACE(entries);
        Show({{entries, {}}});
        QVector<AnnotationPtr> added;
        QObject::connect(&Controller(), &AnnotationController::PDFRootAnnotationAdded,
                         [&](AnnotationPtr a, int) { added.append(a); });
        Controller().OnStampToolSelected();
        // The tool has to be on before the click is sent, since the same click under the selection
        // tool would place nothing. A failure here tells a tool that did not start from a stamp
        // that went to the wrong place.
        ASSERT_EQ(view->GetInteractionMode().annotationTool, 4);
        Click(At(200, 150));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(added.size(), 1);
        Corvane::Varn::DAL::AnnotRect r;
        {
            // The native rectangle is read with the document locked. The inner block ends the lock
            // before the wrapper and the view item are asked for their geometry below.
            auto lock = Doc().Lock();
            r = added[0]->GetNative()->GetRect().Normalized();
        }
        // The native rectangle is in PDF space, the same space as the point given to At, so the
        // numbers hold on both pages. The slack of 0.75 point is there because the click lands on
        // a whole viewport pixel.
        EXPECT_NEAR((r.x0 + r.x1) / 2, 200, 0.75);
        EXPECT_NEAR((r.y0 + r.y1) / 2, 150, 0.75);
        // The stamp's PDF box is wider than high on both pages: it turns with
        // the page, so on screen the turned page shows it on end.
        EXPECT_GT(r.Width(), r.Height());
        // Unlike the native rectangle above, this one is laid out as the page is shown. On the
        // page with /Rotate 90 width and height therefore come out exchanged.
        const RectXUS shown = added[0]->GetBoundingRect();
        if (entries == kPage)
            EXPECT_GT(shown.Width(), shown.Height());
        else
            EXPECT_LT(shown.Width(), shown.Height());
        auto* item = qobject_cast<StampAnnotationViewItem*>(Controller().FindViewItem(added[0]));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->HasOutline());
        // A new stamp has no turn of its own, so what the outline shows is the page's turn alone:
        // 0 or 90.
        EXPECT_DOUBLE_EQ(item->TurnedOutline()->rotation(), entries == kPage ? 0.0 : 90.0);
    }
}

// Drives the handle with real mouse events through the viewport, from the hover to the release,
// and checks the stamp's own angle, the outline's angle and the bytes after undo and redo.
TEST_F(AnnotationPlacedTest, TurningAStampByItsHandleIsOneCommandThatUndoesToTheBytes)
{
    const std::string stamp = "/Subtype /Stamp /Rect [100 100 250 150] /Name /Draft /NM (st)";
    for (const char* entries : {kPage, kTurnedPage}) {
        SCOPED_TRACE(entries);
        Show({{entries, {stamp}}});
        auto* item = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")));
        ASSERT_NE(item, nullptr);
        // The page's share of the angle that the outline shows. It must not appear in the stamp's
        // own angle, so the two checks below differ by just this amount.
        const double page = entries == kPage ? 0 : 90;
        Controller().SelectItems({item});
        ASSERT_TRUE(item->TurnedOutline()->GetHandle()->isVisible());
        AnnotationRotationPredictionToolItem* handle = item->TurnedOutline()->GetHandle();
        // The handle's middle goes from the handle's own coordinates to the scene and from there
        // to a viewport pixel, so the press hits it whatever the outline's turn is.
        QPoint at = SceneToViewport(handle->mapToScene(handle->shape().boundingRect().center()));
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        // A move with no button held comes first, so the pointer is already over the handle when
        // the press arrives, as it would be with a real mouse.
        Mouse(QEvent::MouseMove, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Thirty moves in one direction turn the stamp by one degree each, which makes the 30
        // expected below. The += changes the point itself, so the release that follows is sent
        // from where the last move ended and adds no turn.
        for (int k = 0; k < 30; ++k) Mouse(QEvent::MouseMove, at += QPoint(1, 1), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        ASSERT_TRUE(Settle());
        // The thirty moves only turn the outline; the release makes a single command of them. A
        // count of 30 here would mean that each step was written to the document.
        ASSERT_EQ(Stack().GetCount(), 1);
        // The item is looked up by its name again instead of using the pointer from before the
        // drag, so the test does not depend on the same view item still standing after the
        // command.
        auto stampWrapper = std::dynamic_pointer_cast<StampAnnotation>(Item(QStringLiteral("st"))->GetAnnotation());
        ASSERT_TRUE(stampWrapper);
        EXPECT_NEAR(stampWrapper->GetRotate(), 30, 1e-6);
        auto* turned = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")));
        // Own turn and page turn add up: 30 + 0 = 30 on the upright page, 30 + 90 = 120 on the
        // turned one.
        EXPECT_NEAR(turned->TurnedOutline()->rotation(), 30 + page, 1e-6);
        // Kept to compare with the redo: doing the command again must give the very same bytes and
        // not merely the same angle.
        const std::string after = Bytes();
        Stack().Undo();
        EXPECT_EQ(Bytes(), original);
        Stack().Redo();
        EXPECT_EQ(Bytes(), after);
        // A release without a turn asks for nothing.
        Controller().SelectItems({Item(QStringLiteral("st"))});
        // Undo and redo have run since the handle was first taken, so the item, its outline and
        // its handle are all fetched anew before the point is worked out.
        handle = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")))->TurnedOutline()->GetHandle();
        at = SceneToViewport(handle->mapToScene(handle->shape().boundingRect().center()));
        // Press and release on the handle without a move between. The command of the first drag
        // has to stay the only one.
        Click(at);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Stack().GetCount(), 1);
    }
}

// The handle starts a turn only under the selection tool, leaves presses and
// releases to the placing tools, and ends a turn on release under any other.
TEST_F(AnnotationPlacedTest, TheRotationHandleAnswersPressAndReleaseByTheTool)
{
    Show({{kPage, {"/Subtype /Stamp /Rect [100 100 250 150] /Name /Draft /NM (st)"}}});
    auto* item = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")));
    ASSERT_NE(item, nullptr);
    Controller().SelectItems({item});
    AnnotationRotationPredictionToolItem* handle = item->TurnedOutline()->GetHandle();
    ASSERT_TRUE(handle->isVisible());
    // Counts of the handle's two signals. They are set back to zero for each tool, so every row of
    // the table is judged alone.
    int pressed = 0, committed = 0;
    QObject::connect(handle, &AnnotationRotationPredictionToolItem::Pressed, [&] { ++pressed; });
    QObject::connect(handle, &AnnotationRotationPredictionToolItem::RotationCommited, [&] { ++committed; });
    struct Case {
        const char* tool;
        InteractionMode mode;
        // starts: the press raises Pressed. ends: the release raises RotationCommited. accepted:
        // both events are still accepted after the handle has seen them; an ignored one can go on
        // to what lies below.
        bool starts, ends, accepted;
    };
    const Case cases[] = {
        {"selection", {1, 0, 0, 0}, true, true, true},
        {"stamp tool", {3, 0, 5, 0}, false, false, false},
        {"hand", {2, 0, 0, 0}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        view->SetInteractionMode(c.mode);
        pressed = committed = 0;
        const QPointF knob = handle->shape().boundingRect().center();
        // The events are built by hand and sent straight to the handle. A click through the
        // viewport would first go through the view's own treatment of the active tool, and the
        // handle's answer could not be seen apart from it.
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setButtons(Qt::LeftButton);
        press.setPos(knob);
        press.setScenePos(handle->mapToScene(knob));
        // Set beforehand, so that a false read afterwards can come only from the handling of the
        // event. The release below is prepared in the same way.
        press.setAccepted(true);
        handle->scene()->sendEvent(handle, &press);
        EXPECT_EQ(press.isAccepted(), c.accepted);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setButton(Qt::LeftButton);
        release.setPos(knob);
        release.setScenePos(handle->mapToScene(knob));
        release.setAccepted(true);
        handle->scene()->sendEvent(handle, &release);
        EXPECT_EQ(release.isAccepted(), c.accepted);
        // Under the hand the two counts differ: the press starts nothing (0) while the release
        // still commits (1), so a turn begun before a change of tool does not stay open.
        EXPECT_EQ(pressed, c.starts ? 1 : 0);
        EXPECT_EQ(committed, c.ends ? 1 : 0);
    }
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
}

// Takes angles and boxes at their extremes: a huge number, one that is not a number, and a
// rectangle with both corners at (300, 300), which leaves nothing for an outline to go around.
TEST_F(AnnotationPlacedTest, HostileStampsTurnAtOnceAndOneWithoutAreaStaysSelectableAndDeletable)
{
    Show({{kPage,
           {"/Subtype /Stamp /Rect [100 100 250 150] /Name /Draft /NM (st)",
            "/Subtype /Stamp /Rect [300 300 300 300] /NM (flat)"}}});
    auto stamp = std::dynamic_pointer_cast<StampAnnotation>(Item(QStringLiteral("st"))->GetAnnotation());
    ASSERT_TRUE(stamp);
    // Neighbouring doubles near 1e300 lie much further apart than 360, so taking off 360 again and
    // again would change nothing and never end. The angle has to be brought into range in one
    // operation.
    stamp->SetRotate(1e300);
    const double a = stamp->GetRotate();
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
    // A NaN fails every comparison and so has no place in [0, 360). It is refused with an error
    // instead of being stored.
    EXPECT_THROW(stamp->SetRotate(std::nan("")), Corvane::Bast::Errors);

    auto* flat = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("flat")));
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->HasOutline());
    Controller().SelectItems({flat});
    EXPECT_EQ(Controller().GetSelectedItems().size(), 1);
    // HasOutline() is false, yet TurnedOutline() still gives an object that can be asked; it just
    // stays hidden while the item is selected. Selection and deletion must therefore not depend on
    // the outline being shown.
    EXPECT_FALSE(flat->TurnedOutline()->isVisible());
    Controller().DeleteSelectedAnnotations();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Item(QStringLiteral("flat")), nullptr);
    // The other stamp is left, so the deletion took the flat one alone.
    EXPECT_EQ(Annots(Doc(), 1).size(), 1);
}

// A stamp's angle is kept in [0, 360); its outline shows it plus the page's
// turn, steps one degree a handle signal, and a commit reports the stamp's
// own angle; clicks follow the turned outline, not the item's rectangle.
TEST_F(AnnotationPlacedTest, AStampsAngleOutlineAndShapeFollowItsTurn)
{
    const std::string stamp = "/Subtype /Stamp /Rect [100 100 250 150] /Name /Draft /NM (st)";
    Show({{kTurnedPage, {stamp}}});
    auto* item = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")));
    ASSERT_NE(item, nullptr);
    auto wrapper = std::dynamic_pointer_cast<StampAnnotation>(item->GetAnnotation());
    ASSERT_TRUE(wrapper);
    // -30 + 360 = 330, 725 - 2 * 360 = 5, and 360 itself becomes 0 since the upper end is not part
    // of the range. The order of the pairs matters: the last one leaves the stamp at 10 degrees,
    // which the checks below start from.
    for (const auto& [given, kept] : {std::pair{-30.0, 330.0}, {725.0, 5.0}, {360.0, 0.0}, {10.0, 10.0}}) {
        wrapper->SetRotate(given);
        EXPECT_NEAR(wrapper->GetRotate(), kept, 1e-6) << given;
    }
    // SetRotate changes the annotation only. Handing the item its rectangle again makes it lay the
    // outline anew, here at 10 + 90 = 100 degrees.
    item->SetBorderRect(wrapper->GetBoundingRect());
    TurnedShapeAnnotationPrediction* outline = item->TurnedOutline();
    EXPECT_NEAR(outline->rotation(), 100, 1e-6);

    // Five steps each way through the handle's signal.
    AnnotationRotationPredictionToolItem* handle = outline->GetHandle();
    // The signal is raised without a mouse. The handle only says in which direction to step, and
    // the outline that listens does the turning: 100 + 5 = 105.
    for (int k = 0; k < 5; ++k) emit handle->ChangeRotation(AnnotationRotationPredictionToolItem::Increase);
    EXPECT_NEAR(outline->rotation(), 105, 1e-6);
    for (int k = 0; k < 5; ++k) emit handle->ChangeRotation(AnnotationRotationPredictionToolItem::Decrease);
    EXPECT_NEAR(outline->rotation(), 100, 1e-6);

    // A commit reports the stamp's angle, the page's turn taken off; one
    // at the recorded angle reports nothing.
    QVector<qreal> reported;
    QObject::connect(item, &StampAnnotationViewItem::ChangeRotationRequestEmit,
                     [&](quint32, qreal r, StampAnnotationViewItem* from) {
                         EXPECT_EQ(from, item);
                         reported.append(r);
                     });
    // TurnedOutline() gives the base type; the object behind it has to be the stamp's own kind of
    // outline, the one that reports through the stamp item.
    EXPECT_NE(qobject_cast<StampAnnotationPrediction*>(outline), nullptr);
    // 100 is what the outline shows for the recorded 10 degrees on this page, so a commit here has
    // no change to report.
    outline->setRotation(100);
    emit handle->RotationCommited();
    EXPECT_TRUE(reported.isEmpty());
    // 115 shown less the page's 90 makes the 25 expected below. What is reported is the stamp's
    // angle itself and not the 15 degrees it differs by.
    outline->setRotation(115);
    emit handle->RotationCommited();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_NEAR(reported[0], 25, 1e-6);

    // Turned by 45 degrees, the item's rectangle holds corners that the
    // stamp does not cover.
    wrapper->SetRotate(45);
    item->SetBorderRect(wrapper->GetBoundingRect());
    const QRectF box = item->boundingRect();
    // One unit inside the rectangle's corner. The point is certainly within boundingRect(), so a
    // false below comes from the shape and not from a point that lay outside anyway.
    const QPointF corner = box.topLeft() + QPointF(1, 1);
    EXPECT_FALSE(item->shape().contains(corner));
    EXPECT_FALSE(item->contains(corner));
    // The middle is covered at any angle. Without this check an empty shape would pass the two
    // before it.
    EXPECT_TRUE(item->contains(box.center()));
}

// The adding cursor shows the stamp's icon; a code outside the table is
// logged and looks for an icon of no name, which the library refuses.
TEST_F(AnnotationPlacedTest, TheStampCursorShowsItsIconAndAnUnknownCodeIsLogged)
{
    QImage image;
    StampAnnotation::GetCursorImage(0, image, 1.0);
    ASSERT_FALSE(image.isNull());
    // An image may have a size and still be wholly transparent, so the pixels with any alpha are
    // counted too.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) != 0;
    EXPECT_GT(inked, 0);
    // The log is compared by its growth and not by its total, since other tests of the same run
    // may have written to it. The text searched for is spelled as the program logs it.
    const int before = LogLines(QStringLiteral("Warning: unrecongnized icon name"));
    QImage other;
    EXPECT_THROW(StampAnnotation::GetCursorImage(31, other, 1.0), Corvane::Bast::Errors);
    EXPECT_EQ(LogLines(QStringLiteral("Warning: unrecongnized icon name")), before + 1);
    // The refusal comes before anything is put into the caller's image.
    EXPECT_TRUE(other.isNull());
}

// ---------------------------------------------------------------- the shape outline

TEST_F(AnnotationPlacedTest, AResizeAtZoom2FollowsTheDraggedFrameAndAClickOnACornerChangesNothing)
{
    // The interface scale changes while the zoom stays at 2. The expected corner below has no term
    // for the scale, so the same drag in pixels has to give the same resize in both rounds.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        SetUIScaleFactor(scale);
        Show({{kPage, {"/Subtype /Square /Rect [100 100 200 200] /NM (sq) /C [0 0 1]"}}}, 2);
        auto* item = qobject_cast<GeometricalShapeAnnotationViewItem*>(Item(QStringLiteral("sq")));
        ASSERT_NE(item, nullptr);
        Controller().SelectItems({item});
        QRectF tl, tr, bl, br;
        // Fills in the four corner handles in the outline's own coordinates. Only the lower right
        // one, as seen on screen, is used here.
        item->Outline()->HandleRects(tl, tr, bl, br);
        const QPoint corner = SceneToViewport(item->Outline()->mapToScene(br.center()));
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        // Press and release on the handle without a move. It must leave neither a command nor a
        // changed byte, or merely touching a corner would count as an edit.
        Click(corner);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Stack().GetCount(), 0);
        EXPECT_EQ(Bytes(), original);
        // Along the diagonal the frame's corner follows the pointer.
        Drag(corner, corner + QPoint(60, 60));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Stack().GetCount(), 1);
        // From viewport pixels to points: 60 pixels are divided by the zoom of 2 and then by the
        // pixels that one point takes at zoom 1.
        const double moved = 60 / 2.0 / BasicPageItem::PixelsPerPoint();
        const auto r = RectOf(QStringLiteral("sq"));
        // The corner opposite the dragged one, on the left and at the top, stays where it was.
        // Dragging down on screen lowers y0, because y grows upwards in PDF space; that is why one
        // of the moving edges gains and the other loses the same amount.
        EXPECT_NEAR(r.x0, 100, 0.5);
        EXPECT_NEAR(r.y1, 200, 0.5);
        EXPECT_NEAR(r.x1, 200 + moved, 0.5);
        EXPECT_NEAR(r.y0, 100 - moved, 0.5);
    }
}

// ---------------------------------------------------------------- watermarks

struct WatermarkRun {
    // One annotation for each page of the range, in page order; empty when the tool added nothing,
    // which is how the tests of refused choices read the result.
    QVector<AnnotationPtr> members;
    // The name that the members share, and the key under which the document registers the group.
    QString name;
};

// Adds watermarks through the controller's tool with the dialog answered by the test. A watermark
// over several pages is one annotation on each page, held together by a common name, and the tests
// check that the members are changed, deleted and restored together.
class WatermarkGroupTest : public AnnotationPlacedTest {
protected:
    // Page 1 stays free of watermarks, so the view can rest there while pages 2 to 4 are filled.
    // Page 3 is the turned one, which makes members[1] the member on a turned page throughout.
    std::vector<AnnotatedPage> Pages() const { return {{kPage, {}}, {kPage, {}}, {kTurnedPage, {}}, {kPage, {}}}; }
    // Adds through the tool's dialog and gives the members of the new group.
    WatermarkRun Add(WatermarkChoice choice)
    {
        SetWatermarkDialogFunction([choice](QWidget*, PdfDocument*, WatermarkChoice& c) {
            c = choice;
            return true;
        });
        WatermarkRun run;
        AnnotationPtr first;
        // The group is announced as one root annotation, so one pointer is enough to catch it. The
        // lambda refers to a local of this method, hence the disconnect right after the tool has
        // run.
        const auto c = QObject::connect(&Controller(), &AnnotationController::PDFRootAnnotationAdded,
                                        [&](AnnotationPtr a, int) { first = a; });
        Controller().OnWatermarkToolSelected();
        QObject::disconnect(c);
        Settle();
        // No announcement means that the choice was refused or failed. The run goes back with no
        // members and no name.
        if (!first) return run;
        run.name = first->GetName();
        // The other members are found from the announced one.
        run.members = AnnotationGroupOf(first);
        return run;
    }
    // Two lines of text at 30 degrees on pages 2 to 4. The font is null where none is installed,
    // so a test that expects the watermark to appear checks SomeFont() first.
    WatermarkChoice Text()
    {
        WatermarkChoice c;
        c.text = QStringLiteral("DRAFT\nCOPY");
        c.font = SomeFont();
        c.fontSize = 40;
        c.firstPage = 2;
        c.lastPage = 4;
        c.angle = 30;
        return c;
    }
    QString PngFile()
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Put is used here for the path it gives; the empty file it makes is then overwritten with
        // the picture.
        const QString path = Put("mark.png", "");
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

// Runs the text and the picture through the same checks: three members on successive pages, one
// name, an item for each member, a single entry in the panel and a single command.
TEST_F(WatermarkGroupTest, ATextAndAnImageWatermarkOnThreePagesAreOneNamedGroupEach)
{
    Show(Pages());
    // The form of a random UUID in lower case without braces: the third block begins with the
    // version digit 4, and the fourth with 8, 9, a or b.
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    WatermarkChoice image;
    image.image = true;
    image.imagePath = PngFile();
    image.firstPage = 2;
    image.lastPage = 4;
    image.opacity = 0.5;
    for (const WatermarkChoice& choice : {Text(), image}) {
        if (!choice.image && !choice.font) GTEST_SKIP() << "no installed font";
        // The panel's record keeps growing through the test, so the entries for roots are counted
        // before and after. Three members must add one entry.
        const int before = panel.GetRecord().filter(QStringLiteral("OnRootAnnotationAdded")).size();
        const WatermarkRun run = Add(choice);
        ASSERT_EQ(run.members.size(), 3);
        EXPECT_TRUE(uuid.match(run.name).hasMatch()) << run.name.toStdString();
        for (int k = 0; k < 3; ++k) {
            // Members are in page order from the first page of the range: k = 0, 1, 2 lie on pages
            // 2, 3, 4.
            EXPECT_EQ(run.members[k]->GetPageNo(), k + 2);
            EXPECT_EQ(run.members[k]->GetName(), run.name);
            EXPECT_NE(Controller().FindViewItem(run.members[k]), nullptr);
        }
        EXPECT_EQ(panel.GetRecord().filter(QStringLiteral("OnRootAnnotationAdded")).size(), before + 1);
    }
    // Each watermark is one command, however many pages it covers. Two undos therefore lead back
    // to the file as it was read.
    EXPECT_EQ(Stack().GetCount(), 2);
    Stack().Undo();
    Stack().Undo();
    EXPECT_EQ(Bytes(), original);
}

// A watermark item names itself in the debug output when its rotation is
// committed, when the zoom refits its outline, when its outline goes and
// when it goes.
TEST_F(WatermarkGroupTest, AWatermarkItemTracesItsRotationZoomAndEnd)
{
    Show({{kPage, {}}, {kPage, {}}});
    WatermarkChoice image;
    image.image = true;
    image.imagePath = PngFile();
    image.firstPage = 2;
    image.lastPage = 2;
    const WatermarkRun run = Add(image);
    ASSERT_EQ(run.members.size(), 1);
    auto* item = qobject_cast<WatermarkAnnotationViewItem*>(Controller().FindViewItem(run.members[0]));
    ASSERT_NE(item, nullptr);
    // A message handler is a plain function pointer, so its lambda can capture nothing. The list
    // is static for that reason, and is cleared because it would outlive one run of the test.
    static QStringList traces;
    traces.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtDebugMsg) traces << text;
        });
    item->SetSelected(true);
    AnnotationRotationPredictionToolItem* handle = item->TurnedOutline()->GetHandle();
    // One step from an unturned watermark, so the angle traced at the commit is 1. The last check
    // of this test reads that number at the end of the line.
    emit handle->ChangeRotation(AnnotationRotationPredictionToolItem::Increase);
    emit handle->RotationCommited();
    // Called by name through the meta-object, as a change of zoom would reach it, without really
    // changing the zoom.
    QMetaObject::invokeMethod(item, "PageScaled");
    // Ending the selection takes the outline away, which has a trace of its own.
    item->SetSelected(false);
    Controller().DeleteViewItem(run.members[0]);
    // An item that is deleted later goes only when its posted event is delivered. Delivering those
    // events here lets the destructor write its trace while the handler above is still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Put back before the checks, so that nothing they print is collected as a trace.
    qInstallMessageHandler(old);
    const QStringList expected = {QStringLiteral("ROTATION IS TO BE EMITED is: "), QStringLiteral("ROTATION IS TO BE EMITED"),
                                  QStringLiteral("ADJUST PREDICTION ON SCALE: "),
                                  QStringLiteral("WatermarkAnnotationViewItem::DeletePrediction"),
                                  QStringLiteral("WatermarkAnnotationViewItem::~WatermarkAnnotationViewItem()")};
    // Each text only has to begin one of the collected lines: some lines carry a value after it,
    // and the order in which they came is not checked.
    for (const QString& text : expected) {
        const bool found = std::any_of(traces.begin(), traces.end(), [&](const QString& t) { return t.startsWith(text); });
        EXPECT_TRUE(found) << text.toStdString();
    }
    // The rotation's trace carries the outline's angle.
    EXPECT_TRUE(traces.filter(QStringLiteral("ROTATION IS TO BE EMITED is: ")).value(0).endsWith(QStringLiteral(" 1")))
        << traces.join(QLatin1Char('|')).toStdString();
}

// A new opacity reaches every annotation of a selection that has one: a
// watermark taken into a selection that starts with a square fades with
// it, and a link beside them keeps its full opacity. Undo gives both
// back.
TEST_F(WatermarkGroupTest, OpacityReachesAWatermarkInAMixedSelection)
{
    Show({{kPage, {}},
          {kPage,
           {"/Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1]",
            "/Subtype /Link /Rect [40 300 140 320] /NM (ln) /Border [0 0 1]"}}});
    WatermarkChoice image;
    image.image = true;
    image.imagePath = PngFile();
    image.firstPage = 2;
    image.lastPage = 2;
    const WatermarkRun run = Add(image);
    ASSERT_EQ(run.members.size(), 1);
    // Goes through the items of the whole document by name, and does so afresh at every call, so
    // it gives the item that stands for the annotation at that moment.
    const auto named = [&](const char* name) -> AnnotationViewItem* {
        for (AnnotationViewItem* item : Controller().GetViewItems())
            if (item->GetAnnotation()->GetName() == QLatin1String(name)) return item;
        return nullptr;
    };
    AnnotationViewItem* watermark = Controller().FindViewItem(run.members[0]);
    ASSERT_TRUE(named("sq") && named("ln") && watermark);
    const double squareBefore = named("sq")->GetAnnotation()->GetOpacity();
    const double watermarkBefore = run.members[0]->GetOpacity();
    // The order is deliberate: the square comes first, so the new opacity must not be limited to
    // the kind of annotation that leads the selection.
    Controller().SelectItems({named("sq"), watermark, named("ln")});
    Controller().OnOpacityChangedInView(0.25);
    Settle();
    // One command for adding the watermark and one for the new opacity, although two annotations
    // took it. That is why a single undo below gives both their old values.
    ASSERT_EQ(Stack().GetCount(), 2);
    EXPECT_NEAR(named("sq")->GetAnnotation()->GetOpacity(), 0.25, 1e-6);
    EXPECT_NEAR(run.members[0]->GetOpacity(), 0.25, 1e-6);
    // The link was part of the selection, but it has no opacity to change and goes on reporting 1.
    EXPECT_EQ(named("ln")->GetAnnotation()->GetOpacity(), 1.0);
    Stack().Undo();
    EXPECT_NEAR(named("sq")->GetAnnotation()->GetOpacity(), squareBefore, 1e-6);
    EXPECT_NEAR(run.members[0]->GetOpacity(), watermarkBefore, 1e-6);
}

// A font brought into the document is a change that cannot be redone
// past: a text watermark that adds one drops what was undone, also when the
// watermark itself then fails and is dropped.
TEST_F(WatermarkGroupTest, AFontAddedForATextWatermarkDropsWhatWasUndone)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    ASSERT_EQ(Add(Text()).members.size(), 3);
    Stack().Undo();
    // Makes sure that there is something to lose: the undone watermark can be redone at this
    // point, and must no longer be after the failed attempt below.
    ASSERT_TRUE(Stack().CanRedo());
    ASSERT_EQ(Bytes(), original);
    WatermarkChoice failing = Text();
    failing.opacity = 1.5;  // refused by the first page, after the font was added
    EXPECT_TRUE(Add(failing).members.isEmpty());
    // The failed watermark left no command of its own, but the redo of the first one is gone as
    // well. Both checks are needed, since a count of 0 alone would also hold with a redo still
    // waiting.
    EXPECT_FALSE(Stack().CanRedo());
    EXPECT_EQ(Stack().GetCount(), 0);
    EXPECT_EQ(Bytes(), original);
}

// Added, the group stays where the user looks; redone, its first member is
// brought into view as it is selected again.
TEST_F(WatermarkGroupTest, ARedoneWatermarkGroupIsShownAtItsFirstMember)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    ASSERT_EQ(view->GetCurrentPageNo(), 1u);
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    // Adding selects nothing out of sight: the watermark begins on page 2 and the view stays on
    // page 1. The undo below does not move it either.
    EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    Stack().Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    Stack().Redo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->GetCurrentPageNo(), 2u);
    const AnnotationPtr current = Controller().GetCurrentAnnotation();
    ASSERT_TRUE(current);
    // Compared with the annotations' own operator and not by address, so it does not matter
    // whether the redo gave out the same wrapper.
    EXPECT_TRUE(*current == *run.members[0]);
    // Asked from the last member, so the group has to be found again from whichever member one
    // starts with.
    EXPECT_EQ(AnnotationGroupOf(run.members[2]).size(), 3);
}

// The handle's commit reports the change since the watermark was selected
// (clockwise positive), on an upright and on a turned page alike; a commit
// at the selected angle reports nothing.
TEST_F(WatermarkGroupTest, TheHandleReportsTheTurnSinceSelection)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    // Member 0 is on the upright page 2 and member 1 on the turned page 3. The same three steps
    // must be reported as 3 on both.
    for (const int member : {0, 1}) {
        SCOPED_TRACE(member);
        auto* item = qobject_cast<WatermarkAnnotationViewItem*>(Controller().FindViewItem(run.members[member]));
        ASSERT_NE(item, nullptr);
        item->SetSelected(true);
        TurnedShapeAnnotationPrediction* outline = item->TurnedOutline();
        AnnotationRotationPredictionToolItem* handle = outline->GetHandle();
        // Shown with the outline (whose page may lie out of view).
        EXPECT_TRUE(handle->isVisibleTo(outline->parentItem()));
        QVector<qreal> reported;
        const auto c = QObject::connect(item, &WatermarkAnnotationViewItem::ChangeRotationRequestEmit,
                                        [&](quint32 pageNo, qreal r, WatermarkAnnotationViewItem* from) {
                                            EXPECT_EQ(from, item);
                                            EXPECT_EQ(int(pageNo), run.members[member]->GetPageNo());
                                            reported.append(r);
                                        });
        // Nothing was turned since the selection, so the commit must stay silent. Otherwise every
        // click on the handle would make an empty command.
        emit handle->RotationCommited();
        EXPECT_TRUE(reported.isEmpty());
        // Three steps of one degree. The report is the difference from the angle at selection, 3,
        // unlike a stamp, whose item reports the new angle itself.
        for (int k = 0; k < 3; ++k) emit handle->ChangeRotation(AnnotationRotationPredictionToolItem::Increase);
        emit handle->RotationCommited();
        ASSERT_EQ(reported.size(), 1);
        EXPECT_NEAR(reported[0], 3, 1e-9);
        // The lambda refers to the list of this round, so it is taken off before the round goes on
        // and ends.
        QObject::disconnect(c);
        // The outline follows a new angle of the watermark once fitted again.
        auto watermark = std::dynamic_pointer_cast<WatermarkAnnotation>(run.members[member]);
        ASSERT_TRUE(watermark);
        const double before = outline->rotation();
        // Only the annotation is changed here; the outline still shows the old angle until
        // UpdatePrediction fits it again.
        watermark->SetRotate(watermark->GetRotate() + 10);
        item->UpdatePrediction();
        // The two angles may lie on either side of a full turn. Adding 720 before the remainder
        // brings the difference into [0, 360): a change from 355 to 5 is -350, then 370, and comes
        // out as 10.
        EXPECT_NEAR(std::fmod(outline->rotation() - before + 720, 360), 10, 1e-6);
        item->SetSelected(false);
        EXPECT_FALSE(handle->isVisibleTo(outline->parentItem()));
    }
}

// The angle chosen in the dialog is meant as the reader sees the page, so all three outlines must
// show the same turn although one page is itself turned by 90.
TEST_F(WatermarkGroupTest, TheTextRisesWithItsBoxOnUprightAndTurnedPages)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    for (const AnnotationPtr& m : run.members) {
        auto* item = qobject_cast<WatermarkAnnotationViewItem*>(Controller().FindViewItem(m));
        ASSERT_NE(item, nullptr);
        // Counter-clockwise 30 on the page as shown: the outline turns by
        // -30 (Qt turns clockwise), whatever the page's own turn.
        const double r = std::fmod(item->TurnedOutline()->rotation() + 720, 360);
        EXPECT_NEAR(r, 330, 1e-6) << m->GetPageNo();
    }
}

// A member's outline reports a drag or a resize through the watermark's own
// signals, and the whole group follows in one step each.
TEST_F(WatermarkGroupTest, AMembersOutlineMovesAndResizesTheGroupThroughTheWatermarksSignals)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    // The member on the turned page 3 is used, so an offset or a box taken wrongly through the
    // page's turn would show in the members on the upright pages.
    auto* item = qobject_cast<WatermarkAnnotationViewItem*>(Controller().FindViewItem(run.members[1]));
    ASSERT_NE(item, nullptr);
    auto* outline = qobject_cast<WatermarkAnnotationPrediction*>(item->TurnedOutline());
    ASSERT_NE(outline, nullptr);
    // Two spies on the watermark's own signals and two on those common to all items. The first
    // pair must fire and the second stay silent, or the same drag would be carried out twice.
    QSignalSpy moved(item, &WatermarkAnnotationViewItem::WatermarkItemMoved);
    QSignalSpy resized(item, &WatermarkAnnotationViewItem::WatermarkBoundingRectChanged);
    QSignalSpy common(item, &AnnotationViewItem::ItemMoved);
    QSignalSpy commonRect(item, &AnnotationViewItem::BoundingRectChanged);
    QVector<RectXUS> before;
    for (const AnnotationPtr& m : run.members) before.append(m->GetBoundingRect());
    const int steps = Stack().GetCount();

    // The outline reports its drag as a line in scene pixels. This one stands for a move by 10
    // points to the right and 5 up, the y axis pointing down in the view.
    emit outline->ItemMoved(QLineF(QPointF(0, 0), BasicPageItem::PointsToPixels(QPointF(10, -5))));
    ASSERT_EQ(moved.count(), 1);
    // Argument 1 is the item that reports and argument 2 the offset, already turned back from
    // pixels into points.
    EXPECT_EQ(moved[0][1].value<WatermarkAnnotationViewItem*>(), item);
    const OffsetXUS offset = moved[0][2].value<OffsetXUS>();
    EXPECT_NEAR(offset.x, 10, 1e-6);
    EXPECT_NEAR(offset.y, -5, 1e-6);
    EXPECT_EQ(common.count(), 0);
    EXPECT_EQ(Stack().GetCount(), steps + 1);
    // One member reported and all three have moved by the same offset, with the stack grown by a
    // single step.
    for (int k = 0; k < 3; ++k) {
        const RectXUS r = run.members[k]->GetBoundingRect();
        EXPECT_NEAR(r.x0, before[k].x0 + 10, 1e-6) << k;
        EXPECT_NEAR(r.y0, before[k].y0 - 5, 1e-6) << k;
    }

    // A resize is reported as the new box in pixels. Each member takes over this very box, so all
    // of them end at 50 to 150 whatever their place was before.
    emit outline->ItemResized(BasicPageItem::PointsToPixelsRect(RectXUS(50, 50, 150, 120)));
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(commonRect.count(), 0);
    EXPECT_EQ(Stack().GetCount(), steps + 2);
    for (const AnnotationPtr& m : run.members) {
        const RectXUS r = m->GetBoundingRect();
        EXPECT_NEAR(r.x0, 50, 1e-6);
        EXPECT_NEAR(r.x1, 150, 1e-6);
    }

    // With the erase tool a drag of a member moves nothing.
    Controller().OnDeleteToolActivated();
    // The outline still reports the drag under the erase tool; it is the controller that turns it
    // down, so the stack and the boxes stay as they are.
    emit outline->ItemMoved(QLineF(QPointF(0, 0), BasicPageItem::PointsToPixels(QPointF(10, -5))));
    EXPECT_EQ(Stack().GetCount(), steps + 2);
    EXPECT_NEAR(run.members[0]->GetBoundingRect().x0, 50, 1e-6);
    Controller().OnToolDeactivated();
}

// Calls the controller's requests directly, one kind after another on the member of page 3. Each
// change is undone before the next, so every one starts from the same bytes.
TEST_F(WatermarkGroupTest, MovingFadingTurningOrDeletingOneMemberChangesThemAllAndOneUndoRestoresTheBytes)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    // The state with the watermark in place. Each single undo below must come back to exactly
    // these bytes, which also shows that the change was one command for the three members.
    const std::string added = Bytes();
    AnnotationViewItem* second = Controller().FindViewItem(run.members[1]);
    ASSERT_NE(second, nullptr);
    QVector<RectXUS> before;
    for (const AnnotationPtr& m : run.members) before.append(m->GetBoundingRect());

    Controller().ProcessItemMoveRequest(3, second, OffsetXUS{10, -5});
    for (int k = 0; k < 3; ++k) {
        const RectXUS r = run.members[k]->GetBoundingRect();
        EXPECT_NEAR(r.x0, before[k].x0 + 10, 1e-6);
        EXPECT_NEAR(r.y0, before[k].y0 - 5, 1e-6);
    }
    Stack().Undo();
    EXPECT_EQ(Bytes(), added);

    // The new opacity goes to the selection and not to an item that is passed in, so one member
    // has to be selected first.
    Controller().SelectItems({second});
    Controller().OnOpacityChangedInView(0.25);
    for (const AnnotationPtr& m : run.members) EXPECT_NEAR(m->GetOpacity(), 0.25, 1e-6);
    Stack().Undo();
    EXPECT_EQ(Bytes(), added);

    // The item is looked up again after the undos instead of relying on the pointer taken at the
    // start.
    Controller().ProcessRotationRequest(3, 15, Controller().FindViewItem(run.members[1]));
    // The stored angle is clockwise and without the page's turn. Upright pages: 360 - 30 - 0 + 15
    // + 720 = 1065, which leaves 345. The turned page: 360 - 30 - 90 + 15 + 720 = 975, which
    // leaves 255. The 720 keeps the sum positive, since fmod keeps the sign of its first argument.
    for (const AnnotationPtr& m : run.members)
        EXPECT_NEAR(std::dynamic_pointer_cast<WatermarkAnnotation>(m)->GetRotate(),
                    std::fmod(360 - 30 - double(m->GetPdfPage()->GetRotation()) + 15 + 720, 360), 1e-6);
    Stack().Undo();
    EXPECT_EQ(Bytes(), added);

    Controller().ProcessBoundingRectSizeChangeRequest(3, Controller().FindViewItem(run.members[1]),
                                                      RectXUS(50, 50, 150, 120));
    for (const AnnotationPtr& m : run.members) EXPECT_EQ(m->GetBoundingRect(), RectXUS(50, 50, 150, 120));
    Stack().Undo();
    EXPECT_EQ(Bytes(), added);

    // The erase tool refuses to move or resize the watermark, through the
    // item's requests and the watermark's own.
    {
        const int steps = Stack().GetCount();
        QVector<RectXUS> now;
        for (const AnnotationPtr& m : run.members) now.append(m->GetBoundingRect());
        // This mode is the erase tool. The four requests below would each succeed under the
        // selection tool, so their refusal can be put down to the tool.
        view->SetInteractionMode(InteractionMode{3, 0, 11, 0});
        auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(Controller().FindViewItem(run.members[1]));
        ASSERT_NE(watermark, nullptr);
        // Move and resize each reach the controller by two ways, one common to all items and one
        // for watermark groups. Both ways have to check the tool.
        Controller().ProcessItemMoveRequest(3, watermark, OffsetXUS{10, -5});
        Controller().ProccesGroupWatermarkMoveRequest(3, watermark, OffsetXUS{10, -5});
        Controller().ProcessBoundingRectSizeChangeRequest(3, watermark, RectXUS(50, 50, 150, 120));
        Controller().ProcessGroupWatermarkBoundingRectSizeChangeRequest(3, watermark, RectXUS(50, 50, 150, 120));
        EXPECT_EQ(Stack().GetCount(), steps);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(run.members[k]->GetBoundingRect(), now[k]);
        EXPECT_EQ(Bytes(), added);
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        // Back under the selection tool, the group's own rotation request does change the
        // document, so the silence before was not due to a group that could no longer be changed.
        Controller().ProcessWatermarkAnnotationRotationChangeRequest(3, 15, watermark);
        EXPECT_NE(Bytes(), added);
        Stack().Undo();
        EXPECT_EQ(Bytes(), added);
    }

    // The deletion is asked for on the member of page 2, and the pages of the other two must come
    // out empty as well.
    Controller().OnPDFAnnotationDeleteRootRequested(Controller().FindViewItem(run.members[0]));
    ASSERT_TRUE(Settle());
    for (quint32 p = 2; p <= 4; ++p) EXPECT_TRUE(Annots(Doc(), p).isEmpty()) << p;
    Stack().Undo();
    EXPECT_EQ(Bytes(), added);
}

// Deleting a group takes it out of the registry with its members; undo
// registers it again under its name, gives every member its item back and
// lists the group once, as adding it did; redo takes it out again.
TEST_F(WatermarkGroupTest, DeletingAGroupIsUndoneAsOneListedGroupUnderItsName)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    const std::string added = Bytes();
    // Counts the panel's calls by name. The tests work with differences, as adding the watermark
    // has left calls in the record already.
    const auto count = [&](const char* slot) { return panel.GetRecord().filter(QLatin1String(slot)).size(); };
    const auto itemsShown = [&] {
        int n = 0;
        for (const AnnotationPtr& m : run.members) n += Controller().FindViewItem(m) != nullptr;
        return n;
    };
    // Asks the document's registry by the group's name, which is a different source from the
    // annotations on the pages; both have to agree after each step.
    const auto registered = [&] { return Doc().GetAnnotationGroup(run.name); };

    const int removedBefore = count("OnRootAnnotationRemoved"), addedBefore = count("OnRootAnnotationAdded");
    Controller().OnPDFAnnotationDeleteRootRequested(Controller().FindViewItem(run.members[1]));
    ASSERT_TRUE(Settle());
    for (quint32 p = 2; p <= 4; ++p) EXPECT_TRUE(Annots(Doc(), p).isEmpty()) << p;
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_EQ(itemsShown(), 0);
    // Three annotations went, yet the panel is told once, because it lists a group as one entry.
    EXPECT_EQ(count("OnRootAnnotationRemoved"), removedBefore + 1);

    // The second round undoes a deletion that was itself redone, so it fails if undo or redo
    // leaves the registry, the items or the list different from what the first round met.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Stack().Undo();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Bytes(), added);
        const QVector<AnnotationPtr> back = registered();
        ASSERT_EQ(back.size(), 3);
        // The group comes back in its old order and not just in its old number. The first member
        // is the one that clicks and the list refer to, so the order counts.
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(*back[k] == *run.members[k]) << k;
        EXPECT_EQ(itemsShown(), 3);
        EXPECT_EQ(count("OnRootAnnotationAdded"), addedBefore + 1 + round);

        Stack().Redo();
        ASSERT_TRUE(Settle());
        for (quint32 p = 2; p <= 4; ++p) EXPECT_TRUE(Annots(Doc(), p).isEmpty()) << p;
        EXPECT_TRUE(registered().isEmpty());
        EXPECT_EQ(itemsShown(), 0);
        // One removal from the first deletion and one from each redo: removedBefore + 2 after
        // round 0, + 3 after round 1.
        EXPECT_EQ(count("OnRootAnnotationRemoved"), removedBefore + 2 + round);
    }
}

// A selection that holds one member of a group deletes the whole group
// with the rest of the selection, as one command; its undo registers the
// group again and lists it once beside the other annotation.
TEST_F(WatermarkGroupTest, ASelectionWithOneMemberDeletesTheWholeGroup)
{
    std::vector<AnnotatedPage> pages = Pages();
    // The square lies on page 3, next to the watermark's member there, so an empty page 3 below
    // shows that both kinds were deleted.
    pages[2].annots = {"/Subtype /Square /Rect [300 40 360 90] /NM (sq) /C [0 0 1]"};
    Show(pages);
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    const std::string added = Bytes();
    const auto count = [&](const char* slot) { return panel.GetRecord().filter(QLatin1String(slot)).size(); };
    AnnotationViewItem* square = Item(QStringLiteral("sq"));
    AnnotationViewItem* member = Controller().FindViewItem(run.members[1]);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(member, nullptr);
    Controller().SelectItems({square, member});
    const int before = Stack().GetCount();
    Controller().DeleteSelectedAnnotations();
    ASSERT_TRUE(Settle());
    // Four annotations on three pages go in one command, so a user who undoes it gets all of them
    // back at once.
    EXPECT_EQ(Stack().GetCount(), before + 1);
    for (quint32 p = 2; p <= 4; ++p) EXPECT_TRUE(Annots(Doc(), p).isEmpty()) << p;
    EXPECT_TRUE(Doc().GetAnnotationGroup(run.name).isEmpty());

    const int addedBefore = count("OnRootAnnotationAdded");
    Stack().Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Bytes(), added);
    EXPECT_EQ(Doc().GetAnnotationGroup(run.name).size(), 3);
    for (const AnnotationPtr& m : run.members) EXPECT_NE(Controller().FindViewItem(m), nullptr);
    EXPECT_NE(Item(QStringLiteral("sq")), nullptr);
    // Two more entries: one for the group of three and one for the square. Listing each member
    // would make it 4.
    EXPECT_EQ(count("OnRootAnnotationAdded"), addedBefore + 2);
}

// A click on any member of a group makes the group's first member current,
// the one the comments list shows; the clicked item is the one selected.
TEST_F(WatermarkGroupTest, AClickOnAnyMemberMakesTheGroupsFirstMemberCurrent)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    const WatermarkRun run = Add(Text());
    ASSERT_EQ(run.members.size(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        AnnotationViewItem* item = Controller().FindViewItem(run.members[k]);
        ASSERT_NE(item, nullptr);
        AnnotationPtr current;
        const auto c = QObject::connect(&Controller(), &AnnotationController::CurrentAnnotationChanged,
                                        [&](AnnotationPtr a) { current = a; });
        // The signal is raised on the item itself, so the member's page need not be in view to be
        // clicked.
        emit item->Clicked(item, nullptr);
        // The lambda writes to a variable of this round; the connection must not outlast it.
        QObject::disconnect(c);
        ASSERT_TRUE(current);
        EXPECT_TRUE(*current == *run.members[0]);
        // Current annotation and selected item differ on purpose: the list follows the group's
        // first member while the outline appears at the item that was clicked.
        ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
        EXPECT_EQ(Controller().GetSelectedItems().first(), item);
    }
}

// Opened again, the document's groups are not registered yet: a click
// finds the group on the pages all the same.
TEST_F(WatermarkGroupTest, AfterAReopenAClickOnAnyMemberMakesTheGroupsFirstMemberCurrent)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    QString name;
    {
        // The run lives in a block of its own because its members belong to the document that
        // ShowFile is about to replace. Only the name, which is plain text, is carried over.
        const WatermarkRun run = Add(Text());
        ASSERT_EQ(run.members.size(), 3);
        name = run.name;
    }
    ShowFile(Put("saved.pdf", Bytes()));
    QVector<AnnotationViewItem*> items;
    // Pages are searched in rising order, so items[0] is the member on page 2, the one that every
    // click below has to make current.
    for (quint32 p = 2; p <= 4; ++p)
        for (AnnotationViewItem* item : Controller().GetPageItems(p))
            if (item->GetAnnotation()->GetName() == name) items.append(item);
    ASSERT_EQ(items.size(), 3);
    // Starts with the last member. The first click after opening is then made on page 4, and the
    // group must be put together from there instead of from its beginning.
    for (int k = 2; k >= 0; --k) {
        SCOPED_TRACE(k);
        AnnotationPtr current;
        const auto c = QObject::connect(&Controller(), &AnnotationController::CurrentAnnotationChanged,
                                        [&](AnnotationPtr a) { current = a; });
        emit items[k]->Clicked(items[k], nullptr);
        QObject::disconnect(c);
        ASSERT_TRUE(current);
        EXPECT_TRUE(*current == *items[0]->GetAnnotation());
        EXPECT_EQ(current->GetPageNo(), 2);
        ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
        EXPECT_EQ(Controller().GetSelectedItems().first(), items[k]);
    }
}

// Two groups lie on the same pages here, one of text and one of pictures, and after opening the
// saved file only the names can tell them apart.
TEST_F(WatermarkGroupTest, AfterAReopenDeletingAnImageWatermarkDeletesItsGroupOnly)
{
    Show(Pages());
    if (!SomeFont()) GTEST_SKIP() << "no installed font";
    WatermarkChoice image;
    image.image = true;
    image.imagePath = PngFile();
    image.firstPage = 2;
    image.lastPage = 4;
    QString textName, pictureName;
    {
        // The members belong to the document that the reopen closes.
        const WatermarkRun text = Add(Text());
        const WatermarkRun picture = Add(image);
        ASSERT_EQ(text.members.size(), 3);
        ASSERT_EQ(picture.members.size(), 3);
        textName = text.name;
        pictureName = picture.name;
    }
    ShowFile(Put("saved.pdf", Bytes()));
    AnnotationViewItem* imageItem = nullptr;
    // The picture's member on page 3 is picked by the group's name, since the page holds a member
    // of the text watermark too.
    for (AnnotationViewItem* item : Controller().GetPageItems(3))
        if (item->GetAnnotation()->GetName() == pictureName) imageItem = item;
    ASSERT_NE(imageItem, nullptr);
    Controller().OnPDFAnnotationDeleteRootRequested(imageItem);
    ASSERT_TRUE(Settle());
    for (quint32 p = 2; p <= 4; ++p) {
        const auto left = Annots(Doc(), p);
        // One annotation is left on each page, the text watermark's: the deletion followed the
        // name and not the kind or the page.
        ASSERT_EQ(left.size(), 1) << p;
        EXPECT_EQ(left[0]->GetName(), textName);
    }
}

// Gives the tool ranges and a picture it cannot use, and checks that no partial group, no command
// and no changed byte is left behind.
TEST_F(WatermarkGroupTest, ABadRangeOrAnEmptyImageAddsNothingAndSaysSo)
{
    Show(Pages());
    WatermarkChoice c = Text();
    // First a range that runs backwards, from 4 to 2, then one that starts well but ends at page 9
    // of a document with 4 pages. Each brings one message.
    c.firstPage = 4;
    c.lastPage = 2;
    EXPECT_TRUE(Add(c).members.isEmpty());
    c.firstPage = 3;
    c.lastPage = 9;
    EXPECT_TRUE(Add(c).members.isEmpty());
    EXPECT_EQ(messages.size(), 2);
    WatermarkChoice image;
    image.image = true;
    // The file exists but holds no bytes, so the failure comes from reading the picture and not
    // from finding it.
    image.imagePath = Put("empty.png", "");
    image.firstPage = 2;
    image.lastPage = 4;
    EXPECT_TRUE(Add(image).members.isEmpty());
    EXPECT_EQ(Stack().GetCount(), 0);
    EXPECT_EQ(Bytes(), original);
}

// ---------------------------------------------------------------- links

struct HoverCase {
    // The link entries of the annotation; empty for a link without action or destination.
    const char* link;
    // The first part of the hover text. The link's contents and the hint about the keys come after
    // it and are added by the test.
    const char* text;
};

TEST_F(AnnotationPlacedTest, ALinksHoverTextTellsWhatItDoes)
{
    // The hint is part of the text when the second argument of HoverText is false and left out
    // when it is true.
    const QString hint =
        QStringLiteral("\n(To activate, press \"Alt\" or \"Ctrl\" and click the Left Mouse Button.)");
    // The destinations name page objects: in a document made by Show, 12 0 R is the second page
    // and 14 0 R the third, hence the page numbers 2 and 3 in the texts.
    const std::vector<HoverCase> cases = {
        {"/A << /S /GoTo /D [14 0 R /Fit] >>", "Link action: Go to page 3"},
        {"/A << /S /URI /URI (https://example.com/a) >>", "Link action: Go to URI https://example.com/a"},
        {"/A << /S /Launch /F (run.sh) >>", "Link action: Open file run.sh"},
        {"/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", "Link action: Go to file other.pdf"},
        {"/A << /S /JavaScript /JS (app.alert\\(1\\)) >>", "Unknown"},
        // Actions no link runs count as none.
        {"/A << /S /SubmitForm /F (https://example.com/f) >>", "Unknown"},
        {"/A << /S /ResetForm >>", "Unknown"},
        {"/A << /S /Rendition /OP 0 >>", "Link action: Rendition"},
        {"/Dest [12 0 R /Fit]", "Link destination, page: 2"},
        {"", "Unknown"},
    };
    std::vector<std::string> links;
    // The links are stacked 30 points apart and 20 high, so they do not overlap. The last of the
    // ten, k = 9, reaches from 280 to 300 and still fits the page of 400.
    for (std::size_t k = 0; k < cases.size(); ++k)
        links.push_back("/Subtype /Link /Rect [10 " + std::to_string(10 + 30 * k) + " 60 " +
                        std::to_string(30 + 30 * k) + "] /NM (l" + std::to_string(k) + ") /Contents (c) " +
                        cases[k].link);
    // Three pages, because the destinations in the table point to the second and the third.
    Show({{kPage, links}, {kPage, {}}, {kPage, {}}});
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].link);
        auto* link = dynamic_cast<LinkAnnotation*>(Item(QStringLiteral("l%1").arg(k))->GetAnnotation().get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(LinkAnnotationViewItem::HoverText(*link, false), QString::fromUtf8(cases[k].text) + "c" + hint);
        EXPECT_EQ(LinkAnnotationViewItem::HoverText(*link, true), QString::fromUtf8(cases[k].text) + "c");
    }
}

// opened is the address that must reach the desktop, or empty for none. asked tells whether the
// user gets a question at all: a refused action must not even ask.
struct ActivationCase {
    const char* action;
    int answer;
    const char* opened;
    bool asked;
};

// Ctrl and click does what Alt and click does: many X window managers take
// Alt and click for themselves.
TEST_F(AnnotationPlacedTest, AltOrCtrlClickOpensAnAllowedAddressOnlyAfterYesAndFollowsADestination)
{
    // The last three rows answer Yes and still expect neither a question nor an opened address, so
    // the refusal is made by the kind of address or action and does not rest on the user. The
    // first row shows that an allowed address waits for the answer.
    const std::vector<ActivationCase> cases = {
        {"/A << /S /URI /URI (http://example.com/) >>", QuestionMessageDialog::No, "", true},
        {"/A << /S /URI /URI (http://example.com/) >>", QuestionMessageDialog::Yes, "http://example.com/", true},
        {"/A << /S /URI /URI (https://example.com/x) >>", QuestionMessageDialog::Yes, "https://example.com/x", true},
        {"/A << /S /URI /URI (javascript:alert\\(1\\)) >>", QuestionMessageDialog::Yes, "", false},
        {"/A << /S /URI /URI (file:///etc/passwd) >>", QuestionMessageDialog::Yes, "", false},
        {"/A << /S /Launch /F (/bin/sh) >>", QuestionMessageDialog::Yes, "", false},
    };
    for (const Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(key == Qt::AltModifier ? "Alt" : "Ctrl");
        for (const ActivationCase& c : cases) {
            SCOPED_TRACE(c.action);
            Show({{kPage, {std::string("/Subtype /Link /Rect [100 100 200 150] /NM (l) ") + c.action}}});
            // Collects the addresses that would be opened. It has to exist before the click, so
            // that the click ends in this list.
            DesktopUrlRecorder urls;
            answer = c.answer;
            // Cleared for each case, since asked is judged by whether the list is empty.
            questions.clear();
            FollowClick(150, 125, key);
            EXPECT_EQ(!questions.isEmpty(), c.asked);
            if (c.opened[0] == '\0') {
                EXPECT_TRUE(urls.GetOpened().isEmpty());
            } else {
                ASSERT_EQ(urls.GetOpened().size(), 1);
                EXPECT_EQ(urls.GetOpened()[0].toString(), QString::fromUtf8(c.opened));
            }
            EXPECT_EQ(Bytes(), original);
        }
        Show({{kPage, {"/Subtype /Link /Rect [100 100 200 150] /NM (l) /Dest [12 0 R /Fit]"}}, {kPage, {}}});
        // A destination inside the document is followed at once; the current page alone tells that
        // it was.
        FollowClick(150, 125, key);
        EXPECT_EQ(view->GetCurrentPageNo(), 2u);
        // A plain click selects the link and follows nothing.
        Show({{kPage, {"/Subtype /Link /Rect [100 100 200 150] /NM (l) /Dest [12 0 R /Fit]"}}, {kPage, {}}});
        // The same document was shown afresh just before, so the view is back on page 1 and a page
        // 1 afterwards means that the plain click went nowhere.
        FollowClick(150, 125, Qt::NoModifier);
        EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    }
}

// A link's action comes as the application's wrapper of its kind, owned by
// the caller alone; a link whose action has no wrapper counts as one with no
// action, so Alt and click runs nothing and tells nothing.
TEST_F(AnnotationPlacedTest, ALinksActionIsItsOwnWrapperAndAnUnwrappedOneRunsNothing)
{
    const struct {
        const char* action;
        // The wrapper's number for its kind; 0 is this table's own mark for an action that gets
        // none.
        int kind;  // 0: no wrapper
        const char* className;
    } cases[] = {
        {"/A << /S /GoTo /D [12 0 R /Fit] >>", 1, "PDFGoToAction"},
        {"/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", 2, "PDFRemoteGoToAction"},
        {"/A << /S /Launch /F (run.sh) >>", 4, "PDFLaunchAction"},
        {"/A << /S /URI /URI (https://example.com/a) >>", 6, "PDFURIAction"},
        {"/A << /S /Rendition /OP 0 >>", 15, "PDFRenditionAction"},
        {"/A << /S /JavaScript /JS (app.alert\\(1\\)) >>", 0, ""},
        {"/A << /S /ResetForm >>", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Show({{kPage, {std::string("/Subtype /Link /Rect [100 100 200 150] /NM (l) ") + c.action}}, {kPage, {}}});
        auto* link = dynamic_cast<LinkAnnotation*>(Item(QStringLiteral("l"))->GetAnnotation().get());
        ASSERT_NE(link, nullptr);
        // The caller owns the wrapper through the unique_ptr. A parent in Qt's object tree would
        // delete it a second time, which is why parent() is required to be null below.
        const std::unique_ptr<PDFAction> action = link->GetAction();
        if (c.kind == 0) {
            EXPECT_EQ(action, nullptr);
        } else {
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->GetKind(), c.kind);
            EXPECT_EQ(action->GetKindName(), QString::fromUtf8(c.className));
            EXPECT_EQ(action->parent(), nullptr);
        }
        messages.clear();
        questions.clear();
        DesktopUrlRecorder urls;
        // Only the links without a wrapper are clicked. The point is that they end in silence: no
        // message, no question, no address and no change of page.
        if (c.kind == 0) {
            AltClick(150, 125);
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(questions.isEmpty());
            EXPECT_TRUE(urls.GetOpened().isEmpty());
            EXPECT_EQ(view->GetCurrentPageNo(), 1u);
        }
    }
}

// A link has no opacity of its own; its hover text carries its contents in
// their script. A right press with Alt neither follows
// nor selects it; with the erase tool the pointer over it turns its frame
// red and Alt and click deletes it, as a plain click does, following
// nothing.
TEST_F(AnnotationPlacedTest, ALinkKeepsNoOpacityIgnoresTheRightButtonAndIsErasedWithAlt)
{
    // The link carries an opacity of 0.4 in the file and still reports 1 below. Its contents are a
    // hex string that begins with the byte order mark FEFF, so they are read as UTF-16.
    Show({{kPage,
           {"/Subtype /Link /Rect [100 100 200 150] /NM (l) /CA 0.4 /Dest [12 0 R /Fit] "
            "/Contents <FEFF04210441044B043B043A0430>"}},
          {kPage, {}}});
    auto* link = dynamic_cast<LinkAnnotation*>(Item(QStringLiteral("l"))->GetAnnotation().get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(LinkAnnotationViewItem::HoverText(*link, true), QString::fromUtf8("Link destination, page: 2Ссылка"));
    EXPECT_EQ(link->GetOpacity(), 1.0);
    // Setting an opacity is accepted without effect: neither the value read back nor a byte of the
    // document changes.
    link->SetOpacity(0.3);
    EXPECT_EQ(link->GetOpacity(), 1.0);
    EXPECT_EQ(Bytes(), original);

    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    const QPoint at = At(150, 125);
    QWidget* target = view->GetGraphicsView()->viewport();
    // Press and release are built by hand because they need the right button. On the release that
    // button is the one that changed, but it is no longer among those held, hence Qt::NoButton
    // there.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::AltModifier);
        QApplication::sendEvent(target, &event);
    }
    Settle();
    EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    ASSERT_NE(Item(QStringLiteral("l")), nullptr);
    // Both things are checked: the view has not gone to page 2, and the link is not selected
    // either.
    EXPECT_FALSE(Item(QStringLiteral("l"))->IsSelected());

    view->SetInteractionMode(InteractionMode{3, 0, 11, 0});
    // The pointer is first put on an empty part of the page and then moved onto the link. That
    // makes it enter the link after the erase tool was chosen, which is what sets the hover state.
    Mouse(QEvent::MouseMove, At(20, 380), Qt::NoButton);
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    EXPECT_TRUE(Item(QStringLiteral("l"))->IsEraseHovered());
    EXPECT_EQ(Item(QStringLiteral("l"))->GetPaintState(), 1);
    // Alt is held on purpose. Were the key looked at before the tool, the click would follow the
    // link to page 2 instead of deleting it.
    Click(at, Qt::AltModifier);
    Settle();
    EXPECT_EQ(Item(QStringLiteral("l")), nullptr) << "deleted";
    EXPECT_EQ(view->GetCurrentPageNo(), 1u);
    EXPECT_EQ(Stack().GetCount(), 1);
}

// A selected note dragged far past any side of the page stops with its
// edge on that side, the other axis unchanged.
TEST_F(AnnotationPlacedTest, ANoteDraggedPastEachSideStopsOnIt)
{
    const struct {
        double dx, dy;  // in the page's PDF space
        // Also the index into edges and expected below, so those two lists have to keep this
        // order.
        int side;       // 0 left, 1 right, 2 bottom, 3 top
    } drags[] = {{-900, 0, 0}, {900, 0, 1}, {0, -900, 2}, {0, 900, 3}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.side);
        Show({{kPage, {"/Subtype /Text /Rect [190 190 210 210] /NM (n)"}}});
        ASSERT_NE(Item(QStringLiteral("n")), nullptr);
        Controller().SelectItems({Item(QStringLiteral("n"))});
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        // The press goes to where the item is drawn and not to the middle of its PDF rectangle, so
        // it hits the note even if its icon is laid out differently.
        AnnotationViewItem* shown = Item(QStringLiteral("n"));
        const QPoint from = SceneToViewport(shown->mapToScene(shown->boundingRect().center()));
        // The difference of two page points in viewport pixels gives the drag, so zoom and the
        // direction of y are taken care of by At. With dx = 900 the pointer ends 900 points to the
        // right, far beyond the page of 400.
        Drag(from, from + At(200 + d.dx, 200 + d.dy) - At(200, 200));
        ASSERT_TRUE(Settle());
        const auto r = RectOf(QStringLiteral("n"));
        // The edge that meets the side in question: x0 must end at 0 for a drag to the left, x1 at
        // 400 for one to the right, and likewise y0 and y1 for bottom and top.
        const double edges[] = {r.x0, r.x1, r.y0, r.y1};
        const double expected[] = {0, 400, 0, 400};
        EXPECT_NEAR(edges[d.side], expected[d.side], 1.5);
        // The other axis stays.
        EXPECT_NEAR(d.side < 2 ? r.y0 : r.x0, 190, 1.5);
        EXPECT_EQ(Stack().GetCount(), 1);
    }
}

// A note's icon through its wrapper: the name in the file, whatever its
// script; the name it has already writes nothing; a name with an icon is
// written and read back; one without an icon is refused, logged, and
// changes nothing.
TEST_F(AnnotationPlacedTest, ANotesIconIsReadAndWrittenThroughItsWrapper)
{
    // Three notes: one with a known icon, one whose name is written in escaped UTF-8 bytes, and
    // one without a name, which reads as "Note" below.
    Show({{kPage,
           {"/Subtype /Text /Rect [100 100 120 120] /NM (n) /Name /Help",
            "/Subtype /Text /Rect [150 100 170 120] /NM (c) /Name /#D0#97#D0#B0#D0#BC",
            "/Subtype /Text /Rect [200 100 220 120] /NM (d)"}}});
    // Uses EXPECT and returns null, because an ASSERT needs a function returning void. The
    // ASSERT_TRUE after it stops the test before a null is used.
    const auto note = [&](const char* name) {
        auto* item = dynamic_cast<StickyNoteAnnotationViewItem*>(Item(QString::fromUtf8(name)));
        EXPECT_NE(item, nullptr) << name;
        return item != nullptr ? item->GetStickyNoteAnnotation() : nullptr;
    };
    ASSERT_TRUE(note("n") && note("c") && note("d"));
    EXPECT_EQ(note("n")->GetType(), AnnotationType::StickyNote);
    EXPECT_TRUE(*note("n") == *Item(QStringLiteral("n"))->GetAnnotation());
    EXPECT_EQ(note("n")->GetIconType(), QStringLiteral("Help"));
    EXPECT_EQ(note("c")->GetIconType(), QString::fromUtf8("Зам"));
    EXPECT_EQ(note("d")->GetIconType(), QStringLiteral("Note"));

    // The same name again has to be noticed before writing. An entry rewritten with an equal value
    // could already make the saved bytes differ.
    note("n")->SetIconType(QStringLiteral("Help"));
    EXPECT_EQ(Bytes(), original);
    const int refused = LogLines(QStringLiteral("StickyNoteAnnotation::SetIconType"));
    // A name without an icon of its own. The growth of the log by one, the old icon and the
    // unchanged bytes together show that the call was refused as a whole.
    note("n")->SetIconType(QString::fromUtf8("Заметка"));
    EXPECT_EQ(LogLines(QStringLiteral("StickyNoteAnnotation::SetIconType")), refused + 1);
    EXPECT_EQ(note("n")->GetIconType(), QStringLiteral("Help"));
    EXPECT_EQ(Bytes(), original);
    note("n")->SetIconType(QStringLiteral("Comment"));
    EXPECT_EQ(note("n")->GetIconType(), QStringLiteral("Comment"));
    // The new name is looked for in the saved bytes as well, so the value read back is known to
    // have reached the document and not just the wrapper.
    EXPECT_NE(Bytes().find("/Name /Comment"), std::string::npos);
}

// A screen's action runs as a link's does: with Alt or Ctrl held, through
// the question; a plain click only selects it.
TEST_F(AnnotationPlacedTest, ScreenClickRunsItsActionThroughTheQuestion)
{
    const struct {
        Qt::KeyboardModifiers modifiers;
        int answer;
        bool asked;
        bool opened;
    } cases[] = {{Qt::NoModifier, QuestionMessageDialog::Yes, false, false},
                 {Qt::AltModifier, QuestionMessageDialog::No, true, false},
                 {Qt::AltModifier, QuestionMessageDialog::Yes, true, true},
                 {Qt::ControlModifier, QuestionMessageDialog::Yes, true, true}};
    // The first row answers Yes although no question is expected: should the plain click ask after
    // all, the address would be opened and the test would see it twice over.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        Show({{kPage, {"/Subtype /Screen /Rect [100 100 200 150] /NM (s) /A << /S /URI /URI (https://example.com/s) >>"}}});
        DesktopUrlRecorder urls;
        answer = c.answer;
        questions.clear();
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        Click(At(150, 125), c.modifiers);
        Settle();
        EXPECT_EQ(!questions.isEmpty(), c.asked);
        EXPECT_EQ(urls.GetOpened().size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(urls.GetOpened()[0].toString(), QStringLiteral("https://example.com/s"));
        }
        EXPECT_EQ(Bytes(), original);
    }
}

// A screen's action comes in the application wrapper of its kind; the item
// keeps one wrapper while it lives, and runs that one, so that a
// rendition's request to play reaches the item (which plays nothing). An
// action of a kind without a wrapper is refused with a message.
TEST_F(AnnotationPlacedTest, AScreenKeepsItsActionInTheWrapperOfItsKind)
{
    const struct {
        const char* action;
        const char* wrapper;  // empty: none
        bool rendition;
        bool refused;  // a click with Alt says the action is not supported
    } cases[] = {
        {"", "", false, false},
        {"/A << /S /URI /URI (https://example.com/s) >>", "PDFURIAction", false, false},
        {"/A << /S /Rendition /OP 0 /AN @0 >>", "PDFRenditionAction", true, false},
        {"/A << /S /JavaScript /JS (app.alert\\(1\\)) >>", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Show({{kPage, {std::string("/Subtype /Screen /Rect [100 100 200 150] /NM (s) ") + c.action}}});
        auto* item = dynamic_cast<ScreenAnnotationViewItem*>(Item(QStringLiteral("s")));
        ASSERT_NE(item, nullptr);
        auto screen = std::dynamic_pointer_cast<ScreenAnnotation>(item->GetAnnotation());
        ASSERT_TRUE(screen);
        // A wrapper made for this call and owned here. The item's own one, taken below, must be
        // another object, or destroying this one would leave the item with a dangling pointer.
        const std::unique_ptr<PDFAction> fresh = screen->GetAction();
        EXPECT_EQ(fresh ? fresh->GetKindName() : QString(), QString(c.wrapper));
        EXPECT_EQ(fresh ? fresh->parent() : nullptr, nullptr) << "the caller's alone";
        // Not owned here: the item keeps it for as long as it lives. The pointer is held to
        // compare it with the one after the click.
        PDFAction* kept = item->GetAction();
        EXPECT_EQ(kept ? kept->GetKindName() : QString(), QString(c.wrapper));
        if (kept != nullptr) EXPECT_NE(kept, fresh.get());
        // Only a rendition can ask to play something, so the other kinds have no trigger.
        EXPECT_EQ(item->GetRenditionTrigger() != nullptr, c.rendition);
        if (c.rendition) {
            // Stands for the rendition asking to play. The signal reaches the item, which leaves
            // the document untouched.
            emit item->GetRenditionTrigger()->PlayMediaInBoundingRect(QStringLiteral("/tmp/clip.mov"));
            Settle();
            EXPECT_EQ(Bytes(), original);
        }
        messages.clear();
        questions.clear();
        // No is the answer because the row with a web address asks its question too, and nothing
        // should be opened here; what matters is that the action was run at all.
        answer = QuestionMessageDialog::No;
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        Click(At(150, 125), Qt::AltModifier);
        Settle();
        // The click ran the wrapper that was there before. A new one made for each run would no
        // longer be connected to the item.
        EXPECT_EQ(item->GetAction(), kept) << "the same wrapper after a run";
        EXPECT_EQ(messages.size(), c.refused ? 1 : 0);
        EXPECT_EQ(Bytes(), original);
    }
}

// ---------------------------------------------------------------- file attachments

class AttachmentTest : public AnnotationPlacedTest {
protected:
    // One page with an attachment of name holding data.
    void ShowAttachment(const std::string& name, const std::string& data)
    {
        // Builds a small PDF by hand, keyed by object number: the catalog 1 leads to the pages 2
        // and the page 10, whose annotation 100 names the file specification 101, which in turn
        // embeds the stream 102.
        std::map<std::uint64_t, std::string> objects;
        objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [100 0 R] /Contents 11 0 R >>";
        objects[11] = DalTest::StreamObject("0 0 1 1 re f");
        objects[100] = "<< /Type /Annot /Subtype /FileAttachment /Rect [100 100 120 120] /NM (att) /P 10 0 R "
                       "/Name /PushPin /FS 101 0 R >>";
        // The name goes between the brackets of a PDF string as it is. A backslash or an
        // unbalanced bracket in it would spoil the object, so names passed in have to do without
        // them.
        objects[101] = "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F 102 0 R >> >>";
        objects[102] = DalTest::StreamObject(data, " /Type /EmbeddedFile");
        ShowFile(Put("attached.pdf", DalTest::BuildPdf(objects)));
    }
    // Looks the annotation up again at each call. It expects a document made by ShowAttachment
    // whose attachment still exists, and the reference lasts no longer than that annotation.
    FileAttachmentAnnotation& Attachment() const
    {
        return *dynamic_cast<FileAttachmentAnnotation*>(Item(QStringLiteral("att"))->GetAnnotation().get());
    }
    // Hidden files are listed too, so a copy cannot go unnoticed because of its name.
    QStringList TempFiles() const { return QDir(GetTempDirPath()).entryList(QDir::Files | QDir::Hidden); }
};

// Answers first No and then Yes on the same attachment. Its name tries to climb out of the folder
// with "../../x", and the checks cover the folder, the name, the mode and the contents of the
// copy.
TEST_F(AttachmentTest, OpeningAsksFirstThenOpensAPrivateCopyUnderTheBareName)
{
    // Ctrl and click opens as Alt and click does.
    for (const Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(key == Qt::AltModifier ? "Alt" : "Ctrl");
        questions.clear();
        ShowAttachment("../../x", "hello");
        DesktopUrlRecorder urls;
        // Compared after the No below: the question has to come before the copy is made, so a
        // refusal leaves no file behind.
        const QStringList before = TempFiles();
        answer = QuestionMessageDialog::No;
        FollowClick(110, 110, key);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(TempFiles(), before);
        EXPECT_TRUE(urls.GetOpened().isEmpty());

        answer = QuestionMessageDialog::Yes;
        FollowClick(110, 110, key);
        ASSERT_EQ(urls.GetOpened().size(), 1);
        const QString path = urls.GetOpened()[0].toLocalFile();
        // Both sides are made canonical, since the temporary folder may be reached through a
        // symbolic link and the plain texts would then differ.
        EXPECT_EQ(QFileInfo(path).canonicalPath().toStdString(), QDir(GetTempDirPath()).canonicalPath().toStdString());
        // Of "../../x" just the last part is left, with the tilde put before it.
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("~x"));
        struct stat st {};
        // Read with stat to see the exact bits: 0600 leaves the copy to its owner, and the mask
        // 07777 would show set-id or sticky bits as well.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("hello"));
        EXPECT_EQ(Bytes(), original);
        // Removed so that the second key starts without a copy in the way; with the first one
        // still there, the new copy would get a numbered name.
        QFile::remove(path);
    }
}

// A click that opens an attachment (Alt or Ctrl held) selects the item
// alone, whichever key: Ctrl there is not the selection's Ctrl+click, which
// would take the item out again on the second click.
TEST_F(AttachmentTest, AClickThatOpensSelectsTheItemAloneWithEitherKey)
{
    for (const Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(key == Qt::AltModifier ? "Alt" : "Ctrl");
        ShowAttachment("data.txt", "d");
        DesktopUrlRecorder urls;
        // With No the click ends at the question, and the selection can be looked at without a
        // file being opened.
        answer = QuestionMessageDialog::No;
        questions.clear();
        AnnotationViewItem* item = Item(QStringLiteral("att"));
        ASSERT_NE(item, nullptr);
        // The second click is the one that counts: a Ctrl+click treated as a toggle would select
        // on the first and clear the selection on the second.
        for (int click = 1; click <= 2; ++click) {
            FollowClick(110, 110, key);
            EXPECT_EQ(questions.size(), click);
            ASSERT_EQ(Controller().GetSelectedItems().size(), 1) << "click " << click;
            EXPECT_EQ(Controller().GetSelectedItems()[0], item);
        }
        EXPECT_TRUE(urls.GetOpened().isEmpty());
    }
}

// With the erase tool a click deletes the attachment, whatever key is
// held: the deleted annotation's file is neither opened nor saved.
TEST_F(AttachmentTest, TheEraseToolDeletesWithoutOpeningOrSaving)
{
    // Writes into the list of questions, so the single check for an empty list below covers both
    // opening and saving. The empty answer means that the dialog was cancelled.
    const SaveFileNameFunction oldSave = SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) {
        questions << QStringLiteral("save");
        return QString();
    });
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::AltModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier),
                                             Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier)}) {
        SCOPED_TRACE(int(keys));
        ShowAttachment("data.txt", "d");
        DesktopUrlRecorder urls;
        // Yes would let an opening go through, so the empty list of addresses means that none was
        // tried.
        answer = QuestionMessageDialog::Yes;
        questions.clear();
        view->SetInteractionMode(InteractionMode{3, 0, 11, 0});
        Click(At(110, 110), keys);
        Settle();
        EXPECT_EQ(Item(QStringLiteral("att")), nullptr);
        EXPECT_EQ(Stack().GetCount(), 1);
        EXPECT_TRUE(questions.isEmpty()) << questions.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(urls.GetOpened().isEmpty());
    }
    SetSaveFileNameFunction(oldSave);
}

// Calls the item's static function directly instead of clicking, as only the names of the copies
// matter here.
TEST_F(AttachmentTest, TheOpenedCopyIsNamedWithALeadingTilde)
{
    // report.txt opens as ~report.txt of the private folder; a second open
    // while the first copy is there takes a numbered name.
    ShowAttachment("report.txt", "text");
    DesktopUrlRecorder urls;
    answer = QuestionMessageDialog::Yes;
    FileAttachmentAnnotationViewItem::OpenAttachment(Attachment(), nullptr);
    FileAttachmentAnnotationViewItem::OpenAttachment(Attachment(), nullptr);
    ASSERT_EQ(urls.GetOpened().size(), 2);
    const QString folder = QDir(GetTempDirPath()).canonicalPath();
    // The number goes before the ending, so the second copy still opens with the program for .txt
    // files.
    const QStringList expected{QStringLiteral("~report.txt"), QStringLiteral("~report (2).txt")};
    for (int k = 0; k < 2; ++k) {
        const QFileInfo copy(urls.GetOpened()[k].toLocalFile());
        EXPECT_EQ(copy.canonicalPath(), folder);
        EXPECT_EQ(copy.fileName(), expected[k]);
        QFile::remove(copy.filePath());
    }
}

// Three ways for a file to count as a program: by its ending (.desktop), by the ELF mark at the
// start of something called report.txt, and by a first line with "#!" in a file without an ending.
// The answer is Yes, so the refusal does not depend on the user.
TEST_F(AttachmentTest, ProgramsAreNeverOpened)
{
    // The literal is split after \x7f because the E of ELF is itself a hex digit and would be
    // drawn into the escape. The length 7 counts the byte 7f, the three letters and the three
    // bytes after them.
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"start.desktop", "[Desktop Entry]\nExec=sh\n"}, {"report.txt", std::string("\x7f" "ELF\2\1\1", 7)},
             {"notes", "#!/bin/sh\necho\n"}}) {
        SCOPED_TRACE(name);
        ShowAttachment(name, data);
        DesktopUrlRecorder urls;
        answer = QuestionMessageDialog::Yes;
        messages.clear();
        FileAttachmentAnnotationViewItem::OpenAttachment(Attachment(), nullptr);
        EXPECT_TRUE(urls.GetOpened().isEmpty());
        // The user is told once, and as the next checks show, no copy stays in the folder, neither
        // under the bare name nor with the tilde.
        EXPECT_EQ(messages.size(), 1);
        const QString bare = QString::fromStdString(name);
        EXPECT_FALSE(QFile::exists(GetTempDirPath() + QLatin1Char('/') + bare));
        EXPECT_FALSE(QFile::exists(GetTempDirPath() + QStringLiteral("/~") + bare));
    }
}

// Makes the write fail by a limit on the size of files. SIGXFSZ has to be ignored before the limit
// is set: its default action ends the process, while an ignored one lets the write return an error
// that the program can handle.
TEST_F(AttachmentTest, SavingOverAFileReplacesItOnlyWhenTheCopyIsComplete)
{
    // 4096 bytes, far more than the limit of 16 set below, so the copy is certain to fail after it
    // was begun.
    ShowAttachment("data.txt", std::string(4096, 'a'));
    const QString target = Put("kept.txt", "the user's file");
    // The first answer is the target; asked again, the user cancels.
    QStringList proposals;
    // The target is captured by value and the proposals by reference, so the list can be read
    // after the call. Saving asks again after a failure, hence the empty answer the second time:
    // it stands for a cancel and ends the asking.
    SetSaveFileNameFunction([target, &proposals](QWidget*, const QString& proposal, const QString&) {
        proposals.append(proposal);
        return proposals.size() == 1 ? target : QString();
    });
    // Writes fail: the old file stays as it was.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again afterwards. The limit holds for the whole process, which is why it
    // is set around the one call only.
    rlimit small{16, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    FileAttachmentAnnotationViewItem::SaveAttachmentAs(Attachment(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old contents are still whole, so the copy was not written straight into the target.
    EXPECT_EQ(kept.readAll(), QByteArray("the user's file"));
    kept.close();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Cannot access file: ") + target);
    // After the failure the same path is proposed again.
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_TRUE(proposals[0].endsWith(QStringLiteral("/data.txt")));
    EXPECT_EQ(proposals[1], target);
    // From here on each request gets the target as its answer; the former function would cancel,
    // as it has been asked twice already.
    SetSaveFileNameFunction([target](QWidget*, const QString&, const QString&) { return target; });
    // The unfinished copy must be gone too. Files with ".kept" in the name are looked for, hidden
    // ones included; the target "kept.txt" does not match, as no dot stands before its name.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Hidden | QDir::Files).filter(".kept").size(), 0);
    // Alt+Shift+click saves; so does Ctrl+Shift+click.
    for (const Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(key == Qt::AltModifier ? "Alt" : "Ctrl");
        // The old contents are written back for each key, so the second round cannot pass on what
        // the first one saved.
        ASSERT_TRUE(Tavro::Test::WriteFile(target.toStdString(), "the user's file"));
        FollowClick(110, 110, key | Qt::ShiftModifier);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(4096, 'a'));
        // Closed at the end of each round, because a QFile that is still open cannot be opened
        // again.
        kept.close();
    }
}

// A saved copy is the user's file: it gets the permissions a new file gets
// (the umask's), or keeps those of the file it replaces, not the private
// mode of the export.
TEST_F(AttachmentTest, ASavedCopyTakesTheModeOfANewFileOrOfTheFileItReplaces)
{
    ShowAttachment("data.txt", "attached bytes");
    // The mask is put back however the test ends.
    struct MaskFor {
        // umask sets the new mask and returns the former one in the same call, so there is no
        // other moment at which it could be read.
        explicit MaskFor(mode_t mask) : old(::umask(mask)) {}
        ~MaskFor() { ::umask(old); }
        const mode_t old;
    } const mask(027);
    const struct {
        const char* name;
        int existingMode;  // -1: no file there yet
        mode_t expected;
    } cases[] = {
        {"new.txt", -1, 0640},
        {"shared.txt", 0664, 0664},
        {"private.txt", 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put always makes a file. For the case of a new one it is removed again just below, which
        // leaves the path with nothing at it.
        const QString target = Put(c.name, "old");
        if (c.existingMode < 0) {
            ASSERT_TRUE(QFile::remove(target));
        } else {
            // Set by chmod, which does not look at the umask, so the mode is exactly the one in
            // the table.
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.existingMode)), 0);
        }
        SetSaveFileNameFunction([target](QWidget*, const QString&, const QString&) { return target; });
        FileAttachmentAnnotationViewItem::SaveAttachmentAs(Attachment(), nullptr);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("attached bytes"));
    }
    // None of the three saves had anything to report.
    EXPECT_TRUE(messages.isEmpty());
}

// The checks of write permission see the file's mode bits even when the
// tests run as root: the thread's override of them is off for the scope.
class FileModesApply {
public:
    // Takes the rights away for the calling thread, which the zero pid in the header stands for.
    // Should the reading or the setting fail, changed stays false and the destructor leaves
    // everything as it is.
    FileModesApply()
    {
        // Version 3 of the interface passes each set of capabilities as two words of 32 bits,
        // which is why both arrays have two elements.
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        // The three capabilities have numbers below 32, so they are all in the first word. Only
        // the effective set is reduced; they stay in the permitted set, and that is what allows
        // the destructor to take them up again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        changed = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~FileModesApply()
    {
        if (changed) ::syscall(SYS_capset, &header, saved);
    }
    // A copy would put the saved rights back twice, the first time while the other object still
    // counts on their being off.
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    // True only once the reduced set is in force, so that only a change that was made is taken
    // back.
    bool changed = false;
};

// A file the user may not write is not replaced (a rename in a writable
// folder could): the user is told and asked again.
TEST_F(AttachmentTest, AFileTheUserMayNotWriteIsNotReplaced)
{
    ShowAttachment("data.txt", "attached bytes");
    const QString target = Put("locked.txt", "the user's file");
    // Readable for all and writable for none, while the folder remains writable: a copy renamed
    // over the file would succeed if the mode were not looked at first.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    QStringList proposals;
    SetSaveFileNameFunction([target, &proposals](QWidget*, const QString& proposal, const QString&) {
        proposals.append(proposal);
        return proposals.size() == 1 ? target : QString();
    });
    {
        // The scope holds the one call under test. The reading, the checks and the chmod at the
        // end run with the usual rights again.
        const FileModesApply modes;
        FileAttachmentAnnotationViewItem::SaveAttachmentAs(Attachment(), nullptr);
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's file"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Cannot access file: ") + target);
    // Asked twice: first for the place, then again after the message, with the refused path as the
    // new proposal. The empty second answer ends it.
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_EQ(proposals[1], target);
    // The refusal leaves no half-made copy beside the file, not even a hidden one.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Hidden | QDir::Files).filter(".locked").size(), 0);
    ::chmod(QFile::encodeName(target).constData(), 0644);
}

// Replacing a file that has other hard links says so: those names keep the
// old contents.
TEST_F(AttachmentTest, ReplacingAHardLinkedFileSaysTheOtherNamesKeepTheOldContents)
{
    ShowAttachment("data.txt", "attached bytes");
    const QString target = Put("linked.txt", "the user's file");
    const QString other = QFileInfo(target).absolutePath() + QStringLiteral("/other name.txt");
    // link() fails when the new name is taken already, so a file left by an earlier run is cleared
    // away first.
    QFile::remove(other);
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);
    SetSaveFileNameFunction([target](QWidget*, const QString&, const QString&) { return target; });
    FileAttachmentAnnotationViewItem::SaveAttachmentAs(Attachment(), nullptr);
    QFile saved(target), kept(other);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    // The two names hold different contents now: the target was given a new file, and the old one
    // lives on under the other name.
    EXPECT_EQ(saved.readAll(), QByteArray("attached bytes"));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's file"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(target)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("hard links"))) << messages[0].toStdString();
    // A file with no other name is replaced without a word.
    messages.clear();
    // The first save has put a fresh file at the target, whose only name is the target itself. The
    // second one therefore finds no other links and has nothing to say, although the other file
    // still exists.
    FileAttachmentAnnotationViewItem::SaveAttachmentAs(Attachment(), nullptr);
    EXPECT_TRUE(messages.isEmpty());
}

// Uses the wrapper directly for the name, the icon and the export, and in between the window's
// command for the icon, to see that both ways change the same entry.
TEST_F(AttachmentTest, IconAndExportThroughTheWrapper)
{
    ShowAttachment("data.txt", "attached bytes");
    FileAttachmentAnnotation& attachment = Attachment();
    EXPECT_EQ(attachment.GetType(), AnnotationType::FileAttachment);
    EXPECT_EQ(attachment.GetFileName(), QStringLiteral("data.txt"));
    EXPECT_EQ(attachment.GetIconType(), QStringLiteral("PushPin"));
    // The icon it has already: the document saves as it was read.
    attachment.SetIconType(QStringLiteral("PushPin"));
    EXPECT_EQ(Bytes(), original);
    for (const QString& icon : {QStringLiteral("Paperclip"), QStringLiteral("Graph"), QStringLiteral("Tag")}) {
        attachment.SetIconType(icon);
        EXPECT_EQ(attachment.GetIconType(), icon);
    }
    // Three icons were set one after another, and the saved file must hold the last alone: a
    // /Graph in it would mean that an older value was written along.
    const std::string saved = Bytes();
    EXPECT_NE(saved.find("/Name /Tag"), std::string::npos);
    EXPECT_EQ(saved.find("/Name /Graph"), std::string::npos);
    // The icon command of the window: one undo step back and forth.
    Controller().SelectItems({Item(QStringLiteral("att"))});
    Controller().OnFileAttachmentIconNameChangedInView(QStringLiteral("Paperclip"));
    // Read through a fresh look-up, so it is the annotation behind the item at this moment that is
    // asked, after the command as after undo and redo.
    EXPECT_EQ(Attachment().GetIconType(), QStringLiteral("Paperclip"));
    Stack().Undo();
    EXPECT_EQ(Attachment().GetIconType(), QStringLiteral("Tag"));
    Stack().Redo();
    EXPECT_EQ(Attachment().GetIconType(), QStringLiteral("Paperclip"));

    const QString good = QDir(GetTempDirPath()).filePath(QStringLiteral("exported.txt"));
    // A file left from before would make the check of the export meaningless, so the path is
    // cleared first.
    QFile::remove(good);
    attachment.ExportFile(good);
    QFile written(good);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("attached bytes"));
    written.close();
    QFile::remove(good);
    // A folder that does not exist: logged, nothing raised, nothing written.
    const QString bad = QDir(GetTempDirPath()).filePath(QStringLiteral("no-such-folder/exported.txt"));
    // The call has to return normally: an exception here would fail the test by itself.
    attachment.ExportFile(bad);
    EXPECT_FALSE(QFile::exists(bad));
}

// Catches the text on its way to the tooltip through the item's signal, so no tooltip has to
// appear on screen.
TEST_F(AttachmentTest, TheHoverTextNamesAltAndCtrl)
{
    ShowAttachment("data.txt", "d");
    AnnotationViewItem* item = Item(QStringLiteral("att"));
    ASSERT_NE(item, nullptr);
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    QString shown;
    QObject::connect(item, &AnnotationViewItem::ShowAnnotationToolTip,
                     [&](const AnnotationToolTipData& data, AnnotationViewItem*) { shown = data.content; });
    // The hover event is sent to the item directly and does not depend on where the real pointer
    // is.
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    item->scene()->sendEvent(item, &enter);
    // Only the end is compared, as what comes before the hint is not the matter of this test.
    EXPECT_TRUE(shown.endsWith(QStringLiteral(
        "\nTo \"Open\" press \"Alt\" or \"Ctrl\" and click Left Mouse Button. To \"Save As..\" press \"Alt + "
        "Shift\" or \"Ctrl + Shift\" and click Left Mouse Button.")))
        << shown.toStdString();
}

// ---------------------------------------------------------------- drags

struct DragCase {
    const char* annotation;
    double zoom;
    int turns;
};

// Three kinds of annotation at two zooms and with the view upright and turned, twelve rounds in
// all. In each one a drag by a known offset is followed by a second one far past the right edge.
TEST_F(AnnotationPlacedTest, FreeTextsCaretsAndAttachmentsMoveByTheDraggedOffsetAndStopAtThePageEdge)
{
    const std::vector<const char*> kinds = {
        "/Subtype /FreeText /Rect [100 100 160 130] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi) /NM (it)",
        "/Subtype /Caret /Rect [100 100 120 120] /NM (it)",
        "/Subtype /FileAttachment /Rect [100 100 120 120] /Name /PushPin /NM (it)",
    };
    for (const char* kind : kinds)
        for (const double zoom : {1.0, 2.0})
            for (const int turns : {0, 1}) {
                SCOPED_TRACE(testing::Message() << kind << " zoom " << zoom << " turns " << turns);
                Show({{kPage, {kind}}}, zoom, turns);
                AnnotationViewItem* item = Item(QStringLiteral("it"));
                ASSERT_NE(item, nullptr);
                // The rectangle in PDF space before the drag. The expected places are differences
                // from it, so the same numbers hold for each kind, zoom and turn.
                const auto r0 = RectOf(QStringLiteral("it"));
                Controller().SelectItems({item});
                view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
                // Icons keep upright when the view turns: the press goes to
                // where the item shows, the pointer moves by a page offset.
                const auto grab = [&] {
                    AnnotationViewItem* shown = Item(QStringLiteral("it"));
                    return SceneToViewport(shown->mapToScene(shown->boundingRect().center()));
                };
                const QPoint from = grab();
                // The offset is 40 points to the right and 30 up on the page. Taking it as the
                // difference of two points through At carries it through zoom and turn, whatever
                // direction that is on screen.
                Drag(from, from + At(140, 130) - At(100, 100));
                ASSERT_TRUE(Settle());
                const auto r1 = RectOf(QStringLiteral("it"));
                // The slack shrinks with the zoom, since one viewport pixel covers fewer points:
                // 1.5 points at zoom 1 and 1 point at zoom 2.
                EXPECT_NEAR(r1.x0 - r0.x0, 40, 0.5 + 1 / zoom);
                EXPECT_NEAR(r1.y0 - r0.y0, 30, 0.5 + 1 / zoom);
                // Far past the right edge: it stops there.
                Controller().SelectItems({Item(QStringLiteral("it"))});
                // The item has moved since the first drag, so the place to grab it is worked out
                // again.
                const QPoint again = grab();
                // 1000 points to the right and none upwards. The right edge has to end at the
                // page's 400, and the height must stay what the first drag made it.
                Drag(again, again + At(1100, 100) - At(100, 100));
                ASSERT_TRUE(Settle());
                const auto r2 = RectOf(QStringLiteral("it"));
                EXPECT_NEAR(r2.x1, 400, 0.5 + 1 / zoom);
                EXPECT_NEAR(r2.y0, r1.y0, 0.5 + 1 / zoom);
            }
}

// A group gives each member its outline back as the member's item lays it:
// the outlines of a note and of a free text (shown only while they are
// dragged) stay hidden once the selection ends, and a turned stamp left
// alone in the selection shows its outline where, and as turned as, it was.
TEST_F(AnnotationPlacedTest, AGroupGivesEachMemberItsOutlineBackWhereItsItemLaysIt)
{
    Show({{kPage,
           {"/Subtype /Stamp /Rect [100 100 250 150] /Name /Draft /NM (st)",
            "/Subtype /FreeText /Rect [250 250 330 280] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi) /NM (ft)",
            "/Subtype /Text /Rect [40 300 60 320] /NM (nt)"}}});
    auto* stamp = qobject_cast<StampAnnotationViewItem*>(Item(QStringLiteral("st")));
    AnnotationViewItem* text = Item(QStringLiteral("ft"));
    AnnotationViewItem* note = Item(QStringLiteral("nt"));
    ASSERT_TRUE(stamp != nullptr && text != nullptr && note != nullptr);
    ASSERT_TRUE(text->GetPrediction() != nullptr && note->GetPrediction() != nullptr);
    // SetRotate changes the annotation alone; UpdateGeometry makes the item lay its outline at the
    // new angle, which is then taken as the reference.
    std::dynamic_pointer_cast<StampAnnotation>(stamp->GetAnnotation())->SetRotate(30);
    stamp->UpdateGeometry();
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Controller().SelectItems({stamp});
    AnnotationViewPrediciton* outline = stamp->TurnedOutline();
    ASSERT_TRUE(outline->isVisible());
    // Taken while the stamp is selected alone, before there is any group. Place and turn are
    // compared with these two values each time the stamp is left alone again.
    const QRectF placed = outline->sceneBoundingRect();
    const qreal turn = outline->rotation();
    // With a turn of 0 a group that lost the angle would pass unnoticed, so the test insists on a
    // real one.
    ASSERT_NE(turn, 0);
    // Ctrl+Space is sent to the item and takes it into the selection beside what is there, without
    // a click whose place would matter.
    const auto toggle = [&](AnnotationViewItem* item) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
        view->GetGraphicsView()->scene()->sendEvent(item, &key);
    };
    // A Ctrl+click on a member of the group takes it out.
    const auto takeOut = [&](AnnotationViewItem* item) {
        // The event goes to the group item, which stands over its members, and the scene position
        // tells it which member is meant. The position is given in the group's own coordinates as
        // well, since the event is sent by hand and nobody fills it in.
        AnnotationGroupItem* group = Controller().GetGroupItem();
        // Inside a lambda a failed ASSERT leaves only the lambda; the checks after the two calls
        // notice that the group is still there.
        ASSERT_NE(group, nullptr);
        const QPointF at = item->mapToScene(item->GetRect().center());
        for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setLastScenePos(at);
            e.setPos(group->mapFromScene(at));
            e.setButton(Qt::LeftButton);
            e.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
            e.setModifiers(Qt::ControlModifier);
            view->GetGraphicsView()->scene()->sendEvent(group, &e);
        }
    };
    const auto expectPlaced = [&] {
        EXPECT_TRUE(outline->isVisible());
        EXPECT_NEAR(outline->rotation(), turn, 1e-9);
        // The rectangle on the scene covers position and size together, whatever item is the
        // outline's parent at the time.
        const QRectF now = outline->sceneBoundingRect();
        EXPECT_NEAR(now.left(), placed.left(), 1e-6);
        EXPECT_NEAR(now.top(), placed.top(), 1e-6);
        EXPECT_NEAR(now.right(), placed.right(), 1e-6);
        EXPECT_NEAR(now.bottom(), placed.bottom(), 1e-6);
    };
    // Both endings run on the same document, so the second starts from what the first left behind,
    // which must not disturb it.
    for (const char* ending : {"cleared", "members taken out"}) {
        SCOPED_TRACE(ending);
        Controller().SelectItems({stamp});
        toggle(text);
        toggle(note);
        ASSERT_NE(Controller().GetGroupItem(), nullptr);
        ASSERT_EQ(Controller().GetGroupItem()->GetItems().size(), 3);
        if (std::string(ending) == "cleared") {
            // With nothing selected any more the stamp's outline is hidden along with the other
            // two.
            Controller().ClearSelection(true);
            EXPECT_FALSE(outline->isVisible());
        } else {
            // After the note goes, stamp and text are still a group; after the text goes, one
            // member is left and the group is dissolved. The outline has to be handed back at that
            // moment, with the stamp still selected.
            takeOut(note);
            takeOut(text);
            ASSERT_EQ(Controller().GetGroupItem(), nullptr);
            ASSERT_EQ(Controller().GetSelectedItems().size(), 1);
            expectPlaced();
        }
        // Checked after both endings: a group shows these outlines as its members', and leaving
        // them shown would put frames around items that are no longer selected.
        EXPECT_FALSE(text->GetPrediction()->isVisible());
        EXPECT_FALSE(note->GetPrediction()->isVisible());
    }
}

// A free text's outline is its text box and callout: dragged far past the
// page's right edge, the box (not the margins around it) stops there.
TEST_F(AnnotationPlacedTest, AFreeTextStopsWithItsTextBoxOnThePageEdge)
{
    // Margins at none, one or all sides, and one case with a callout line. With /RD [0 0 10 0] the
    // box ends at 150 while the rectangle ends at 160, so when the box stops at 400 the rectangle
    // reaches 410, past the page.
    for (const char* extra : {"", " /RD [0 0 10 0]", " /RD [5 5 20 5]", " /RD [0 0 10 0] /CL [90 110 95 115 100 115]"}) {
        SCOPED_TRACE(extra);
        Show({{kPage,
               {std::string("/Subtype /FreeText /Rect [80 100 160 130] /DA (0 0 0 rg /Helv 12 Tf) /Contents (Hi) "
                            "/NM (it)") + extra}}});
        AnnotationViewItem* item = Item(QStringLiteral("it"));
        ASSERT_NE(item, nullptr);
        // Reads the text box without its margins from the annotation as it is now. An annotation
        // of another type gives an empty rectangle, which the checks below would not accept.
        const auto box = [&] {
            auto* text = dynamic_cast<FreeTextAnnotation*>(Item(QStringLiteral("it"))->GetAnnotation().get());
            return text != nullptr ? text->GetInnerRect() : RectXUS(0, 0, 0, 0);
        };
        const RectXUS b0 = box();
        Controller().SelectItems({item});
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        const QPoint from = SceneToViewport(item->mapToScene(item->boundingRect().center()));
        Drag(from, from + At(1100, 100) - At(100, 100));
        ASSERT_TRUE(Settle());
        const RectXUS b1 = box();
        EXPECT_NEAR(b1.x1, 400, 1.5);
        // The box has to be moved and not squeezed against the edge, so its width is held to a
        // hundredth of a point while the place has the usual slack for pixels.
        EXPECT_NEAR(b1.x1 - b1.x0, b0.x1 - b0.x0, 0.01);
        // The drag has no upward part, so stopping at the right edge must not shift the box up or
        // down.
        EXPECT_NEAR(b1.y0, b0.y0, 1.5);
    }
}

}  // namespace
