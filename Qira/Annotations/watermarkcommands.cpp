/*
 * Undoable commands that add, delete, rotate or fade annotations which share one name as a group,
 * such as a watermark with one annotation on each page. A group change finds its members through
 * AnnotationGroupOf, gives each to ChangeOne and then calls Resync for the view. Adding calls
 * Prepare once for the unturned size, places a box on each page with WatermarkPlacement and lets
 * AddOne of the text or image command create the annotation. For adding and deleting, the first
 * run edits the document, while later undo and redo here handle the kept annotation objects, their
 * view items and the document's group registry.
 */
#include "Qira/Annotations/watermarkcommands.h"

#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/PdfImage.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/Errors.h"
#include "varn/io/RandomBytes.h"

namespace Corvane::Qira {

namespace WatermarkCommandsDetail {

// Gives null for a null view and also for a view whose document is of another type or absent, so
// callers have one test to make.
PdfDocument* DocumentOf(MainDocView* view)
{
    return view != nullptr ? dynamic_cast<PdfDocument*>(view->GetDocument()) : nullptr;
}

}  // namespace WatermarkCommandsDetail

using WatermarkCommandsDetail::DocumentOf;

// Returns where the first corner of a W by H rectangle must lie so that the rectangle, turned by
// angle (radians) about that corner, meets its anchor on the page. Anchors 0 to 8 run row by row:
// anchor % 3 picks the column, anchor / 3 the row. With a 600 by 800 page, margin 20, size 200 by
// 100 and no turn, anchor 8 gives (600 - 20 - 200, 800 - 20 - 100) = (380, 680).
QPointF WatermarkPlacement::GetWatermarkPosition(int anchor, const QSize& page, double margin, double angle,
                                                 const QSize& size)
{
    const double W = size.width(), H = size.height(), s = std::sin(angle), c = std::cos(angle);
    // The four corners relative to the first one after the turn; their extremes tell how far the
    // shape reaches to each side of it. At -90 degrees (s = -1, c = 0) a 200 by 100 box spans x
    // from 0 to 100 and y from -200 to 0, so anchor 0 with margin 20 gives (20, 220).
    const double xs[4] = {0, W * c, -H * s, W * c - H * s};
    const double ys[4] = {0, W * s, H * c, W * s + H * c};
    const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    // Checked before the switches, since their default branches would otherwise take a negative or
    // too large anchor for the last column or row.
    if (anchor < 0 || anchor > 8) {
        LogMessage(LOG_AT("Corvane::Qira::AddWatermarkDialog::GetWatermarkPosition"), QStringLiteral("What?"));
        return QPointF(0, 0);
    }
    double px = 0, py = 0;
    switch (anchor % 3) {
    // The turned bounds are aligned, not the corner itself: minX is zero or negative, and
    // subtracting it moves the corner in until the leftmost point lies on the margin.
    case 0: px = margin - minX; break;
    // Centres by the rectangle's middle, which lies at (W/2 c - H/2 s, W/2 s + H/2 c) from the
    // first corner. The margin plays no part here.
    case 1: px = page.width() * 0.5 - (W * 0.5 * c - H * 0.5 * s); break;
    default: px = page.width() - margin - maxX; break;
    }
    switch (anchor / 3) {
    case 0: py = margin - minY; break;
    case 1: py = page.height() * 0.5 - (H * 0.5 * c + W * 0.5 * s); break;
    default: py = page.height() - margin - maxY; break;
    }
    return QPointF(px, py);
}

// Builds a random UUID in its usual text form, 36 characters in lower case, which is the name the
// members of a new group share.
QString NewAnnotationGroupName()
{
    std::uint8_t b[16];
    Varn::IO::RandomBytes(b, sizeof b);
    // Only the upper bits are replaced and the rest stay random: 0xa7 becomes 0x47 here, and 0xff
    // becomes 0xbf in the next step.
    b[6] = std::uint8_t((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = std::uint8_t((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static const char digits[] = "0123456789abcdef";
    QString name;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) name += QLatin1Char('-');
        name += QLatin1Char(digits[b[i] >> 4]);
        name += QLatin1Char(digits[b[i] & 15]);
    }
    return name;
}

// Gives the annotations that must change together with this one. The result is empty only for a
// null annotation; otherwise it contains the annotation, alone if no group listing it is found.
QVector<AnnotationPtr> AnnotationGroupOf(const AnnotationPtr& annotation)
{
    if (!annotation) return {};
    PdfDocument* document = annotation->GetDocument();
    const QString name = annotation->GetName();
    QVector<AnnotationPtr> members;
    if (document != nullptr && !name.isEmpty()) members = document->GetAnnotationGroup(name);
    // A member the registry does not list (or an unnamed one) is a group of
    // its own.
    const auto listed = [&] {
        // Compares the annotations themselves and not the pointers, so another wrapper object may
        // match. It captures members by reference, so the later call tests the list as reloaded.
        return std::any_of(members.begin(), members.end(),
                           [&](const AnnotationPtr& m) { return m && *m == *annotation; });
    };
    // The pages are gone through only when the registry fails to list a named watermark; other
    // kinds fall straight through to a group of one.
    if (!listed() && document != nullptr && !name.isEmpty() && annotation->GetType() == AnnotationType::Watermark) {
        // The groups of a document opened again are found on its pages.
        document->BuildAnnotationGroups();
        members = document->GetAnnotationGroup(name);
    }
    if (!listed()) return {annotation};
    return members;
}

// ---------------------------------------------------------------- group changes

AnnotationGroupCommand::AnnotationGroupCommand(MainDocView* view, quint32 pageNo_, AnnotationPtr annotation_,
                                               AnnotationController* controller_)
    : AnnotationUndoCommand(view), pageNo(pageNo_), annotation(std::move(annotation_)), controller(controller_)
{
}

// The first run for commands that treat the whole group alike; the derived class supplies the
// change in ChangeOne. If a member throws, the exception leaves before Resync, so the view is not
// refreshed from here.
void AnnotationGroupCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::AnnotationGroupCommand::FirstTimeRedoAction");
    for (const AnnotationPtr& member : AnnotationGroupOf(annotation)) ChangeOne(member);
    Resync(false);
}

// Brings the view in line with the annotations: each member's item takes its geometry again, then
// the command's own annotation is selected. Navigation needs no controller and so comes before
// that check; members without a view item are passed over.
void AnnotationGroupCommand::Resync(bool navigate)
{
    if (!annotation) return;
    if (navigate) NavigateTo(pageNo, annotation->GetBoundingRect());
    if (controller == nullptr) return;
    for (const AnnotationPtr& member : AnnotationGroupOf(annotation))
        if (AnnotationViewItem* item = controller->FindViewItem(member)) item->UpdateGeometry();
    controller->SelectParticularAnnotation(annotation, navigate);
}

// On refusal the items are resynced, without moving the view, so that they show what the
// annotations hold and not the change that was asked for.
bool AnnotationGroupCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    Resync(false);
    return false;
}

RotateAnnotationCommand::RotateAnnotationCommand(quint32 pageNo_, double rotation_, AnnotationPtr annotation_,
                                                 MainDocView* view, AnnotationController* controller_)
    : AnnotationGroupCommand(view, pageNo_, std::move(annotation_), controller_), rotation(rotation_)
{
}

// Replaces the group loop of the base: only the given annotation is turned, though Resync still
// refreshes the items of its whole group.
void RotateAnnotationCommand::FirstTimeRedoAction()
{
    if (!annotation) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::RotateAnnotationCommand::FirstTimeRedoAction");
    ChangeOne(annotation);
    Resync(false);
}

// Sets an absolute angle, the same whatever the annotation had before. TurnedAnnotation is a
// separate base beside the annotation classes, so it is reached by a dynamic_cast, and a kind
// without it is refused with its type code in the error.
void RotateAnnotationCommand::ChangeOne(const AnnotationPtr& member)
{
    auto* turned = dynamic_cast<TurnedAnnotation*>(member.get());
    if (turned == nullptr)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::RotateAnnotationCommand::FirstTimeRedoAction",
                      Bast::ToWStr(member->GetType()));
    turned->SetRotate(rotation);
}

