/*
 * Shows the pages as a column of square cells, each with a picture, a frame and a page number, and
 * tracks a selected and a current page. The view mode turns cell sizes and scale into offsets,
 * scroll ranges and the sets of visible and predicted pages; the area asks for pictures and moves
 * the marks; the items place and paint what arrives. Margins, pens and text are measured in screen
 * pixels and divided by the item's scale, so they must be placed again whenever scale or rotation
 * changes. Clicks, keys and jumps meet in SelectPage, while rotation and document changes come
 * from the main view.
 */
#include "Qira/Views/ThumbnailView.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QTransform>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// The cell's side before the zoom.
double CellSide() { return UIScaledF(150); }

}  // namespace

// --- layout ------------------------------------------------------------------

ThumbnailViewMode::ThumbnailViewMode(ViewModeHost& host, QObject* parent) : AbstractViewMode(host, parent) {}

// Rounded up so that each cell starts on a whole pixel: a side of 150 at scale 0.65 is 97.5 and
// takes 98, which puts the tops at 0, 98 and 196.
double ThumbnailViewMode::CellHeight(int index) const { return std::ceil(cellSizes[index].height() * scale); }

// Running sums over the cells. They depend on cellSizes and scale, so a change to either must be
// followed by this call or the scroll positions go stale.
void ThumbnailViewMode::ComputeOffsets()
{
    contentWidth = contentHeight = 0;
    pageTops.resize(cellSizes.size());
    for (int i = 0; i < cellSizes.size(); ++i) {
        pageTops[i] = contentHeight;
        contentHeight += CellHeight(i);
        contentWidth = std::max(contentWidth, std::ceil(cellSizes[i].width() * scale));
    }
}

void ThumbnailViewMode::LayOutPages()
{
    // Every cell is the square a thumbnail item takes, made or not.
    const quint32 n = host.GetPageCount();
    // fill with a count also resizes the list, so cells of pages no longer there are dropped.
    cellSizes.fill(QSizeF(CellSide(), CellSide()), static_cast<int>(n));
    ComputeOffsets();
    laidOut = true;
}

bool ThumbnailViewMode::FitPages(double& newScale, bool)
{
    // The clamped scale is written back to the caller, who may have asked for one outside the
    // limits.
    newScale = ClampScale(newScale);
    scale = newScale;
    ComputeOffsets();
    return false;
}

// Gives the scroll value an action leads to, not held to the scroll range here. A single step
// grows with the zoom: from 100 at scale 0.5 a step down gives 115.
int ThumbnailViewMode::ActionValue(Qt::Orientation o, int action, double viewportExtent) const
{
    const int value = host.GetScrollValue(o);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return static_cast<int>(value + 30 * scale);
    case QAbstractSlider::SliderSingleStepSub: return static_cast<int>(value - 30 * scale);
    case QAbstractSlider::SliderPageStepAdd: return static_cast<int>(value + viewportExtent);
    case QAbstractSlider::SliderPageStepSub: return static_cast<int>(value - viewportExtent);
    case QAbstractSlider::SliderToMinimum: return 0;
    case QAbstractSlider::SliderToMaximum: return host.GetScrollMaximum(o);
    // While a slider without tracking is dragged, its position runs ahead of its value, so the
    // move has to follow the position.
    case QAbstractSlider::SliderMove: return host.GetSliderPosition(o);
    default: return 0;
    }
}

int ThumbnailViewMode::GetVScrollValueForAction(int action)
{
    return ActionValue(Qt::Vertical, action, host.GetViewportSize().height());
}

int ThumbnailViewMode::GetHScrollValueForAction(int action)
{
    return ActionValue(Qt::Horizontal, action, host.GetViewportSize().width());
}

