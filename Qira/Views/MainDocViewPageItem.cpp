/*
 * Builds the graphics item of one page: the page image with child layers for annotations,
 * selection, form fields and snapshots laid over it. The interaction mode stored in the item
 * decides which layers and cursor are active and how presses, moves and releases on the page are
 * read. Selection outlines are built from the document's selection and the page's tokens, which
 * are read on demand and forgotten when a new image arrives. Changes to annotations and form
 * fields are not carried out here: the item emits requests, mostly with its page number, for
 * whoever is connected. Areas from the mouse are in item pixels, while the document's selection is
 * in points, so each crossing between them needs a conversion.
 */
#include "Qira/Views/MainDocViewPageItem.h"

#include "Qira/Dialogs/MessageDialogs.h"

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Views/MainDocView.h"

#include <QCursor>
#include <QLoggingCategory>
#include <QGraphicsSceneMouseEvent>

#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Views/CoverItems.h"

// The page item's trace of mouse and field events (switch it off with
// the rule "tavro.pageitem.debug=false").
Q_LOGGING_CATEGORY(pageItemTrace, "tavro.pageitem")

namespace Corvane::Qira {

BasicPageItem* MainDocViewPageItemFactory::CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo,
                                                          QSizeF pageSize, BasicDocView* view)
{
    return new MainDocViewPageItem(std::move(page), pageNo, pageSize, view);
}

MainDocViewPageItem::MainDocViewPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                         BasicDocView* view)
    : BasicPageItem(std::move(page), pageNo, pageSize, view)
{
    setFlag(QGraphicsItem::ItemIsFocusable);
    setAcceptHoverEvents(true);
    // The layers are children of the page item, so they move and go away with it.
    annotationLayer = new LayerItem(this);
    selectionLayer = new LayerItem(this);
    formFieldLayer = new LayerItem(this);
    snapshotLayer = new LayerItem(this);
    for (LayerItem* layer : {annotationLayer, selectionLayer, formFieldLayer, snapshotLayer})
        layer->SetBoundingRect(boundingRect());
    annotationLayer->setZValue(1);
    // Selection lies at 0, below its siblings at 1. Siblings of equal value stack in the order
    // they were made, so the snapshot layer, made last, comes out on top.
    selectionLayer->setZValue(0);
    formFieldLayer->setZValue(1);
    snapshotLayer->setZValue(1);
    selectionOutline = new CustomGraphicsPathItem(selectionLayer);
    snapshotOutline = new CustomGraphicsPathItem(snapshotLayer);
    snapshotLayer->hide();
    // Hidden and disabled until SetInteractionMode chooses the snapshot tool, so that it takes no
    // events from the layers below.
    snapshotLayer->setEnabled(false);
    // Without a view the item still works as a page, but its focus, scrolling and wheel requests
    // reach nobody.
    if (view != nullptr) {
        connect(this, &MainDocViewPageItem::RequestForFocus, view, &BasicDocView::FocusRequested);
        connect(this, &MainDocViewPageItem::SetScrollingEnabledRequest, view, &BasicDocView::SetScrollingEnabled);
        connect(this, &MainDocViewPageItem::SetWheelEnabledRequest, view, &BasicDocView::SetWheelEnabled);
    }
}

// The form-field layer has no case here; a type not listed gives null, so callers have to check
// the result.
LayerItem* MainDocViewPageItem::GetLayer(int type) const
{
    switch (type) {
    case AnnotationLayer: return annotationLayer;
    case SelectionLayer: return selectionLayer;
    case SnapshotLayer: return snapshotLayer;
    default: return nullptr;
    }
}

namespace {

void SetCursorShape(QGraphicsItem& item, Qt::CursorShape shape)
{
    // An item without a cursor of its own also reports the arrow shape, so the shape alone can't
    // tell that an arrow was set; hence the hasCursor test first.
    if (!item.hasCursor() || item.cursor().shape() != shape) item.setCursor(QCursor(shape));
}

void ShowLayer(QGraphicsItem* layer, bool on)
{
    layer->setVisible(on);
    layer->setEnabled(on);
}

}  // namespace