MoveAnnotationGroupCommand::MoveAnnotationGroupCommand(quint32 pageNo_, OffsetXUS offset_, AnnotationPtr annotation_,
                                                       MainDocView* view, AnnotationController* controller_)
    : AnnotationGroupCommand(view, pageNo_, std::move(annotation_), controller_), offset(offset_)
{
}

ChangeAnnotationGroupBoundingRectSizeCommand::ChangeAnnotationGroupBoundingRectSizeCommand(
    quint32 pageNo_, RectXUS rect_, AnnotationPtr annotation_, MainDocView* view, AnnotationController* controller_)
    : AnnotationGroupCommand(view, pageNo_, std::move(annotation_), controller_), rect(rect_)
{
}

ChangeAnnotationGroupOpacityCommand::ChangeAnnotationGroupOpacityCommand(quint32 pageNo_, double opacity_,
                                                                         AnnotationPtr annotation_, MainDocView* view,
                                                                         AnnotationController* controller_)
    : AnnotationGroupCommand(view, pageNo_, std::move(annotation_), controller_), opacity(opacity_)
{
}

// Opacity does not alter geometry, so Resync is not used on refusal: the items redraw their
// background images instead, and all items found are selected, not just one. A member without an
// item is logged and left out of the selection.
bool ChangeAnnotationGroupOpacityCommand::CheckSignedDocEditingAllowance()
{
    if (AnnotationUndoCommand::CheckSignedDocEditingAllowance()) return true;
    if (controller == nullptr) return false;
    QVector<AnnotationViewItem*> items;
    for (const AnnotationPtr& member : AnnotationGroupOf(annotation)) {
        AnnotationViewItem* item = controller->FindViewItem(member);
        if (item == nullptr) {
            LogMessage(LOG_AT("Corvane::Qira::ChangeAnnotationGroupOpacityCommand::CheckSignedDocEditingAllowance"),
                       QStringLiteral("What?"));
            continue;
        }
        item->UpdateBackgroundImages();
        items.append(item);
    }
    controller->SelectItems(items);
    return false;
}

