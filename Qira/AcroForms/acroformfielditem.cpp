/*
 * Lays form fields over a rendered page, in the main view and on thumbnails. A field item derives
 * its position and rectangle from the field's bounding rectangle and the page item, lets the field
 * render pictures at the matching pixel size, and hands them on for painting with state and
 * required frames. Geometry therefore has to be computed before pictures are rendered. Hover
 * handling and editor clicks first consult one mutex-guarded copy of the interaction mode. Two
 * wrappers run slot and drawing bodies and turn exceptions into log entries and a false result.
 */
#include "Qira/AcroForms/acroformfielditem.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace {

// A function-local static is built on first use, so the lock exists even if another static object
// asks for the mode during start-up.
std::mutex& FieldItemModeMutex()
{
    static std::mutex m;
    return m;
}
// Hands out a bare reference: the caller must hold FieldItemModeMutex for as long as it uses it.
InteractionMode& FieldItemMode()
{
    static InteractionMode mode;
    return mode;
}

}  // namespace

// Returns a copy made under the lock, so kind and annotationTool belong to the same
// SetInteractionMode call even if the mode changes right afterwards.
InteractionMode GetInteractionMode()
{
    std::lock_guard<std::mutex> guard(FieldItemModeMutex());
    return FieldItemMode();
}

void SetInteractionMode(const InteractionMode& mode)
{
    std::lock_guard<std::mutex> guard(FieldItemModeMutex());
    FieldItemMode() = mode;
}

bool RunFormSlot(const char* function, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Bast::Errors& e) {
        const QString text = ErrorsToQString(e);
        LogMessage(LogCodeLocation("acroformfielditem", function, __LINE__), text);
        // One failure is put to the user once: the same fault met again (the
        // next repaint, the next field of the page) is only logged.
        static QSet<QString> shown;
        // Bounds the memory of the set: once it holds 1025 texts, the next failure empties it, and
        // texts reported earlier can then be shown once more.
        if (shown.size() > 1024) shown.clear();
        if (!shown.contains(text)) {
            // Recorded before the dialog opens, so that the same failure raised while the dialog
            // is up is only logged.
            shown.insert(text);
            ErrorMessageDialog::ShowError(e, nullptr);
        }
    } catch (...) {
        LogMessage(LogCodeLocation("acroformfielditem", function, __LINE__),
                   QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

bool RunFormDrawing(const char* function, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LogCodeLocation("acroformfielditem", function, __LINE__), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LogCodeLocation("acroformfielditem", function, __LINE__),
                   QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

bool IsDeleteAnnotationMode(const InteractionMode& mode) { return mode.kind == 3 && mode.annotationTool == 11; }

QString DeleteAnnotationToolMessage()
{
    return QObject::tr(
        "The \"Delete Annotation\" tool is currently active. Please click on the annotation you would like to "
        "delete.If you want to deactivate this tool, please click the \"Delete Annotation\" button on the "
        "\"Annotation Panel\" once again.");
}

// ---------------------------------------------------------------- background items

AcroFormFieldItem::AcroFormFieldBackgroundItem::AcroFormFieldBackgroundItem(bool required_, BasicPageItem* pageItem_)
    : QGraphicsItem(AcroFormFieldItem::FormsLayerOf(pageItem_)), required(required_), pageItem(pageItem_)
{
    // Without accepted buttons, presses pass through to whatever lies beneath; hover events are
    // still wanted for the Hovered state.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(true);
}

// Callers divide by this value, so a missing page item and a zero, negative, infinite or NaN scale
// all give 1.
double AcroFormFieldItem::AcroFormFieldBackgroundItem::PageScale() const
{
    const double s = pageItem != nullptr ? pageItem->scale() : 1.0;
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

void AcroFormFieldItem::AcroFormFieldBackgroundItem::SetGeometry(const QPointF& position, const QRectF& r)
{
    // Qt requires this call before the value behind boundingRect() changes; otherwise the scene
    // keeps stale bounds and leaves remains of the old frame on screen.
    prepareGeometryChange();
    rectangle = r;
    setPos(position);
}

// Dividing by the page scale keeps the frame equally wide on screen at every zoom: at scale 2 the
// width is halved in item units and doubled again when the page item is drawn.
double AcroFormFieldItem::AcroFormFieldBackgroundItem::GetRequiredFrameWidth() const
{
    return UIScaled(2.5) / PageScale();
}

double AcroFormFieldItem::AcroFormFieldThumbnailBackgroundItem::GetRequiredFrameWidth() const
{
    return UIScaled(1) / PageScale();
}

void AcroFormFieldItem::AcroFormFieldBackgroundItem::SetState(int s)
{
    state = s;
    update();
}

// The target is rounded to whole item units and the complete picture is stretched to fit it.
// Subclasses override this to leave part of the picture out.
void AcroFormFieldItem::AcroFormFieldBackgroundItem::DrawPicture(QPainter& painter, const QImage& picture) const
{
    painter.drawImage(rectangle.toRect(), picture, picture.rect());
}

// Picture 0 belongs to the resting state and picture 1 to Hovered; Active draws no picture, only a
// dashed frame. The state's own frame is drawn last and so lies over the red one of a required
// field.
void AcroFormFieldItem::AcroFormFieldBackgroundItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*,
                                                           QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double scale = PageScale();
    QPen pen(Qt::black);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    // A picture that is absent or null is skipped, so the frames still appear before anything has
    // been rendered.
    const auto picture = [&](int i) -> const QImage* {
        return i < pictures.size() && !pictures[i].isNull() ? &pictures[i] : nullptr;
    };
    switch (state) {
    case Hovered:
        if (const QImage* p = picture(1)) DrawPicture(*painter, *p);
        pen.setWidthF(UIScaled(2) / scale);
        break;
    case Active:
        painter->fillRect(rectangle, Qt::transparent);
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(UIScaled(1) / scale);
        break;
    default:
        painter->fillRect(rectangle, Qt::transparent);
        if (const QImage* p = picture(0)) DrawPicture(*painter, *p);
        pen.setWidthF(UIScaled(1) / scale);
        // A required field at rest shows the red frame alone; in the other two states the black
        // line is drawn on top of it.
        if (required) pen.setColor(Qt::transparent);
        break;
    }
    if (required) {
        painter->save();
        QPen red(Qt::red);
        red.setWidthF(GetRequiredFrameWidth());
        painter->setPen(red);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rectangle);
        painter->restore();
    }
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rectangle);
    painter->restore();
}

// While the delete tool is active the state is left as it is, so fields do not offer themselves
// for editing. An Active item also keeps its state, since hovering must not replace the frame of
// the field being edited.
void AcroFormFieldItem::AcroFormFieldBackgroundItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (IsDeleteAnnotationMode(Qira::GetInteractionMode())) {
        event->ignore();
        return;
    }
    if (state != Active) SetState(Hovered);
    QGraphicsItem::hoverEnterEvent(event);
}