// Kind 1 switches layers by its selection tool (1 snapshot, 0 area selection), and kind 2 shows
// the open hand and drops the page's selection. Kind 3, the annotation tools, changes neither
// layers nor cursor: the layers stay as the last kind 1 mode left them. The mode is stored in
// every case, because the mouse handlers below read it.
void MainDocViewPageItem::SetInteractionMode(const InteractionMode& mode)
{
    if (mode.kind == 1) {
        SetCursorShape(*this, Qt::ArrowCursor);
        if (mode.selectionTool == 1) {
            ShowLayer(selectionLayer, false);
            ShowLayer(snapshotLayer, true);
            ShowLayer(formFieldLayer, true);
            ClearSearchHighlight();
            SetCursorShape(*this, Qt::CrossCursor);
            update();
        } else if (mode.selectionTool == 0) {
            ShowLayer(selectionLayer, true);
            ShowLayer(snapshotLayer, false);
            ShowLayer(formFieldLayer, true);
        }
    } else if (mode.kind == 2) {
        SetCursorShape(*this, Qt::OpenHandCursor);
        ClearSelection();
    }
    interactionMode = mode;
}

ConversionDocument* MainDocViewPageItem::Document() const
{
    return GetView() != nullptr ? GetView()->GetDocument() : nullptr;
}

bool MainDocViewPageItem::HasTokens() const
{
    const ConversionDocument* document = Document();
    return document != nullptr && document->HasMorxDocument();
}

// Reads the tokens on first use and keeps them, an empty result included, until SetRenderedImage
// resets the flag. The reference is to the item's own list, so it must not be held across a new
// image. Without tokens in the document, or without a page, the list is returned as it stands.
const QVector<ConversionToken>& MainDocViewPageItem::Tokens() const
{
    if (!tokensFetched && HasTokens() && GetPage() != nullptr) {
        GetPage()->GetConversionTokens(tokens);
        tokensFetched = true;
    }
    return tokens;
}

// Turns an area in item pixels into the shapes to highlight. Without tokens that is the area
// itself, clipped to the page.
QPainterPath MainDocViewPageItem::TokensPath(const QRectF& area) const
{
    QPainterPath path;
    if (!HasTokens()) {
        path.addRect(area.intersected(boundingRect()));
        return path;
    }
    for (const ConversionToken& token : Tokens()) {
        const RectXUS hit(token.rect.x0, token.rect.y0, token.rect.x1, token.rect.y1);
        // A token is hit by its rect but drawn by its textRect, so the highlight may differ from
        // the area that caught it. Merely touching the edge is no hit, and an area of zero width
        // or height hits nothing.
        const QRectF hitPixels = PointsToPixelsRect(hit);
        if (!hitPixels.intersects(area)) continue;
        const RectXUS text(token.textRect.x0, token.textRect.y0, token.textRect.x1, token.textRect.y1);
        path.addRect(PointsToPixelsRect(text));
    }
    return path;
}

// The counterpart of TokensPath for callers that need points: with tokens it answers the box
// around those found in the area, without them the area clipped to the page. For example, an area
// from (-10, 20) to (100, 50) in points, on a page without tokens, becomes (0, 20) with size 100 x
// 30.
QRectF MainDocViewPageItem::SelectedAreaInPoints(const QRectF& area) const
{
    const RectXUS points = PixelsToPointsRect(area);
    const QRectF page(QPointF(0, 0), GetPageSize());
    if (!HasTokens() || GetPage() == nullptr)
        return QRectF(points.x0, points.y0, points.Width(), points.Height()).intersected(page);
    const RectAltXUS found =
        GetPage()->GetConversionTokensBoundingRect(RectAltXUS(points.x0, points.y0, points.x1, points.y1));
    // A box without positive width and height means that no token was found; the answer is then a
    // null rectangle.
    if (!(found.x0 < found.x1 && found.y0 < found.y1)) return {};
    return QRectF(found.x0, found.y0, found.x1 - found.x0, found.y1 - found.y0);
}

// The document's selection and the rectangle still being dragged are kept as separate paths and
// joined only here, so ending a drag can drop its part without rebuilding the other.
void MainDocViewPageItem::ShowOutline()
{
    QPainterPath shown = pageSelectionPath;
    shown.addPath(interactiveSelectionPath);
    QPainterPath clip;
    clip.addRect(boundingRect());
    SetPathWindingFill(selectionOutline, shown.intersected(clip));
}

QPainterPath MainDocViewPageItem::GetSelectionOutline() const { return selectionOutline->path(); }

// isVisible is also false when a parent is hidden, so a hidden page counts as showing no outline.
bool MainDocViewPageItem::IsSelectionOutlineVisible() const
{
    return selectionOutline->IsFillVisible() && selectionLayer->isVisible();
}