ChangeAnnotationGroupRotationCommand::ChangeAnnotationGroupRotationCommand(quint32 pageNo_, double change_,
                                                                           AnnotationPtr annotation_,
                                                                           MainDocView* view,
                                                                           AnnotationController* controller_)
    : AnnotationGroupCommand(view, pageNo_, std::move(annotation_), controller_), change(change_)
{
}

// Adds to each member's own angle, so members that stood at different angles keep their
// differences. The sum may leave the range, as SetRotate reduces it: 350 + 20 becomes 10, and 10 -
// 30 becomes 340.
void ChangeAnnotationGroupRotationCommand::ChangeOne(const AnnotationPtr& member)
{
    auto* turned = dynamic_cast<TurnedAnnotation*>(member.get());
    if (turned == nullptr)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Qira::ChangeAnnotationGroupRotationCommand::FirstTimeRedoAction",
                      Bast::ToWStr(member->GetType()));
    turned->SetRotate(turned->GetRotate() + change);
}

// ---------------------------------------------------------------- deleting a group

DeleteAnnotationGroupCommand::DeleteAnnotationGroupCommand(AnnotationPtr watermark_, MainDocView* view,
                                                           AnnotationController* controller_)
    : AnnotationUndoCommand(view), groupName(watermark_ ? watermark_->GetName() : QString()),
      pageNo(watermark_ ? quint32(watermark_->GetPageNo()) : 0),
      rect(watermark_ ? watermark_->GetBoundingRect() : RectXUS(0, 0, 0, 0)), watermark(std::move(watermark_)),
      controller(controller_)
{
}

// Records the members and their registration before deleting anything, because undo and redo work
// from these records and do not look the group up again.
void DeleteAnnotationGroupCommand::FirstTimeRedoAction()
{
    static constexpr const char* fn = "Corvane::Qira::DeleteAnnotationGroupCommand::FirstTimeRedoAction";
    if (!watermark) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    members = AnnotationGroupOf(watermark);
    PdfDocument* document = watermark->GetDocument();
    // True only if the registry's group of this name really holds the watermark. An annotation
    // standing as a group of its own leaves it false, and then neither deletion nor undo touches
    // the registry entry, which may belong to others of the same name.
    registered = false;
    if (document != nullptr && !groupName.isEmpty())
        for (const AnnotationPtr& m : document->GetAnnotationGroup(groupName))
            registered = registered || (m && *m == *watermark);
    for (const AnnotationPtr& m : members) m->DeleteOrThrow();
    RemoveUserInterface();
}

