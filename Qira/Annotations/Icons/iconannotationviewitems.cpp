/*
 * Gives free texts and file attachments what they need beyond the plain drag. A free text's
 * ResetPrediction shapes the outline from the annotation's text box, callout and line ending, then
 * rebuilds the selection path and full rectangle, which also draw on the item's own copy of the
 * callout. A file attachment lets the drag's release finish first and then, on Alt or Ctrl,
 * exports the file: to a temporary copy that the desktop opens, or with Shift to a path the user
 * picks. Export errors in both are logged and shown to the user.
 */
#include "Qira/Annotations/Icons/iconannotationviewitems.h"

#include <algorithm>
#include <cmath>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/lineendings.h"
#include "Qira/Common/ProgramFiles.h"
#include "Qira/Annotations/Shapes/rotationhandle.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/io/RandomBytes.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Qira {

// ---------------------------------------------------------------- free texts

FreeTextAnnotationViewItemPrediction::FreeTextAnnotationViewItemPrediction(QGraphicsItem* parent)
    : DraggedAnnotationPrediction(parent)
{
}

void FreeTextAnnotationViewItemPrediction::SetShape(const QRectF& box, const QVector<QPointF>& points, int style,
                                                    double width, const Qira::DashPattern& dashes)
{
    // Must come before rect changes at the end, since the outline's boundingRect returns rect.
    prepareGeometryChange();
    textBox = box;
    callout = points;
    lineEnding = style;
    lineWidth = width;
    dashPattern = dashes;
    // The outline is what it shows: the callout and the text box (not the
    // annotation's whole rectangle, whose margins stay off the page edge).
    QPolygonF all(points);
    // Two opposite corners are enough for the box, as only the bounds are taken: a box from (10,
    // 10) to (50, 30) with a callout starting at (0, 60) and its other points within the box gives
    // (0, 10) to (50, 60).
    all << box.topLeft() << box.bottomRight();
    rect = all.boundingRect();
}

void FreeTextAnnotationViewItemPrediction::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::blue, AnnotationViewItem::GetFramePenWidth(), Qt::DashLine, Qt::RoundCap);
    pen.setCosmetic(true);
    // The border's own dashes where a pen can take them; a solid border, or
    // dashes a pen cannot draw, keep the outline's plain dashes.
    QPen bordered = pen;
    ApplyDashPattern(bordered, dashPattern);
    if (bordered.style() != Qt::SolidLine) pen = bordered;
    painter->setClipRect(rect.adjusted(-1, -1, 1, 1));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(textBox);
    // Without a callout of two or three points only the box is drawn. The return also guards the
    // reads of callout[0] and callout[1] below.
    if (callout.size() < 2 || callout.size() > 3) return;
    painter->drawPolyline(callout.data(), int(callout.size()));
    // The ending at the callout's start point, from its key points: a
    // circle's second point holds its radii.
    namespace E = Annotations;
    // The style is kept as a plain int; a value that no case below names draws no ending.
    const auto style = E::LINE_ENDING_STYLE(lineEnding);
    const QVector<QPointF> ending = E::GetLineEndingPoints(QLineF(callout[0], callout[1]), style, lineWidth, 9.0);
    switch (style) {
    case E::Square:
    case E::Diamond:
    case E::ClosedArrow:
    case E::RClosedArrow:
        // Closed endings show their edge only, so the page stays visible through them.
        painter->setBrush(Qt::transparent);
        painter->drawPolygon(ending.data(), int(ending.size()), Qt::OddEvenFill);
        break;
    case E::Circle:
        if (ending.size() == 2) painter->drawEllipse(ending[0], ending[1].x(), ending[1].y());
        break;
    case E::OpenArrow:
    case E::Butt:
    case E::ROpenArrow:
    case E::Slash: painter->drawPolyline(ending.data(), int(ending.size())); break;
    default: break;
    }
}

FreeTextAnnotationViewItem::FreeTextAnnotationViewItem(AnnotationPtr annotation_, BasicPageItem* pageItem_,
                                                       QGraphicsItem* parent)
    : DraggedAnnotationViewItem(annotation_, pageItem_, parent, false,
                                new FreeTextAnnotationViewItemPrediction(parent))
{
    // hoverMoveEvent asks hasFocus(), and an item without this flag cannot get the focus.
    setFlag(QGraphicsItem::ItemIsFocusable);
    // The base constructor could only run its own ResetPrediction, which gives a bare rectangle;
    // this call adds the text box and callout.
    ResetPrediction();
}