// Rebuilds the outline from the document, which holds the selection; the item keeps only the drawn
// path. It has to run again after a new image too, since the path is in pixels while the selection
// is in points. Without a document the path becomes empty. The signal goes out even when the path
// came out the same.
void MainDocViewPageItem::OnPageConversionSelectionChanged()
{
    QPainterPath path;
    ConversionDocument* document = Document();
    if (document != nullptr) {
        const quint32 n = GetPageNo();
        if (document->IsWholePageSelected(n)) {
            path = TokensPath(boundingRect());
        } else {
            for (const QRectF& r : document->GetSelectionRectsFromPage(n)) {
                const QRectF pixels = PointsToPixelsRect(RectXUS(r.left(), r.top(), r.right(), r.bottom()));
                path.addPath(TokensPath(pixels));
            }
        }
    }
    pageSelectionPath = path;
    ShowOutline();
    emit ConversionSelectionChanged();
}

void MainDocViewPageItem::SetInteractiveConversionSelection(QRectF rect)
{
    interactiveSelectionPath = TokensPath(rect);
    ShowOutline();
}

void MainDocViewPageItem::ClearInteractiveConversionSelection()
{
    interactiveSelectionPath = QPainterPath();
    ShowOutline();
}

// Hides or shows the fill only; the paths stay and need no rebuilding when it is shown again.
void MainDocViewPageItem::SetConversionSelectionVisible(bool visible)
{
    selectionOutline->SetFillVisible(visible);
    selectionOutline->update();
}

// Changes the document's selection, not the outline, which follows through
// OnPageConversionSelectionChanged.
void MainDocViewPageItem::ClearSelection()
{
    if (ConversionDocument* document = Document()) document->DeselectAllFromPage(GetPageNo());
}

// A null rectangle removes the outline, and GetSnapshotSelection then answers a null rectangle as
// well.
void MainDocViewPageItem::SetSnapshotSelection(QRectF rect)
{
    QPainterPath path;
    if (!rect.isNull()) path.addRect(rect);
    snapshotOutline->setPath(path);
}

QRectF MainDocViewPageItem::GetSnapshotSelection() const { return snapshotOutline->path().boundingRect(); }

void MainDocViewPageItem::SetRenderedImage(const std::shared_ptr<ConversionPage>& page,
                                           const std::shared_ptr<PageRenderingJob>& job)
{
    // The base takes the image first, because the form-fields controller is handed this item as
    // already rendered. Annotations are loaded only if the page's are not loaded yet, whereas the
    // form fields are told of each new image.
    BasicPageItem::SetRenderedImage(page, job);
    if (auto* mainView = dynamic_cast<MainDocView*>(GetView())) {
        AnnotationController* annotations = mainView->GetAnnotationController();
        if (annotations != nullptr && !annotations->IsPageLoaded(GetPageNo())) annotations->LoadPageAnnotations(GetPageNo());
        if (MainViewFormFieldsController* forms = mainView->GetFormFieldsController()) forms->OnPageRendered(this);
    }
    emit RenderAndCacheImages();
    // The tokens of the new image are read when something asks for them (a
    // selection on this page at once, below): reading them for every image
    // would hold this thread at the document lock behind the renderer's
    // work, thumbnails included, for tokens no one may need.
    tokens.clear();
    // Must be reset before the outline is rebuilt: with the flag still true, Tokens() would hand
    // back the emptied list and a selected page would lose its outline.
    tokensFetched = false;
    OnPageConversionSelectionChanged();
}

void MainDocViewPageItem::ResetImage()
{
    BasicPageItem::ResetImage();
    emit ClearCachedImages();
}

MainDocView* MainDocViewPageItem::MainView() const { return dynamic_cast<MainDocView*>(GetView()); }

// True for the annotation tools that need a dragged rectangle, 3 and 5 to 8. They are the ones
// that reach the default case in mouseReleaseEvent, so the two switches have to be changed
// together.
bool MainDocViewPageItem::DrawsPlacementRect() const
{
    if (interactionMode.kind != 3) return false;
    switch (interactionMode.annotationTool) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: return true;
    default: return false;
    }
}

void MainDocViewPageItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    pressPosition = event->pos();
    // The annotation tools take the press here, so that the release comes
    // back to the page.
    if (interactionMode.kind == 3 && interactionMode.annotationTool >= 2 && interactionMode.annotationTool <= 11 &&
        event->button() == Qt::LeftButton) {
        // Accepting the press makes this item the mouse grabber, which is what brings it the later
        // moves and the release.
        event->accept();
        if (DrawsPlacementRect())
            if (MainDocView* view = MainView()) {
                // Attached before it is set, since the rectangle is given in the coordinates of
                // the attached item. It starts with no size at the press point.
                view->AttachPlacementRect(this);
                view->SetPlacementRect(QRectF(pressPosition, pressPosition));
            }
        return;
    }
    BasicPageItem::mousePressEvent(event);
}

void MainDocViewPageItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    BasicPageItem::mouseMoveEvent(event);
    if (!DrawsPlacementRect() || !(event->buttons() & Qt::LeftButton)) return;
    // Normalized, so dragging up or left works too: a press at (200, 150) moved to (120, 90) gives
    // a rectangle at (120, 90) of 80 x 60.
    if (MainDocView* view = MainView(); view != nullptr && view->GetPlacementRectPage() == this)
        view->SetPlacementRect(QRectF(pressPosition, event->pos()).normalized());
}

void MainDocViewPageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    qCDebug(pageItemTrace) << "MainDocViewPageItem::mouseReleaseEvent";
    // Whatever the tool is now (Escape may have ended it), the drag is over.
    if (MainDocView* view = MainView(); view != nullptr && view->GetPlacementRectPage() == this)
        view->AttachPlacementRect(nullptr);
    // Zero stands for no annotation tool and falls outside 2 to 11, so the base handles the
    // release in the other modes.
    const int tool = interactionMode.kind == 3 ? interactionMode.annotationTool : 0;
    if (tool < 2 || tool > 11 || event->button() != Qt::LeftButton) {
        BasicPageItem::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QRectF dragged = QRectF(pressPosition, event->pos()).normalized();
    switch (tool) {
    // These tools accept a plain click: without movement both corners of the request are the same
    // point.
    case 2:
    case 4:
    case 9:
    case 10: emit AddAnnotationRequest(GetPageNo(), dragged.topLeft(), dragged.bottomRight()); break;
    case 11:
        InfoMessageDialog::ShowInfo(DeleteAnnotationToolMessage(), nullptr);
        break;
    default:
        // Both sides must measure at least one unit. A drag from (10, 10) to (60, 10.5) is 50 wide
        // but only 0.5 high, so the user gets the hint and no request is sent.
        if (dragged.width() >= 1 && dragged.height() >= 1)
            emit AddAnnotationRequest(GetPageNo(), dragged.topLeft(), dragged.bottomRight());
        else
            InfoMessageDialog::ShowInfo(
                tr("To complete this operation, please click on the page and drag the selection rectangle."), nullptr);
        break;
    }
}

void MainDocViewPageItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    qCDebug(pageItemTrace) << "MainDocViewPageItem::hoverEnterEvent";
    BasicPageItem::hoverEnterEvent(event);
    // Accepted after the base handler, so the event ends up accepted whatever the base did with
    // it.
    event->accept();
}

void MainDocViewPageItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    BasicPageItem::hoverMoveEvent(event);
    event->accept();
}

void MainDocViewPageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    BasicPageItem::hoverLeaveEvent(event);
    event->accept();
}

void MainDocViewPageItem::SetPageImage(QImage pageImage)
{
    // Without the ratio the image would be drawn too large: at a ratio of 2, an image 1200 pixels
    // wide has to cover 600 units. The parameter is a copy, so the caller's image keeps its own
    // ratio.
    pageImage.setDevicePixelRatio(GetDevicePixelRatio());
    ReplaceImage(std::move(pageImage));
    emit RenderAndCacheImages();
    update();
}

// Renders the whole page again at the size of the present image; the area limits only what is
// repainted on screen. Nothing happens without a document, for a page that is not a PDF one, or
// before there is an image. Failures end here: Errors are shown in a dialog, and other exceptions
// are logged.
void MainDocViewPageItem::RepaintAreaOnPage(QRectF area)
{
    static const char* const where = "Corvane::Qira::MainDocViewPageItem::RepaintAreaOnPage";
    try {
        ConversionDocument* document = GetView() != nullptr ? GetView()->GetDocument() : nullptr;
        auto* page = dynamic_cast<PdfPage*>(GetPage().get());
        if (document == nullptr || page == nullptr) return;
        const QSize size = GetImageSize();
        if (size.isEmpty()) return;
        QImage target(size, QImage::Format_RGB888);
        // QImage reports a failed allocation by being null rather than by throwing; the throw
        // sends it to the logging handler below.
        if (target.isNull()) throw std::bad_alloc();
        {
            auto lock = document->Lock();
            // The lock covers only the rendering and is released before the image is swapped. If
            // Render answers false, the old image stays.
            if (!page->Render(target, nullptr, {}, false)) return;
        }
        target.setDevicePixelRatio(GetDevicePixelRatio());
        ReplaceImage(std::move(target));
        // Qt ignores an update for an area that is empty but not null, such as 40 x 0, so both
        // kinds are turned into a full repaint.
        if (area.isNull() || area.isEmpty())
            update();
        else
            update(area);
    } catch (const Bast::Errors& e) {
        ErrorMessageDialog::ShowError(e, nullptr);
    } catch (...) {
        LogMessage(LOG_AT(where), QStringLiteral("Some unknown exception is caught"));
    }
}