void AcroFormFieldItem::AcroFormFieldBackgroundItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (IsDeleteAnnotationMode(Qira::GetInteractionMode())) {
        event->ignore();
        return;
    }
    if (state != Active) SetState(Normal);
    QGraphicsItem::hoverLeaveEvent(event);
}

// Takes the same strip off the picture and the target, on the side that the page rotation calls
// for: right at 0, bottom at 90, left at 180, top at 270. The rotation is normalised first, so -90
// becomes 270. Any other angle returns false and leaves both rectangles untouched. With a strip of
// 17.5, d is 17: a picture 100 wide has right() 99, which becomes 82, and a target from 0 to 100
// ends at 83, so both are 83 wide.
bool AcroFormFieldItem::AcroFormFieldMainViewComboBoxBackgroundItem::CutArrowStrip(int rotation, double strip,
                                                                                  QRect& source, QRectF& target)
{
    const int d = static_cast<int>(strip);
    switch (((rotation % 360) + 360) % 360) {
    case 0:
        source.setRight(source.right() - d);
        target.setRight(target.right() - d);
        return true;
    case 90:
        source.setBottom(source.bottom() - d);
        target.setBottom(target.bottom() - d);
        return true;
    case 180:
        source.setLeft(source.left() + d);
        target.setLeft(target.left() + d);
        return true;
    case 270:
        source.setTop(source.top() + d);
        target.setTop(target.top() + d);
        return true;
    default: return false;
    }
}