QPainterPath FreeTextAnnotationViewItem::shape() const
{
    QPainterPath path;
    // The whole rectangle takes clicks, including the empty space between the text box and the
    // callout.
    path.addRect(rect);
    return path;
}

void FreeTextAnnotationViewItem::ResetPrediction()
{
    // The base clears the drag's position and sets the plain rectangle. That rectangle stays when
    // the annotation or the outline is of another kind; otherwise SetShape replaces it.
    DraggedAnnotationViewItem::ResetPrediction();
    auto* outline = dynamic_cast<FreeTextAnnotationViewItemPrediction*>(prediction);
    auto* text = dynamic_cast<FreeTextAnnotation*>(annotation.get());
    if (outline == nullptr || text == nullptr) return;
    // The layer's coordinates are the page item's; a free text kept upright
    // on its turned page shows its box and callout where its unturned
    // drawing puts them.
    const auto shown = [&](const PointXUS& p) {
        const PointXUS q = text->ShownPointOf(p);
        return BasicPageItem::PointsToPixels(QPointF(q.x, q.y));
    };
    const RectXUS box = text->GetInnerRect();
    // A turn can swap the corners: shown at (50, 30) and (10, 10) they make a width of -40, which
    // normalized() turns into the box from (10, 10) to (50, 30).
    const QRectF textBox = QRectF(shown({box.x0, box.y0}), shown({box.x1, box.y1})).normalized();
    QVector<QPointF> callout;
    for (const PointXUS& p : text->GetCalloutCoordinates()) callout.append(shown(p));
    // Style and width are kept in the item because RebuildSelection and SetCalloutLine read them
    // from there; they must be set before RebuildSelection runs.
    lineEndingStyle = text->GetLineEndingStyle();
    lineWidth = annotation->GetBorderLineWidth();
    outline->SetShape(textBox, callout, lineEndingStyle, lineWidth, annotation->GetBorderDashPattern());
    // Until a callout is set the selection and the full rectangle are the
    // text box's, so that an edit area moved reports the border moved alike.
    RebuildSelection();
}

QRectF FreeTextAnnotationViewItem::TextBoxInItem() const
{
    const auto* text = dynamic_cast<const FreeTextAnnotation*>(annotation.get());
    return text != nullptr ? MapRectToItem(text->GetInnerRect()) : QRectF();
}

void FreeTextAnnotationViewItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // The callout's start point and knee are the ones a drag would take.
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (hasFocus()) {
        // Points are tried from the start and the first one nearer than 4 units decides. The
        // callout's end, at index 2, stops the search too but leaves the arrow cursor, because it
        // follows the text box.
        for (int i = 0; i < calloutLine.size(); ++i) {
            if (QLineF(calloutLine[i], event->pos()).length() < 4) {
                if (i <= 1) shape = Qt::SizeAllCursor;
                break;
            }
        }
    }
    setCursor(shape);
    DraggedAnnotationViewItem::hoverMoveEvent(event);
}

void FreeTextAnnotationViewItem::UpdateFocus(QFocusEvent* e)
{
    // The event is passed on as this item's loss of focus only when the item does not hold the
    // focus itself; a null event is dropped.
    if (!hasFocus() && e != nullptr) focusOutEvent(e);
}

void FreeTextAnnotationViewItem::SetLineEnding(QPainterPath path)
{
    lineEndingPath = path;
    update();
}