// The part of a deletion that the first run and redo share: view items, page pictures and the
// registry entry. It uses watermark unchecked, relying on the first run having refused a null one.
// The controller hears of the removal once for the group, through its first member.
void DeleteAnnotationGroupCommand::RemoveUserInterface()
{
    if (controller != nullptr)
        for (const AnnotationPtr& m : members) {
            controller->DeleteViewItem(m);
            if (GetView() != nullptr) GetView()->RenderPage(quint32(m->GetPageNo()));
        }
    if (PdfDocument* document = watermark->GetDocument(); document != nullptr && registered)
        document->RemoveAnnotationGroup(groupName);
    if (controller != nullptr && !members.isEmpty()) controller->OnPDFRootAnnotationRemoved(members.first());
}

// Does not delete the annotations again: the document's content moves with the undo snapshots, and
// this follows with the view and the registry.
void DeleteAnnotationGroupCommand::RedoAction()
{
    RemoveUserInterface();
    NavigateTo(pageNo, rect);
}

// The reverse of RemoveUserInterface, using the same annotation objects. The registry entry
// returns only if the deletion took one away.
void DeleteAnnotationGroupCommand::UndoAction()
{
    if (PdfDocument* document = watermark->GetDocument(); document != nullptr && registered)
        document->SetAnnotationGroup(groupName, members);
    if (controller != nullptr && !members.isEmpty()) {
        for (const AnnotationPtr& m : members) {
            controller->AddViewItem(m, -1);
            if (GetView() != nullptr) GetView()->RenderPage(quint32(m->GetPageNo()));
        }
        controller->OnPDFRootAnnotationAdded(members.first(), -1);
    }
    NavigateTo(pageNo, rect);
}

// ---------------------------------------------------------------- adding watermarks

AddWatermarkAnnotationCommand::AddWatermarkAnnotationCommand(MainDocView* view, const WatermarkPlace& place_,
                                                             AnnotationController* controller_)
    : AnnotationUndoCommand(view), place(place_), groupName(NewAnnotationGroupName()), controller(controller_)
{
}

// Pages count from 1 and both ends are included: with 10 pages, 1 to 10 passes, while 0 to 3, 4 to
// 3 and 8 to 11 throw. A null document counts as having no pages, so every range is refused for
// it; the first run relies on that before it dereferences the document.
void AddWatermarkAnnotationCommand::CheckRange(PdfDocument* document, int firstPage, int lastPage,
                                               const char* function)
{
    const qint64 count = document != nullptr ? qint64(document->GetPageCount()) : 0;
    if (firstPage < 1 || lastPage < firstPage || lastPage > count)
        CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(firstPage), Bast::ToWStr(lastPage));
}

// Creates one annotation per page, all under the group name made in the constructor. Prepare must
// come before the loop, as it gives the size for the placement and the font or image that AddOne
// uses.
void AddWatermarkAnnotationCommand::FirstTimeRedoAction()
{
    static constexpr const char* fn = "Corvane::Qira::AddWatermarkAnnotationCommand::FirstTimeRedoAction";
    PdfDocument* document = DocumentOf(GetView());
    CheckRange(document, place.firstPage, place.lastPage, fn);
    // A NaN or infinite value would otherwise spread through the sine, the margin and the box into
    // the annotation.
    if (!std::isfinite(place.angle) || !std::isfinite(place.marginRatio) || !std::isfinite(place.opacity))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    QSizeF size;
    Prepare(*document, size);
    // The sign is turned because the placement and QTransform turn the other way round from the
    // user's angle; both must use the same sign, or the box would not sit at the anchor.
    const double radians = -place.angle * M_PI / 180;
    annotations.clear();
    for (int pageNo = place.firstPage; pageNo <= place.lastPage; ++pageNo) {
        const std::shared_ptr<PdfPage> page = document->GetPdfPage(quint32(pageNo));
        if (!page) CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(pageNo));
        const SizeXUS pageSize = page->GetSize();
        // The margin follows the shorter side, so it is equal on all edges: a ratio of 0.05 on a
        // 600 by 800 page gives 30.
        const double margin = place.marginRatio * std::min(pageSize.width, pageSize.height);
        const QPointF at = WatermarkPlacement::GetWatermarkPosition(
            place.anchor, QSize(int(pageSize.width), int(pageSize.height)), margin, radians,
            QSize(int(size.width()), int(size.height())));
        // The upright bounds of the turned rectangle. QTransform applies the last call first: the
        // corner goes to the origin, the turn is made there, and the corner goes back to its
        // place.
        const QRectF box = QTransform()
                               .translate(at.x(), at.y())
                               .rotate(-place.angle)
                               .translate(-at.x(), -at.y())
                               .mapRect(QRectF(at, size));
        // The page's own turn is taken off the angle, so that the watermark
        // shows at the user's angle on the turned page, as its box does.
        const double turn = std::fmod(place.angle + double(page->GetRotation()), 360.0);
        const AnnotationPtr added =
            AddOne(*page, RectXUS(box.left(), box.top(), box.right(), box.bottom()), turn);
        if (!added) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        // Set before the view item is made, so the item starts from the final opacity.
        added->SetOpacityOrThrow(place.opacity);
        annotations.append(added);
        if (controller != nullptr) controller->AddViewItem(added, -1);
    }
    if (controller != nullptr && !annotations.isEmpty()) {
        controller->OnPDFRootAnnotationAdded(annotations.first(), -1);
        controller->SelectParticularAnnotation(annotations.first(), false);
    }
    // Registered last, when each page has its member, so a throw halfway leaves no partial group
    // under this name.
    document->SetAnnotationGroup(groupName, annotations);
}