void AcroFormFieldItem::AcroFormFieldMainViewComboBoxBackgroundItem::DrawPicture(QPainter& painter,
                                                                                const QImage& picture) const
{
    // A page that is not a PdfPage, or no page item at all, counts as unrotated, so the strip
    // comes off the right side.
    int rotation = 0;
    if (pageItem != nullptr)
        if (const auto page = std::dynamic_pointer_cast<PdfPage>(pageItem->GetPage())) rotation = int(page->GetRotation());
    QRect source = picture.rect();
    QRectF target = QRectF(rectangle.toRect());
    if (!CutArrowStrip(rotation, UIScaledF(18) - 1, source, target)) return;
    painter.drawImage(target, picture, QRectF(source));
}

// Leaves 2 units above the indicator and about 2 below: a height of 20 gives 16, and 20.3 gives
// 16.3, rounded up to 17. The result is capped at UIScaled(26), and heights of 4 or less give 0,
// never a negative side.
double AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::IndicatorSide(double height)
{
    const double fit = std::floor(std::ceil(height - 4));
    return std::max(0.0, std::min(fit, double(UIScaled(26))));
}

AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::AcroFormFieldMainViewTextBoxBackgroundItem(
    bool required_, const QRectF& r, BasicPageItem* pageItem_, AcroFormFieldItem* owner)
    : AcroFormFieldBackgroundItem(required_, pageItem_),
      indicator(new FileSelectItemIndicator(pageItem_, owner, this))
{
    // Only the size is known here; the item stays at its parent's origin until SetGeometry is
    // called. PlaceIndicator reads the rectangle, so it has to be set first.
    rectangle = r;
    indicator->setVisible(false);
    PlaceIndicator();
}

void AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::SetGeometry(const QPointF& position,
                                                                               const QRectF& r)
{
    // The base call stores the new rectangle, from which PlaceIndicator then works out the side
    // and the place.
    AcroFormFieldBackgroundItem::SetGeometry(position, r);
    PlaceIndicator();
}

void AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::SetIndicatorVisible(bool visible)
{
    indicator->setVisible(visible);
    if (visible) PlaceIndicator();
}

void AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::PlaceIndicator()
{
    const double s = IndicatorSide(rectangle.height());
    indicator->SetSide(s);
    // Keeps 2 units free at the right edge: in a rectangle 100 wide and 20 high the side is 16 and
    // x is 82, so the indicator ends at 98.
    indicator->setPos(rectangle.width() - s - 2, 2);
}

AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::FileSelectItemIndicator::FileSelectItemIndicator(
    BasicPageItem* pageItem_, AcroFormFieldItem* owner_, QGraphicsItem* parent)
    : QGraphicsItem(parent), pageItem(pageItem_), owner(owner_)
{
    setCursor(Qt::PointingHandCursor);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::FileSelectItemIndicator::SetSide(double s)
{
    // boundingRect() is built from side, so the scene has to be told before it changes.
    prepareGeometryChange();
    side = s;
}

void AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::FileSelectItemIndicator::paint(
    QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double scale = pageItem != nullptr && pageItem->scale() > 0 ? pageItem->scale() : 1.0;
    painter->fillRect(boundingRect(), QColor(205, 232, 255));
    QPen pen(Qt::black);
    pen.setWidthF(1 / scale);
    painter->setPen(pen);
    const double s = side;
    // The two lines cross in the middle and form a plus sign that stops 1 unit short of each edge.
    painter->drawLine(QPointF(s / 2, 1), QPointF(s / 2, s - 1));
    painter->drawLine(QPointF(1, s / 2), QPointF(s - 1, s / 2));
}

// ---------------------------------------------------------------- field items

AcroFormFieldItem::AcroFormFieldItem(ViewKind kind_, const QVector<QImage>&, AcroFormPtr field_,
                                     BasicPageItem* pageItem_, QObject* parent)
    : QObject(parent), kind(kind_), field(std::move(field_)), pageItem(pageItem_)
{
    // The requests carry the wrappers, also through queued connections.
    RegisterAcroFormMetaTypes();
    // Runs once field and pageItem are set, so that derived constructors can already use position
    // and rectangle. The pictures are not kept here; derived items pass them to their own graphics
    // items.
    ComputeGeometry();
}

AcroFormFieldItem::~AcroFormFieldItem() = default;

// A null page item gives null, and an item created with that has no graphics parent.
QGraphicsItem* AcroFormFieldItem::FormsLayerOf(BasicPageItem* pageItem)
{
    if (pageItem != nullptr)
        if (QGraphicsItem* layer = pageItem->GetFormFieldLayer()) return layer;
    return pageItem;
}

// The rectangle starts at 0,0 and position carries the place on the page. Main-view sizes leave
// out the zoom, which comes from the page item's scale. On a thumbnail the factor is picture size
// over page size: a page 600 wide in a picture 120 wide gives 0.2, so a field at x 100 and 50 wide
// lands at 20 plus the frame offset and is 10 wide. A null field gives an empty rectangle.
void AcroFormFieldItem::ComputeGeometry()
{
    const QRectF r = field ? field->GetBoundingRect() : QRectF();
    double sx = 1, sy = 1;
    QPointF offset;
    if (kind == MainView) {
        sx = sy = BasicPageItem::PixelsPerPoint();
    } else if (pageItem != nullptr) {
        const QSizeF page = pageItem->GetPageSize();
        // A thumbnail cell shows its picture inside a frame.
        const auto* thumbnail = dynamic_cast<const ThumbnailPageItem*>(pageItem);
        const QRectF item = thumbnail != nullptr ? thumbnail->GetPictureRect() : pageItem->boundingRect();
        if (thumbnail != nullptr) offset = item.topLeft();
        // A page without a width or height keeps the factor at 1 instead of dividing by zero.
        if (page.width() > 0) sx = item.width() / page.width();
        if (page.height() > 0) sy = item.height() / page.height();
    }
    rectangle = QRectF(0, 0, r.width() * sx, r.height() * sy);
    position = offset + QPointF(r.x() * sx, r.y() * sy);
}

// Converts to device pixels so that pictures stay sharp: a 100 by 20 rectangle at scale 1.5 and
// pixel ratio 2 needs 300 by 60.
QSize AcroFormFieldItem::GetPictureSize() const
{
    const double scale = pageItem != nullptr ? pageItem->scale() : 1.0;
    const double ratio = GetDevicePixelRatio() > 0 ? GetDevicePixelRatio() : 1.0;
    return (rectangle.size() * scale * ratio).toSize();
}

// Needs a field that is set. Size and destination are both virtual, so each kind of item gets
// pictures at its own resolution and stores them where it paints them.
void AcroFormFieldItem::RenderPictures()
{
    QVector<QImage> pictures(3);
    field->RenderPictures(GetPictureSize(), pictures);
    SetPictures(pictures);
}

quint32 AcroFormFieldItem::GetPageNo() const { return pageItem != nullptr ? pageItem->GetPageNo() : 0; }

MainViewAcroFormFieldItem::MainViewAcroFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field,
                                                     BasicPageItem* pageItem, QObject* parent)
    : AcroFormFieldItem(MainView, pictures, std::move(field), pageItem, parent)
{
}

void MainViewAcroFormFieldItem::SetEditPending(bool pending)
{
    // Listeners hear about real changes only, and the member is set before the signal so that a
    // slot asking IsEditPending() gets the new answer.
    if (pending == editPending) return;
    editPending = pending;
    emit EditPendingChanged(pending);
}

void MainViewAcroFormFieldItem::UpdateGeometry()
{
    ComputeGeometry();
    RenderPictures();
}

// The widget is laid out unturned and then rotated about its centre, so after a quarter turn it
// covers the field's rectangle exactly.
void MainViewAcroFormFieldItem::PlaceTurned(QWidget* widget, FormsGraphicsProxyWidget* proxy)
{
    int rotation = 0;
    if (field && field->GetPdfPage()) rotation = int(field->GetPdfPage()->GetRotation() % 360);
    QSize size = rectangle.size().toSize();
    QPointF point = position;
    qreal angle = 0;
    if (rotation == 90 || rotation == 270) {
        size.transpose();
        const QPointF c = rectangle.center();
        // Moves the swapped widget so that both centres coincide. For a 100 by 20 rectangle the
        // widget is 20 by 100 and the shift is (40, -40), which puts its centre at (50, 10), the
        // same as the rectangle's.
        point += QPointF(c.x() - rectangle.height() / 2, c.y() - rectangle.width() / 2);
        angle = rotation;
    } else if (rotation == 180) {
        angle = 180;
    }
    widget->setFixedSize(size);
    // Taken out and put back, so that the proxy takes the new size.
    if (proxy->widget() == widget) proxy->setWidget(nullptr);
    widget->setEnabled(true);
    proxy->setWidget(widget);
    proxy->setPos(point);
    // Has to follow setWidget: the bounding rectangle takes its size from the hosted widget, and a
    // centre read earlier would turn the proxy out of place.
    proxy->setTransformOriginPoint(proxy->boundingRect().center());
    proxy->setRotation(angle);
}