void MainDocViewPageItem::OnSignatureClicked(SignatureAcroFormPtr signatureFormField)
{
    // A signed field shows its card elsewhere; only an empty one is signed.
    if (signatureFormField && !signatureFormField->IsSigned()) emit OnEmptySignatureClicked(signatureFormField);
}

// The field items hand over only their form field; this and the similar slots below add the page
// number, so that a receiver serving many pages knows which one is meant. The push button's
// request goes out without it.
void MainDocViewPageItem::OnCheckBoxFormFieldStateChangeRequested(CheckBoxAcroFormPtr checkBoxForm)
{
    emit CheckBoxFormFieldStateChangeRequested(GetPageNo(), std::move(checkBoxForm));
}

void MainDocViewPageItem::OnComboBoxFormFieldSelectionChangeRequested(ComboBoxAcroFormPtr comboBoxForm,
                                                                      ComboBoxSelection selection)
{
    emit ComboBoxFormFieldSelectionChangeRequested(GetPageNo(), std::move(comboBoxForm), std::move(selection));
}

void MainDocViewPageItem::OnPushButtonClicked(PushButtonAcroFormPtr pushButtonForm)
{
    emit PushButtonClickRequested(std::move(pushButtonForm));
}

void MainDocViewPageItem::OnRadioButtonFormFieldStateChangeRequested(RadioButtonAcroFormPtr radioButtonForm)
{
    qCDebug(pageItemTrace) << "OnRadioButtonFormFieldStateChangeRequested";
    emit RadioButtonFormFieldStateChangeRequested(GetPageNo(), std::move(radioButtonForm));
}

void MainDocViewPageItem::OnListBoxFormFieldSelectionChangeRequested(ListBoxAcroFormPtr listBoxForm,
                                                                     QVector<int> selection)
{
    emit ListBoxFormFieldSelectionChangeRequested(GetPageNo(), std::move(listBoxForm), std::move(selection));
}

void MainDocViewPageItem::OnTextBoxFormFieldTextChangeRequested(TextAcroFormPtr textBoxForm, QString text)
{
    emit TextBoxFormFieldTextChangeRequested(GetPageNo(), std::move(textBoxForm), std::move(text));
}

// Creates an item for a signature field only; another type is logged and gives null, as a null
// field does without a log entry, so callers must check. The new item is a child of this page.
AcroFormFieldItem* MainDocViewPageItem::InsertParticularFormFieldOnPage(AcroFormPtr formField)
{
    if (!formField) return nullptr;
    // Three null images: the item starts without pictures of its own.
    const QVector<QImage> pictures(3);
    AcroFormFieldItem* item = nullptr;
    if (formField->GetType() == AcroFormField::Signature) {
        item = new SignatureFormFieldMainViewItem(pictures, formField, this);
        item->UpdateGeometry();
        AddFormItem(item);
    } else {
        LogMessage(LOG_AT("Corvane::Qira::MainDocViewPageItem::InsertParticularFormFieldOnPage"),
                   QStringLiteral("Unsupported form field type"));
        return nullptr;
    }
    // The field's requests are chained to this item's signals of the same name, which the
    // constructor connected to the view. That is how a field can take the focus or stop the view's
    // scrolling without knowing the view.
    connect(item, &AcroFormFieldItem::RequestForFocus, this, &MainDocViewPageItem::RequestForFocus);
    connect(item, &AcroFormFieldItem::SetScrollingEnabledRequest, this,
            &MainDocViewPageItem::SetScrollingEnabledRequest);
    connect(item, &AcroFormFieldItem::SetWheelEnabledRequest, this, &MainDocViewPageItem::SetWheelEnabledRequest);
    return item;
}

}  // namespace Corvane::Qira