// Finds the smallest scroll that shows the whole page; a page already wholly in view leaves the
// value alone. With cells of 150, a viewport of 400 and a value of 100, pages 2 and 3 fit. Page 1
// then gives 0 (its top at the upper edge) and page 5 gives 600 + 150 - 400 = 350 (its bottom at
// the lower edge).
void ThumbnailViewMode::GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue)
{
    const QSize viewport = host.GetViewportSize();
    const int y0 = host.GetScrollValue(Qt::Vertical);
    hValue = host.GetScrollValue(Qt::Horizontal);
    vValue = y0;
    const int n = pageTops.size();
    // An unknown page keeps the present position, already stored in both results.
    if (pageNo < 1 || static_cast<int>(pageNo) > n) return;
    // Content shorter than the viewport is centred, as in GetVisiblePagesPositions; the two must
    // agree on this margin.
    const double pad = contentHeight < viewport.height() ? std::floor((viewport.height() - contentHeight) / 2) : 0;
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i) {
        const double t = pageTops[i] + pad;
        if (first < 0 && t >= y0) first = i;
        if (first >= 0 && t + CellHeight(i) <= y0 + viewport.height()) last = i;
    }
    // No cell starts below the upper edge when the view is scrolled into the last one. No cell
    // fits whole when the viewport is lower than a cell; then the range is the first one alone.
    if (first < 0) first = n - 1;
    if (last < 0) last = first;
    const int i = static_cast<int>(pageNo) - 1;
    double v = y0;
    if (i < first) v = pageTops[i] + pad;
    else if (i > last) v = pageTops[i] + pad + cellSizes[i].height() * scale - viewport.height();
    vValue = std::clamp(static_cast<int>(std::lround(v)), 0, std::max(0, host.GetScrollMaximum(Qt::Vertical)));
}

// A point on a thumbnail is no scroll target: the view stays where it is.
void ThumbnailViewMode::GetScrollPositionForPagePoint(quint32, double, double, int& vValue, int& hValue, int, int)
{
    vValue = host.GetScrollValue(Qt::Vertical);
    hValue = host.GetScrollValue(Qt::Horizontal);
}

// The viewport height as it will be once the horizontal bar is shown or hidden as the content
// needs. With a bar of 15 and content too wide, a height of 600 without the bar gives 585, and a
// height of 585 with it gives 585 too, so the answer does not depend on the bar's present state.
double ThumbnailViewMode::EffectiveViewportHeight() const
{
    const QSize viewport = host.GetViewportSize();
    const int bar = host.GetScrollBarExtent(Qt::Horizontal);
    const bool shown = host.IsScrollBarVisible(Qt::Horizontal);
    if (contentWidth > viewport.width()) return viewport.height() - (shown ? 0 : bar);
    return viewport.height() + (shown ? bar : 0);
}

void ThumbnailViewMode::GetScrollBarsValues(int& vValue, int& vPageStep, int& vMaximum, int& hValue, int& hPageStep,
                                            int& hMaximum)
{
    const QSize viewport = host.GetViewportSize();
    vValue = host.GetScrollValue(Qt::Vertical);
    hValue = host.GetScrollValue(Qt::Horizontal);
    vMaximum = host.GetScrollMaximum(Qt::Vertical);
    hMaximum = host.GetScrollMaximum(Qt::Horizontal);
    vPageStep = viewport.height();
    hPageStep = viewport.width();
    // Too low to hold even the scroll bar: the present values are passed on as they are.
    if (viewport.height() <= host.GetScrollBarExtent(Qt::Horizontal)) return;
    // The relative position is kept when the range changes: 300 of 1200 is a quarter, so a new
    // maximum of 2000 gives 500. The ratios must be taken before the maxima are overwritten, and
    // the 1 guards against an empty range.
    double vRatio = vValue / double(std::max(vMaximum, 1));
    double hRatio = hValue / double(std::max(hMaximum, 1));
    const double h = EffectiveViewportHeight();
    if (contentHeight > h) {
        vMaximum = NearestInt(contentHeight - h);
    } else {
        vMaximum = 0;
        vRatio = 0;
    }
    if (viewport.width() >= contentWidth) {
        hRatio = 0.5;
        hMaximum = viewport.width();
    } else {
        hMaximum = NearestInt(contentWidth - viewport.width());
    }
    vValue = NearestInt(vMaximum * vRatio);
    hValue = NearestInt(hMaximum * hRatio);
    vPageStep = static_cast<int>(h);
    hPageStep = viewport.width();
}