void FreeTextAnnotationViewItem::SetCalloutLine(QVector<PointXUS> points)
{
    try {
        if (calloutLine.isEmpty()) return;
        calloutLine = MapPointsToItem(points);
        if (auto* outline = dynamic_cast<FreeTextAnnotationViewItemPrediction*>(prediction)) {
            QVector<QPointF> inOutline;
            // The outline is a sibling with its own position and transform, so the item's points
            // have to be mapped over to it.
            for (const QPointF& p : calloutLine) inOutline.append(outline->mapFromItem(this, p));
            outline->SetShape(outline->GetTextBox(), inOutline, lineEndingStyle, lineWidth,
                              annotation ? annotation->GetBorderDashPattern() : Qira::DashPattern());
            outline->update();
        }
        // The ending takes its direction from the first segment, so with fewer than two points
        // there is none and the path is emptied.
        lineEndingPath = calloutLine.size() >= 2
                             ? Annotations::CreateLineEndingPath(QLineF(calloutLine[0], calloutLine[1]),
                                                                 Annotations::LINE_ENDING_STYLE(lineEndingStyle),
                                                                 lineWidth, 9.0)
                             : QPainterPath();
        // Comes after the new calloutLine is stored, since the selection path and full rectangle
        // are built from it.
        RebuildSelection();
        update();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotationViewItem::SetCalloutLine")
}

void FreeTextAnnotationViewItem::RebuildSelection()
{
    const QRectF box = TextBoxInItem();
    selectionPath = QPainterPath();
    selectionPath.addRect(box);
    if (calloutLine.size() >= 2) selectionPath.addPath(CalloutBand(calloutLine));
    QPolygonF all(calloutLine);
    if (calloutLine.size() >= 2) {
        const auto style = Annotations::LINE_ENDING_STYLE(lineEndingStyle);
        QVector<QPointF> ending =
            Annotations::GetLineEndingPoints(QLineF(calloutLine[0], calloutLine[1]), style, lineWidth, 9.0);
        // A circle's ending is its centre and its radii, and radii are no point to take bounds
        // from. They become two opposite corners: centre (20, 20) with radii (4, 4) gives (16, 16)
        // and (24, 24).
        if (style == Annotations::Circle && ending.size() == 2) {
            const QPointF centre = ending[0], radii = ending[1];
            ending[1] = centre - radii;
            ending.append(centre + radii);
        }
        all << QPolygonF(ending);
    }
    all << box.topLeft() << box.bottomRight();
    // ProcessEditRectPositionChange measures against this rectangle to tell how far the border has
    // to follow.
    fullRect = all.boundingRect();
}

QPainterPath FreeTextAnnotationViewItem::CalloutBand(const QVector<QPointF>& input, double halfWidth, double extend)
{
    // Repeated neighbours are dropped because a segment of length zero would divide by zero in the
    // unit direction below.
    QVector<QPointF> points;
    for (const QPointF& p : input)
        if (points.isEmpty() || points.back() != p) points.append(p);
    QPainterPath band;
    if (points.size() < 2) return band;
    const int segments = int(points.size()) - 1;
    QVector<QLineF> lines;  // lengthened
    QVector<QPointF> normals;
    for (int i = 0; i < segments; ++i) {
        const QLineF seg(points[i], points[i + 1]);
        // u is the segment's unit direction, and the normal is u turned by a quarter and scaled.
        // With the defaults, (0, 0) to (10, 0) is lengthened to (-5, 0) to (15, 0) with normal (0,
        // 3), so the band covers y from -3 to 3.
        const QPointF u = (seg.p2() - seg.p1()) / seg.length();
        lines.append(QLineF(seg.p1() - u * extend, seg.p2() + u * extend));
        normals.append(QPointF(-u.y(), u.x()) * halfWidth);
    }
    // One edge of the band: the first end, a corner for each inner point, and the last end, all
    // shifted by the normal times sign. For (0, 0), (10, 0), (10, 10) and half-width 3 the shifted
    // lines meet at (7, 3) for sign 1 and at (13, -3) for sign -1.
    const auto side = [&](double sign) {
        QVector<QPointF> out;
        out.append(lines[0].p1() + normals[0] * sign);
        for (int j = 1; j < segments; ++j) {
            const QLineF a = lines[j - 1].translated(normals[j - 1] * sign);
            const QLineF b = lines[j].translated(normals[j] * sign);
            QPointF cross;
            // Parallel neighbours have no single crossing, so the joint itself is shifted.
            // Crossings beyond the ends of the segments are accepted, as the outer corner of a
            // bend lies there.
            if (lines[j - 1].angle() == lines[j].angle() || a.intersects(b, &cross) == QLineF::NoIntersection)
                cross = points[j] + normals[j] * sign;
            out.append(cross);
        }
        out.append(lines[segments - 1].p2() + normals[segments - 1] * sign);
        return out;
    };
    const QVector<QPointF> left = side(1), right = side(-1);
    QPolygonF outline(left);
    // The second edge is walked backwards so that the polygon runs round the band instead of
    // crossing itself.
    for (auto it = right.rbegin(); it != right.rend(); ++it) outline << *it;
    band.addPolygon(outline);
    band.closeSubpath();
    return band;
}

int FreeTextAnnotationViewItem::AttachCalloutEnd(QVector<QPointF>& callout, const QRectF& box, int side)
{
    if (callout.size() != 3) return side;
    // The line ends at the box's centre, so a knee outside the box crosses an edge, while a knee
    // inside may cross none and keeps the side passed in. For a box from (0, 0) to (100, 50) and a
    // knee at (150, 25) the right edge is crossed: the result is 10 and the end point becomes
    // (100, 25).
    const QLineF toCentre(callout[1], box.center());
    const struct {
        int code;
        QLineF edge;
    } edges[] = {
        {3, QLineF(box.topLeft(), box.topRight())},
        {10, QLineF(box.topRight(), box.bottomRight())},
        {12, QLineF(box.bottomRight(), box.bottomLeft())},
        {5, QLineF(box.bottomLeft(), box.topLeft())},
    };
    for (const auto& e : edges) {
        QPointF at;
        if (toCentre.intersects(e.edge, &at) == QLineF::BoundedIntersection) {
            side = e.code;
            break;
        }
    }
    switch (side) {
    case 3: callout[2] = QPointF(box.center().x(), box.top()); break;
    case 10: callout[2] = QPointF(box.right(), box.center().y()); break;
    case 12: callout[2] = QPointF(box.center().x(), box.bottom()); break;
    case 5: callout[2] = QPointF(box.left(), box.center().y()); break;
    default: break;
    }
    return side;
}

void FreeTextAnnotationViewItem::ProcessEditRectPositionChange(QRectF n)
{
    try {
        auto* text = dynamic_cast<FreeTextAnnotation*>(annotation.get());
        if (text == nullptr) return;
        n = n.normalized();
        QPolygonF around(calloutLine);
        around << n.topLeft() << n.bottomRight();
        // Worked in numbers for the left edge: with rect at 100, fullRect at 110 and u at 90, the
        // border's left becomes 100 + (90 - 110) = 80, so the margin of 10 is kept.
        const QRectF u = around.boundingRect();
        // The border follows the edit area as far as the area reaches past
        // what the box, callout and ending covered.
        const QRectF border = rect.adjusted(u.left() - fullRect.left(), u.top() - fullRect.top(),
                                            u.right() - fullRect.right(), u.bottom() - fullRect.bottom());
        // A copy is changed and sent with the signal; calloutLine stays as it is, and only
        // calloutSide is updated here.
        QVector<QPointF> callout = calloutLine;
        calloutSide = AttachCalloutEnd(callout, n, calloutSide);
        const RectXUS newEditArea = MapRectToUser(n);
        const RectXUS oldEditArea = text->GetInnerRect();
        const FreeTextAppearanceText oldText = text->GetDefaultAppearance();
        FreeTextAppearanceText newText = oldText;
        // Only the first entry is shifted, by the move of the area's x0 and y0: from x0 72 to 80
        // it gains 8. The other entries go out unchanged, and an empty text stays empty.
        if (!newText.isEmpty()) {
            newText[0].second.x += newEditArea.x0 - oldEditArea.x0;
            newText[0].second.y += newEditArea.y0 - oldEditArea.y0;
        }
        // Nothing is written to the annotation here; the signal carries the old and the new values
        // together.
        emit EditRectChanged(this, text->GetBoundingRect(), oldEditArea, text->GetCalloutCoordinates(), oldText,
                             MapRectToUser(border), newEditArea, MapPointsToUser(callout), newText);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FreeTextAnnotationViewItem::ProcessEditRectPositionChange")
}

// ---------------------------------------------------------------- file attachments

namespace IconItemsDetail {

constexpr const char* kHoverHint =
    "\nTo \"Open\" press \"Alt\" or \"Ctrl\" and click Left Mouse Button. To \"Save As..\" press \"Alt + Shift\" or "
    "\"Ctrl + Shift\" and click Left Mouse Button.";

QString FolderOf(const QString& path)
{
    // The path is made absolute, so a bare file name yields the working directory and the
    // temporary file lands in the target's own folder.
    return QFileInfo(path).absolutePath();
}

// The permissions the saved copy takes: those of the file it replaces, else
// those a new file gets. The export itself is private (0600).
mode_t SavedCopyMode(const QString& target)
{
    struct stat old {};
    // The mask drops the file type and keeps the permission bits: 0100644 gives 0644. stat follows
    // a link, so a linked target lends the mode of the file it points to.
    if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return Varn::IO::NewFileMode();
}

}  // namespace IconItemsDetail

FileAttachmentAnnotationViewItem::FileAttachmentAnnotationViewItem(AnnotationPtr annotation_,
                                                                   BasicPageItem* pageItem_, QGraphicsItem* parent)
    : DraggedAnnotationViewItem(std::move(annotation_), pageItem_, parent, true,
                                new FileAttachmentAnnotationPrediction(parent))
{
}

void FileAttachmentAnnotationViewItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    try {
        const InteractionMode mode = InteractionModeOf(pageItem);
        if (!annotation || (mode.kind != 1 && mode.kind != 2)) return;
        setCursor(Qt::PointingHandCursor);
        AnnotationToolTipData data = MakeToolTipData();
        data.content += QString::fromUtf8(IconItemsDetail::kHoverHint);
        emit ShowAnnotationToolTip(data, this);
        // paint picks its cached image by paintState, so the update below is what shows the
        // change.
        paintState = 1;
        update();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotationViewItem::hoverEnterEvent")
}

void FileAttachmentAnnotationViewItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    DraggedAnnotationViewItem::hoverLeaveEvent(event);
}

bool FileAttachmentAnnotationViewItem::IsProgramFile(const QString& path, const QString& name)
{
    // The refusal is a text giving the reason; an empty one means the file is not a program.
    return !ProgramFileRefusal(path, name).isEmpty();
}

void FileAttachmentAnnotationViewItem::OpenAttachment(FileAttachmentAnnotation& attachment, QWidget* parent)
{
    static constexpr const char* fn = "Corvane::Qira::FileAttachmentAnnotationViewItem::OpenAttachment";
    const QString name = attachment.GetFileName();
    const QString bare = QString::fromStdWString(Varn::DAL::GetSafeFileName(name.toStdWString()));
    // Any answer but yes returns before a file is written.
    if (QuestionMessageDialog::Ask(QObject::tr("Open the attached file \"%1\"?").arg(bare), 3, 2, QString(),
                                   parent) != QuestionMessageDialog::Yes)
        return;
    QString path;
    try {
        // A new file of the private folder, named with a leading tilde (the
        // length kept within a file name's); a taken name gets a number.
        const QString folder = GetTempDirPath();
        const std::wstring copyName = Varn::DAL::GetSafeFileName(L"~" + bare.toStdWString());
        // The loop ends when an export succeeds and sets path. After 1000 taken names it throws,
        // and the handler below reports that like a failed export.
        for (unsigned number = 1; path.isEmpty(); ++number) {
            if (number > 1000) CORVANE_THROW(ERR_FILE_CREATE, fn, folder.toStdWString());
            const QString candidate =
                folder + QLatin1Char('/') + QString::fromStdWString(Varn::DAL::GetNumberedFileName(copyName, number));
            struct stat st {};
            // lstat looks at the name itself, so a link whose target is gone still counts as taken
            // and is not written through.
            if (::lstat(QFile::encodeName(candidate).constData(), &st) == 0) continue;
            attachment.ExportFileOrThrow(candidate);
            path = candidate;
        }
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT(fn), ErrorsToQString(errors));
        ErrorMessageDialog::ShowMessage(QObject::tr("The attached file could not be written: %1").arg(bare), parent);
        return;
    }
    if (PdfDocument* document = attachment.GetDocument()) document->AddTemporaryFile(path);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // The test needs the file on disk, so it follows the export, and it must come before openUrl.
    // A refused copy is removed before the message waits for the user.
    if (IsProgramFile(path, bare)) {
        QFile::remove(path);
        ErrorMessageDialog::ShowMessage(QObject::tr("The attached file is a program and is not opened: %1").arg(bare),
                                        parent);
        return;
    }
    // fromLocalFile keeps characters such as # or ? as part of the path; parsed as a URL string
    // they would cut the name.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void FileAttachmentAnnotationViewItem::SaveAttachmentAs(FileAttachmentAnnotation& attachment, QWidget* parent)
{
    static constexpr const char* fn = "Corvane::Qira::FileAttachmentAnnotationViewItem::SaveAttachmentAs";
    QString proposal =
        QString::fromStdWString(Varn::DAL::GetSafeFileName(attachment.GetFileName().toStdWString()));
    // A target that cannot be written is reported and the user is asked
    // again, with that path proposed.
    for (;;) {
        const QString target = GetSaveFileName(parent, proposal, QObject::tr("All Files (*.*)"));
        // Cancelling the dialog is the way out without saving; after a failure the loop asks
        // again.
        if (target.isEmpty()) return;
        // A fresh file beside the target, renamed over it once complete.
        const QString folder = IconItemsDetail::FolderOf(target);
        // Six random bytes make twelve hex digits, so report.pdf is first written as .report.pdf.
        // followed by those digits. The same folder keeps the rename on one file system.
        const QString temporary = folder + QStringLiteral("/.") + QFileInfo(target).fileName() + QLatin1Char('.') +
                                  QString::fromLatin1(QByteArray::fromStdString(Varn::IO::RandomBytes(6)).toHex());
        try {
            // A rename would replace a file the user may not write as well.
            Varn::IO::CheckWritable(target.toStdWString(), fn);
            attachment.ExportFileOrThrow(temporary);
            // Done before the rename, while the old target still exists to take the mode from, so
            // the target never appears with the export's private mode.
            if (::chmod(QFile::encodeName(temporary).constData(), IconItemsDetail::SavedCopyMode(target)) != 0)
                CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), fn, target.toStdWString());
            struct stat old {};
            // The link count has to be read before the rename, because afterwards the name belongs
            // to the new file.
            const bool replaces = ::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode);
            if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
                CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), fn, target.toStdWString());
            // The other names of a replaced file keep its old contents.
            if (replaces && old.st_nlink > 1)
                ErrorMessageDialog::ShowMessage(
                    QObject::tr("The file was saved, but: %1 had %2 hard links; the saved file replaces this name "
                                "only, the other names keep the old contents")
                        .arg(target)
                        .arg(qulonglong(old.st_nlink)),
                    nullptr);
            return;
        } catch (const Bast::Errors& errors) {
            LogMessage(LOG_AT(fn), ErrorsToQString(errors));
            // Runs for every failure caught here; if the temporary file was never created, the
            // removal just fails without effect.
            QFile::remove(temporary);
            ErrorMessageDialog::ShowMessage(QObject::tr("Cannot access file: ") + target, nullptr);
        }
        proposal = target;
    }
}

void FileAttachmentAnnotationViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const Qt::KeyboardModifiers keys = event->modifiers();
    // The drag's release first, then the Alt commands (whatever the button).
    // Ctrl does what Alt does, since many X window managers take Alt and
    // click for moving the window. With the erase tool the click deleted
    // the annotation: nothing is opened or saved.
    const bool erasing = IsEraseTool(InteractionModeOf(pageItem));
    DraggedAnnotationViewItem::mouseReleaseEvent(event);
    try {
        auto* attachment = dynamic_cast<FileAttachmentAnnotation*>(annotation.get());
        // Shift alone does nothing here, since Alt or Ctrl must be held; with one of them held,
        // Shift then chooses saving over opening.
        if (attachment == nullptr || erasing || !(keys & (Qt::AltModifier | Qt::ControlModifier))) return;
        // The dialogs get the scene's first view as parent, or none when the item is in no scene
        // or the scene has no view.
        QWidget* parent = pageItem != nullptr && scene() != nullptr && !scene()->views().isEmpty()
                              ? scene()->views().first()
                              : nullptr;
        if (keys & Qt::ShiftModifier)
            SaveAttachmentAs(*attachment, parent);
        else
            OpenAttachment(*attachment, parent);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::FileAttachmentAnnotationViewItem::mouseReleaseEvent")
}

}  // namespace Corvane::Qira