// Creates no annotations: it shows the objects of the first run again and registers them under the
// same name, which stays fixed for the command's life.
void AddWatermarkAnnotationCommand::RedoAction()
{
    if (controller != nullptr && !annotations.isEmpty()) {
        for (const AnnotationPtr& a : annotations) controller->AddViewItem(a, -1);
        controller->OnPDFRootAnnotationAdded(annotations.first(), -1);
        // Redone, the group's first member is shown as it is selected.
        controller->SelectParticularAnnotation(annotations.first(), true);
    }
    if (PdfDocument* document = DocumentOf(GetView())) document->SetAnnotationGroup(groupName, annotations);
}

// The registry entry goes even without a controller; the view items are removed only when there is
// one.
void AddWatermarkAnnotationCommand::UndoAction()
{
    if (PdfDocument* document = DocumentOf(GetView())) document->RemoveAnnotationGroup(groupName);
    if (controller == nullptr || annotations.isEmpty()) return;
    for (const AnnotationPtr& a : annotations) controller->DeleteViewItem(a);
    controller->OnPDFRootAnnotationRemoved(annotations.first());
}

AddTextWatermarkAnnotationCommand::AddTextWatermarkAnnotationCommand(QString text_, int alignment_,
                                                                     double lineSpacing_,
                                                                     std::shared_ptr<const PdfFont> font_,
                                                                     double fontSize_, QColor color_,
                                                                     const WatermarkPlace& place_, MainDocView* view,
                                                                     AnnotationController* controller_)
    : AddWatermarkAnnotationCommand(view, place_, controller_), text(std::move(text_)), alignment(alignment_),
      lineSpacing(lineSpacing_), font(std::move(font_)), fontSize(fontSize_), color(color_)
{
}

// Derives weight and slant from the face name, with case respected: "Sans Bold Italic" gives both,
// "Sans bold" neither. 75 and 50 are Qt's bold and normal weights.
QFont AddTextWatermarkAnnotationCommand::MeasuringFont(const QString& faceName, double fontSize)
{
    QFont qfont(faceName);
    qfont.setPointSizeF(fontSize);
    qfont.setWeight(faceName.contains(QLatin1String("Bold")) ? 75 : 50);
    qfont.setItalic(faceName.contains(QLatin1String("Italic")));
    return qfont;
}

// The unturned size of the text: the width of its widest line and the sum of the line heights,
// both times the content scale factor. Lines of 80 by 12 and 120 by 12 give 120 by 24 before
// scaling.
QSizeF AddTextWatermarkAnnotationCommand::MeasureText(const QString& text, const QString& faceName, double fontSize)
{
    const QFont qfont = MeasuringFont(faceName, fontSize);
    // Measured at 72 dots an inch, so that a pixel is a point.
    QImage device(1, 1, QImage::Format_ARGB32);
    // 72 dots an inch are 72 / 0.0254, about 2834.6 dots a metre. The single pixel is never drawn
    // on; the image only lends its resolution to the metrics.
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(qfont, &device);
    double width = 0, height = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QSizeF s = metrics.size(Qt::TextSingleLine, line);
        width = std::max(width, s.width());
        height += s.height();
    }
    const double k = GetContentScaleFactor();
    return QSizeF(width * k, height * k);
}