// Walks down the cells once and reports where each one lies in the viewport. positions gets an
// entry for every page, (0, 0) for one out of view, so that index i stays page i + 1.
void ThumbnailViewMode::GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                                 QSet<quint32>& predictionPages, quint32& currentPage,
                                                 double& outScale, bool& hOverflow, bool& vOverflow, bool useValues)
{
    const QSize viewport = host.GetViewportSize();
    // The slider position can differ from the value during a drag; the caller chooses which one
    // the layout follows.
    const int y0 = useValues ? host.GetScrollValue(Qt::Vertical) : host.GetSliderPosition(Qt::Vertical);
    const int hv = useValues ? host.GetScrollValue(Qt::Horizontal) : host.GetSliderPosition(Qt::Horizontal);
    hOverflow = contentWidth > viewport.width();
    vOverflow = viewport.height() < contentHeight;
    double h = EffectiveViewportHeight();
    if (viewport.height() == host.GetScrollBarExtent(Qt::Horizontal)) {
        hOverflow = false;
        h = viewport.height();
    }
    const double pad = h > contentHeight ? std::floor((h - contentHeight) / 2) : 0;
    const int hMax = host.GetScrollMaximum(Qt::Horizontal);
    // Without overflow the ratio is one half, which centres the column in the position formula
    // below.
    const double ratio = hMax == 0 || !hOverflow ? 0.5 : hv / double(hMax);
    const double y1 = y0 + h;
    positions.clear();
    visiblePages.clear();
    predictionPages.clear();
    fullyVisibleCount = 0;
    int firstVisible = 0, lastVisible = 0;
    double t = pad;
    for (int i = 0; i < cellSizes.size(); ++i) {
        const double b = t + cellSizes[i].height() * scale;
        QPointF position(0, 0);
        // Touching an edge is enough to be visible, whereas the full count needs the whole cell
        // inside.
        if (b >= y0 && t <= y1) {
            if (firstVisible == 0) firstVisible = i + 1;
            lastVisible = i + 1;
            if (y0 <= t && b <= y1) ++fullyVisibleCount;
            visiblePages.insert(static_cast<quint32>(i + 1));
            // The first term centres a narrow cell in the column, the second shifts the column by
            // the scroll ratio. A cell and column of 150 in a viewport of 200 give 0 - (-50 * 0.5)
            // = 25, the left margin that centres it.
            position = QPointF(NearestInt((contentWidth - cellSizes[i].width() * scale) / 2 -
                                          (contentWidth - viewport.width()) * ratio),
                               t - y0);
        }
        positions.append(position);
        t += CellHeight(i);
    }
    // 0 when no cell is in view, for instance with no pages.
    currentPage = static_cast<quint32>(firstVisible);
    outScale = scale;
    // One neighbour on each side of the visible run: with pages 3 to 5 of 9 in view these are 2
    // and 6.
    if (firstVisible > 1) predictionPages.insert(static_cast<quint32>(firstVisible - 1));
    if (lastVisible > 0 && lastVisible < cellSizes.size()) predictionPages.insert(static_cast<quint32>(lastVisible + 1));
}

// --- one cell ------------------------------------------------------------------

ThumbnailPageItem::ThumbnailPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                     BasicDocView* view_)
    : BasicPageItem(std::move(page), pageNo, pageSize, view_), view(view_)
{
    setFlag(ItemIsSelectable, true);
    setFlag(ItemSendsGeometryChanges, true);
    setFlag(ItemIsFocusable, false);
    // The number and the frame are child items: Qt deletes them with the cell and draws them above
    // its own painting.
    pageNumberText = new QGraphicsSimpleTextItem(QString::number(pageNo), this);
    // The text keeps its pixel size at any zoom, which is why PlaceNumber divides its width by the
    // scale.
    pageNumberText->setFlag(ItemIgnoresTransformations, true);
    QFont font = pageNumberText->font();
    font.setPixelSize(UIScaled(11));
    pageNumberText->setFont(font);
    PlaceNumber();
    frameItem = new ThumbnailPageFrameItem(this);
    PlaceFrame();
}