// The parameter field_ has been moved from by the time background is built, so the inherited
// member is read instead. A null field counts as not required.
ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                       BasicPageItem* pageItem_, QObject* parent)
    : AcroFormFieldItem(Thumbnail, pictures, std::move(field_), pageItem_, parent),
      background(new AcroFormFieldThumbnailBackgroundItem(field && field->GetFlag(AcroFormField::Required), pageItem_))
{
    background->setAcceptHoverEvents(false);
    background->SetPictures(pictures);
    background->SetGeometry(position, rectangle);
}

// The background also has a graphics parent, and a QGraphicsItem deletes its children. This item
// therefore has to be destroyed while that parent still exists, or background would already be
// gone.
ThumbnailAcroFormFieldItem::~ThumbnailAcroFormFieldItem() { delete background; }

// One picture pixel per item unit, without the page scale or pixel ratio that the base class
// applies.
QSize ThumbnailAcroFormFieldItem::GetPictureSize() const { return rectangle.size().toSize(); }

void ThumbnailAcroFormFieldItem::UpdateGeometry()
{
    ComputeGeometry();
    RenderPictures();
    background->SetGeometry(position, rectangle);
}

void ThumbnailAcroFormFieldItem::SetPictures(QVector<QImage> pictures)
{
    background->SetPictures(pictures);
    // The background merely stores new pictures; the repaint has to be asked for here.
    background->update();
}

void ThumbnailAcroFormFieldItem::UpdateState()
{
    RenderPictures();
    background->update();
}

// ---------------------------------------------------------------- proxy widget

FormsGraphicsProxyWidget::FormsGraphicsProxyWidget(QGraphicsItem* parent) : QGraphicsProxyWidget(parent) {}

void FormsGraphicsProxyWidget::focusInEvent(QFocusEvent* event)
{
    // Sent before the hosted widget learns of the focus, whereas Deactivated is sent after the
    // widget has dealt with losing it.
    emit Activated();
    QGraphicsProxyWidget::focusInEvent(event);
}

void FormsGraphicsProxyWidget::focusOutEvent(QFocusEvent* event)
{
    QGraphicsProxyWidget::focusOutEvent(event);
    emit Deactivated();
}

void FormsGraphicsProxyWidget::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    QGraphicsProxyWidget::keyPressEvent(event);
}

void FormsGraphicsProxyWidget::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    QGraphicsProxyWidget::keyReleaseEvent(event);
}

// With the delete tool active the press ends here: the editor never receives it and Clicked is not
// sent. Otherwise Clicked goes out before the editor handles the press.
void FormsGraphicsProxyWidget::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (IsDeleteAnnotationMode(Qira::GetInteractionMode())) {
        InfoMessageDialog::ShowInfo(DeleteAnnotationToolMessage(), nullptr);
        event->accept();
        return;
    }
    emit Clicked();
    QGraphicsProxyWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- render records

bool AcroFormsMainViewRenderJobInfo::NeedsRendering(double s, const QSize& z, const InteractionMode&) const
{
    // Until the first Update the answer is yes. After that, any difference in scale or size asks
    // for new pictures, and the mode plays no part.
    return !(hasScale && s == scale && z == size);
}

void AcroFormsMainViewRenderJobInfo::Update(double s, const QSize& z, const InteractionMode&)
{
    hasScale = true;
    scale = s;
    size = z;
}

bool AcroFormsThumbnailViewRenderJobInfo::NeedsRendering(double, const QSize& z, const InteractionMode&) const
{
    // A default QSize is invalid, so the first query asks for a drawing. The scale is ignored, as
    // thumbnail pictures depend on the size alone.
    return !(size.isValid() && z == size);
}

void AcroFormsThumbnailViewRenderJobInfo::Update(double, const QSize& z, const InteractionMode&) { size = z; }

}  // namespace Corvane::Qira