// Checks the input, brings the font into the document and measures the text. It runs inside the
// first run, before any page is touched, so wrong input fails with no watermark added.
void AddTextWatermarkAnnotationCommand::Prepare(PdfDocument& document, QSizeF& size)
{
    static constexpr const char* fn = "Corvane::Qira::AddTextWatermarkAnnotationCommand::FirstTimeRedoAction";
    // Written as !(fontSize > 0) so that NaN, for which each comparison is false, is refused
    // together with zero and negative sizes.
    if (text.isEmpty() || !(fontSize > 0) || !std::isfinite(fontSize)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Only a system font can be brought in by face name; a null font fails the cast as well and is
    // refused with the other kinds.
    auto* system = dynamic_cast<const PdfSysFont*>(font.get());
    if (system == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    QString name;
    PdfFont::Ptr added;
    bool isNew = false;
    document.AddSystemFont(system->GetFaceName(), system->GetIdentification(), name, added, isNew);
    // A font brought into the document is a change outside the snapshots
    // that undo and redo move between: what was undone before can no
    // longer be redone, also when this command fails later and is dropped.
    if (isNew)
        if (MainDocView* view = GetView(); view != nullptr && view->GetUndoStack() != nullptr)
            view->GetUndoStack()->DiscardRedoCommands();
    // Kept for AddOne, so the watermarks of all pages share the one font of the document.
    documentFont = added;
    size = MeasureText(text, system->GetName(), fontSize);
}

// The box is the bounds of the turned text, not the text's own size, and the angle already
// includes the page's rotation.
AnnotationPtr AddTextWatermarkAnnotationCommand::AddOne(PdfPage& page, const RectXUS& box, double angle)
{
    return page.AddTextWatermarkAnnotation(box, text, documentFont, fontSize, color, alignment, lineSpacing, angle,
                                           groupName);
}

AddImageWatermarkAnnotationCommand::AddImageWatermarkAnnotationCommand(QString imagePath_, double scale_,
                                                                       const WatermarkPlace& place_,
                                                                       MainDocView* view,
                                                                       AnnotationController* controller_)
    : AddWatermarkAnnotationCommand(view, place_, controller_), imagePath(std::move(imagePath_)), scale(scale_)
{
}

// Loads the picture, adds it once to the document and works out its size in points. The image and
// size are kept together, so a further call with the image present reads no file and returns the
// same size.
void AddImageWatermarkAnnotationCommand::Prepare(PdfDocument& document, QSizeF& out)
{
    static constexpr const char* fn = "Corvane::Qira::AddImageWatermarkAnnotationCommand::FirstTimeRedoAction";
    if (!(scale > 0) || !std::isfinite(scale)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(scale));
    if (!image) {
        // The size is checked before the pixels are read.
        QImageReader reader(imagePath);
        const QSize declared = reader.size();
        // The product is taken in 64 bits, as two sides of 50000 give 2500000000, more than an int
        // holds. The side limits alone do not bound the pixel count.
        if (declared.isValid() &&
            (declared.width() > PdfDocument::kMaxImageSide || declared.height() > PdfDocument::kMaxImageSide ||
             qint64(declared.width()) * declared.height() > PdfDocument::kMaxImagePixels))
            CORVANE_THROW(ERR_WRONG_PARAM, fn, imagePath.toStdWString());
        const QImage loaded = reader.read();
        if (loaded.isNull()) CORVANE_THROW(ERR_FILE_OPEN, fn, imagePath.toStdWString());
        image = document.AddImage(loaded);
        // The physical size comes from the picture's own resolution, in whole millimetres as Qt
        // reports it. A width of 254 mm is 720 points, or 360 at scale 0.5, before the content
        // scale factor.
        size = QSizeF(loaded.widthMM() * 72 / 25.4 * scale * GetContentScaleFactor(),
                      loaded.heightMM() * 72 / 25.4 * scale * GetContentScaleFactor());
    }
    out = size;
}

// Passes the unturned picture size beside the box, since the box is the bounds after the turn and
// is larger at a slanted angle. The size is the one Prepare kept, so Prepare must have run.
AnnotationPtr AddImageWatermarkAnnotationCommand::AddOne(PdfPage& page, const RectXUS& box, double angle)
{
    SizeXUS s;
    s.width = size.width();
    s.height = size.height();
    // The group's name is the image watermark's name too: the group is
    // found again after the file is reopened.
    return page.AddImageWatermarkAnnotation(box, image, s, angle, groupName);
}

}  // namespace Corvane::Qira