ThumbnailPageItem::ThumbnailPageFrameItem::ThumbnailPageFrameItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    // Presses go through the frame to the cell under it.
    setAcceptedMouseButtons(Qt::NoButton);
}

void ThumbnailPageItem::ThumbnailPageFrameItem::SetRect(const QRectF& value)
{
    if (value == rect) return;
    // Must come before the rectangle changes, so that the scene still knows the old area to
    // repaint.
    prepareGeometryChange();
    rect = value;
}

QRectF ThumbnailPageItem::ThumbnailPageFrameItem::boundingRect() const
{
    // The pen reaches half its width outside the rectangle.
    const QGraphicsItem* cell = parentItem();
    // The pen is one UI pixel on screen, hence 1 / s in cell units: at scale 0.5 it is 2 wide and
    // reaches 1 outside. paint uses the same width; if the two differed, parts of the line could
    // be left behind or cut off.
    const double s = cell != nullptr && cell->scale() > 0 ? cell->scale() : 1.0;
    const double half = UIScaled(1) / s * 0.5;
    return rect.adjusted(-half, -half, half, half);
}

void ThumbnailPageItem::ThumbnailPageFrameItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QGraphicsItem* cell = parentItem();
    const double s = cell != nullptr && cell->scale() > 0 ? cell->scale() : 1.0;
    painter->setPen(QPen(Qt::black, UIScaled(1) / s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

void ThumbnailPageItem::PlaceFrame()
{
    // Half a pen outwards, so the line's inner edge runs along the picture and covers none of it.
    const double grow = UIScaled(1) / ItemScale() * 0.5;
    frameItem->SetRect(GetPictureRect().adjusted(-grow, -grow, grow, grow));
}

QRectF ThumbnailPageItem::boundingRect() const { return QRectF(0, 0, CellSide(), CellSide()); }

// The largest size with the page's proportions that fits the square picture box, in cell units.
// With one pixel per UI unit and scale 1, the box is 150 - 27 = 123. A 612 x 792 page is fitted by
// height to about 95 x 123; a 792 x 612 page would become 159 wide that way, so it is fitted by
// width to 123 x 95.
QSizeF ThumbnailPageItem::GetPictureSize() const
{
    const double s = ItemScale(), u = UIScaledF(1);
    const double side = CellSide() - 11 * u / s - 16 * u / s;
    const QSizeF page = GetPageSize();
    double f = side / page.height();
    if (page.width() * f > side) f = side / page.width();
    return QSizeF(page.width() * f, page.height() * f);
}

QPointF ThumbnailPageItem::Unturned(const QPointF& upright) const
{
    // The cell turns about its centre with the view (a square, it keeps its
    // place); a point that is to stay where it lies on an upright cell is
    // taken back by the same angle.
    if (GetRotation() % 360 == 0) return upright;
    const QPointF centre = boundingRect().center();
    // QTransform applies these steps from the last to the first: centre to the origin, turn back,
    // return. At 90 degrees in a cell of 150, (75, 131) becomes (131, 75), and the cell's own turn
    // brings it back to (75, 131).
    return QTransform()
        .translate(centre.x(), centre.y())
        .rotate(-double(GetRotation()))
        .translate(-centre.x(), -centre.y())
        .map(upright);
}

QPointF ThumbnailPageItem::GetImageOffset() const
{
    const double s = ItemScale(), u = UIScaledF(1);
    const double side = CellSide() - 11 * u / s - 16 * u / s;
    const QSizeF picture = GetPictureSize();
    // The picture turns about its own centre, which stays in the picture box.
    const QPointF centre(CellSide() / 2, 4 * u / s + side / 2);
    // Only the centre is turned back; the half sizes are not, as the picture turns together with
    // the cell. On an upright cell of 150 at scale 1 the centre is (75, 65.5), so a picture of 95
    // x 123 starts at (27.5, 4).
    return Unturned(centre) - QPointF(picture.width() / 2, picture.height() / 2);
}

// In view pixels, unlike GetPictureSize, which is in cell units; the scales below relate these
// same pixels to the page size.
QSize ThumbnailPageItem::GetImageSize() const { return (GetPictureSize() * ItemScale()).toSize(); }

double ThumbnailPageItem::GetImageScaleX() const { return GetPictureSize().width() * ItemScale() / GetPageSize().width(); }

double ThumbnailPageItem::GetImageScaleY() const
{
    return GetPictureSize().height() * ItemScale() / GetPageSize().height();
}

// The distances from the lower edge are screen pixels: 19 units are 19 in the cell at scale 1 and
// 38 at scale 0.5, the same height on screen.
void ThumbnailPageItem::PlaceNumber()
{
    const double s = ItemScale(), u = UIScaledF(1);
    const double textWidth = pageNumberText->boundingRect().width();
    // The text itself does not turn; its anchor stays under the picture.
    pageNumberText->setPos(Unturned(QPointF((CellSide() - textWidth / s) / 2, CellSide() - (8 * u + 11 * u) / s)));
}

void ThumbnailPageItem::SetRotation(quint16 degrees)
{
    // The base class goes first, because the placing below reads the new angle through
    // GetRotation.
    BasicPageItem::SetRotation(degrees);
    PlaceNumber();
    PlaceFrame();
    // The field items lie on the picture, which has moved in the cell.
    UpdateFormFieldItemsGeometry();
    update();
}

void ThumbnailPageItem::SetMarks(bool selected, bool current)
{
    // The two marks are independent: selected fills the cell, current draws the dotted border.
    // Arrow keys can leave them on different pages.
    selectedMark = selected;
    currentMark = current;
    update();
}

void ThumbnailPageItem::SetCurrentMark(bool current)
{
    currentMark = current;
    update();
}

void ThumbnailPageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = boundingRect();
    const double s = ItemScale();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::NoBrush);
    if (selectedMark) {
        const double in = UIScaled(1) / s;
        painter->fillRect(r.adjusted(in, in, -in, -in), GetUIColor(CurrentUITheme(), 33));
    }
    if (currentMark) {
        const double in = UIScaled(1) / s * 0.5;
        QPen pen(QColor(82, 50, 30), UIScaled(1), Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
        // A cosmetic pen keeps its width at any zoom, so the width is not divided by the scale,
        // but the inset still is.
        pen.setCosmetic(true);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(pen);
        painter->drawRect(r.adjusted(in, in, -in, -in));
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
    }
    // The picture, white until it comes and when it failed.
    const QRectF picture = GetPictureRect();
    painter->fillRect(picture, Qt::white);
    const QImage image = GetImage();
    if (!image.isNull() && !HasFailed()) DrawImage(*painter, picture);
}

QVariant ThumbnailPageItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The margins and the pen width in cell units depend on the scale, so number and frame are
    // placed anew after each zoom.
    if (change == ItemScaleHasChanged) {
        PlaceNumber();
        PlaceFrame();
    }
    else if (change == ItemVisibleHasChanged) pageNumberText->setText(QString::number(GetPageNo()));
    return BasicPageItem::itemChange(change, value);
}

void ThumbnailPageItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    BasicPageItem::mousePressEvent(event);
    // Accepting the press makes the cell the mouse grabber; without that the release, which does
    // the selecting, would not arrive.
    event->accept();
}

void ThumbnailPageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    BasicPageItem::mouseReleaseEvent(event);
    // The page is selected on release of the left button, with true so that the click is announced
    // to listeners.
    if (event->button() == Qt::LeftButton)
        if (auto* area = dynamic_cast<ThumbnailViewArea*>(view)) area->SelectPage(GetPageNo(), true);
    event->accept();
}

BasicPageItem* ThumbnailPageItemFactory::CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo,
                                                        QSizeF pageSize, BasicDocView* view)
{
    return new ThumbnailPageItem(std::move(page), pageNo, pageSize, view);
}

// --- the view ------------------------------------------------------------------

ThumbnailViewArea::~ThumbnailViewArea()
{
    if (formFieldsController == nullptr) return;
    // Form-field pictures still queued for the controller are dropped, then it is deleted while
    // the area is still whole rather than later with the child objects.
    QCoreApplication::removePostedEvents(formFieldsController);
    delete formFieldsController;
    // The handler for signed fields tests this pointer, so it must not keep the old address.
    formFieldsController = nullptr;
}

ThumbnailViewArea::ThumbnailViewArea(MainDocView* mainView, std::shared_ptr<AbstractPageItemFactory> factory,
                                     QWidget* parent)
    : BasicDocView(mainView->GetDocument(), std::move(factory), 1, parent, mainView->GetRotation()),
      zoomSteps{0.35, 0.4, 0.5, 0.65, 0.8, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0}
{
    std::sort(zoomSteps.begin(), zoomSteps.end());
    thumbnailMode = new ThumbnailViewMode(*this, this);
    currentViewMode = thumbnailMode;
    formFieldsController = new ThumbnailFormFieldsController(this);
    // The renderer emits this signal for jobs whose view kind is not 0, so the main view's field
    // pictures do not come here.
    if (Renderer* renderer = GetDocument() != nullptr ? GetDocument()->GetRenderer() : nullptr)
        connect(renderer, &Renderer::FormFieldsRendered4Thumbnails, formFieldsController,
                &FormFieldsController::InsertAndRepaintFormFields);
    // The inner widgets take no focus, so that key presses reach the area's own keyPressEvent.
    GetGraphicsView()->setFocusPolicy(Qt::NoFocus);
    GetScrollArea()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    // The pictures turn with the main view, whatever turned it (its tool-bar
    // buttons or the menu's commands).
    connect(mainView, &BasicDocView::ViewRotatedCW, this, &BasicDocView::RotateCW);
    connect(mainView, &BasicDocView::ViewRotatedCCW, this, &BasicDocView::RotateCCW);
    // Queued: a command's own follow-ups (items built again, fields drawn)
    // are done before the pictures are asked for.
    if (UndoStack* undoStack = mainView->GetUndoStack())
        connect(undoStack, &UndoStack::DocumentChanged, this, &ThumbnailViewArea::RenderPicturesAgain,
                Qt::QueuedConnection);
    // Signing saves at once, so no command reports it: the signed look is
    // drawn on the thumbnails too.
    connect(mainView, &MainDocView::SignatureFieldSigned, this, [this](const SignatureAcroFormPtr& signature) {
        if (signature && formFieldsController != nullptr)
            formFieldsController->InsertAndRepaintFormFields(signature->GetPageNo(), {});
    });
    // At least 1 even for a document without pages; the item is then looked up and may be null.
    // The first page is marked directly, without SelectPage, so nothing is announced.
    currentPageNo = std::max<quint32>(1, std::min(GetCurrentPageNo(), GetPageCount()));
    if (ThumbnailPageItem* item = GetThumbnailItem(currentPageNo)) {
        selectedItems.append(item);
        item->SetMarks(true, true);
    }
}

void ThumbnailPageItem::SetRenderedImage(const std::shared_ptr<ConversionPage>& page,
                                         const std::shared_ptr<PageRenderingJob>& job)
{
    // The base class deals with the image first, so the controller is told about a cell whose
    // picture is already settled.
    BasicPageItem::SetRenderedImage(page, job);
    if (auto* area = dynamic_cast<ThumbnailViewArea*>(view))
        if (ThumbnailFormFieldsController* forms = area->GetFormFieldsController()) forms->OnPageRendered(this);
}

// Pages in view or predicted are asked for again at once. Others that have an item just lose their
// old image, which would show the document before the change.
void ThumbnailViewArea::RenderPicturesAgain()
{
    const quint32 count = GetPageCount();
    for (quint32 p = 1; p <= count; ++p) {
        if (GetVisiblePages().contains(p) || GetPredictionPages().contains(p)) QueuePageForRendering(p);
        else if (BasicPageItem* item = GetMadePageItem(p)) item->ResetImage();
    }
}

ThumbnailPageItem* ThumbnailViewArea::GetThumbnailItem(quint32 pageNo) const
{
    // The unchecked cast relies on the factory: whichever one is given to the constructor must
    // make ThumbnailPageItem objects.
    return static_cast<ThumbnailPageItem*>(GetPageItem(pageNo));
}

std::shared_ptr<PageRenderingJob> ThumbnailViewArea::MakeRenderingJob(const BasicPageItem& item, int) const
{
    // The caller's number is ignored; jobs from this view are made with 1 throughout.
    return BasicDocView::MakeRenderingJob(item, 1);
}

void ThumbnailViewArea::SelectPage(quint32 pageNo, bool pageClicked)
{
    ThumbnailPageItem* item = GetThumbnailItem(pageNo);
    // Without an item nothing has been touched yet, so the old selection stays.
    if (item == nullptr) return;
    if (QGraphicsScene* scene = item->scene()) scene->clearSelection();
    for (ThumbnailPageItem* old : selectedItems) old->SetMarks(false, false);
    selectedItems.clear();
    // The current page need not be the selected one: with page 2 selected and the keys moved on to
    // 4, choosing page 7 has to clear the fill on 2 and the border on 4.
    if (ThumbnailPageItem* focused = GetThumbnailItem(currentPageNo)) focused->SetCurrentMark(false);
    currentPageNo = pageNo;
    selectedItems.append(item);
    item->SetMarks(true, true);
    // Jumps made by the program pass false and stay silent; clicks and Return are announced.
    if (pageClicked) emit SinglePageSelected(pageNo);
}

void ThumbnailViewArea::JumpToPage(quint32 pageNo)
{
    // The count may cover just the pages taken so far, so a higher number is checked again after
    // the rest are taken.
    if (pageNo > GetPageCount()) TakeAllPages();
    if (pageNo == 0 || pageNo > GetPageCount()) return;
    SelectPage(pageNo, false);
    GoToPage(pageNo);
}

void ThumbnailViewArea::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // End and the steps past the pages taken so far go to the real pages.
    if (event->key() == Qt::Key_End || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown)
        TakeAllPages();
    const quint32 count = GetPageCount();
    // Shift alone or Control alone does not move the current page. A count above 0 is also what
    // makes the clamp below valid.
    if (count > 0 && mods != Qt::ShiftModifier && mods != Qt::ControlModifier) {
        // Signed, so that stepping back past the start does not wrap round: page 2 with 5 cells in
        // view gives -3 on PageUp, which the clamp turns into 1.
        const qint64 n = currentPageNo;
        const qint64 visible = thumbnailMode->GetFullyVisiblePagesCount();
        qint64 target = n;
        switch (event->key()) {
        case Qt::Key_Home: target = 1; break;
        case Qt::Key_End: target = count; break;
        case Qt::Key_Up: target = n - 1; break;
        case Qt::Key_Down: target = n + 1; break;
        case Qt::Key_PageUp: target = n - visible; break;
        case Qt::Key_PageDown: target = n + visible; break;
        default: break;
        }
        target = std::clamp<qint64>(target, 1, count);
        if (target != n) {
            // Keys move just the current mark; the selected fill stays until Return.
            if (ThumbnailPageItem* old = GetThumbnailItem(currentPageNo)) old->SetCurrentMark(false);
            currentPageNo = static_cast<quint32>(target);
            GoToPage(currentPageNo);
            if (ThumbnailPageItem* item = GetThumbnailItem(currentPageNo)) item->SetCurrentMark(true);
        }
    }
    // Return makes the current page the selected one, as a click would, whatever modifiers are
    // held.
    if (event->key() == Qt::Key_Return) SelectPage(currentPageNo, true);
}

void ThumbnailViewArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GetUIColor(CurrentUITheme(), 32));
}

ThumbnailViewArea* CreateThumbnailViewArea(MainDocView* mainView, QWidget* parent)
{
    // Tested here because the constructor reads the document and rotation from mainView straight
    // away.
    if (mainView == nullptr) return nullptr;
    return new ThumbnailViewArea(mainView, std::make_shared<ThumbnailPageItemFactory>(), parent);
}

}  // namespace Corvane::Qira
