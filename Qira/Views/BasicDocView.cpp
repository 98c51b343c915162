#include "Qira/Views/BasicDocView.h"

#include <QCursor>
#include <QDebug>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// The page's size in points, or an empty size when it cannot be read (the
// item then lays the page out 1 pt a side).
QSizeF ReadPageSize(const ConversionPage* page)
{
    if (page == nullptr) return {};
    try {
        const SizeXUS size = page->GetSize();
        return QSizeF(size.width, size.height);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT("Corvane::Qira::BasicDocView::ReadPageSize"), ErrorsToQString(e));
    }
    return {};
}

// The same read from the document, without a page of its own.
QSizeF ReadPageSize(ConversionDocument& document, quint32 pageNo)
{
    try {
        const SizeXUS size = document.GetPageSize(pageNo);
        return QSizeF(size.width, size.height);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT("Corvane::Qira::BasicDocView::ReadPageSize"), ErrorsToQString(e));
    }
    return {};
}

// The unscaled size of a page in the layout: its item's rectangle, the sides
// exchanged when it is turned by a quarter.
QSizeF LaidOutSize(QSizeF itemSize, quint16 rotation)
{
    return rotation % 180 == 90 ? itemSize.transposed() : itemSize;
}

// The pages a slice reads: as many as the view has (so that the layouts
// made again stay few), within bounds that keep each slice short.
constexpr std::size_t kFirstSlice = 256;
constexpr std::size_t kLargestSlice = 4096;
// The wait between slices: the events that came meanwhile are handled
// first (the reading holds the document lock).
constexpr int kSliceDelayMs = 20;

}  // namespace

BasicPageItem* BasicPageItemFactory::CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo,
                                                    QSizeF pageSize, BasicDocView* view)
{
    return new BasicPageItem(std::move(page), pageNo, pageSize, view);
}

BasicDocView::BasicDocView(ConversionDocument* document, std::shared_ptr<AbstractPageItemFactory> factory,
                           int viewKind, QWidget* parent, quint16 rotation)
    : QWidget(parent),
      document(document),
      factory(std::move(factory)),
      viewKind(viewKind),
      rotation(static_cast<quint16>((rotation / 90 % 4) * 90))
{
    static constexpr const char* fn = "Corvane::Qira::BasicDocView::BasicDocView";
    RegisterPageRenderingTypes();
    qRegisterMetaType<Zoom>("Corvane::Qira::Zoom");
    qRegisterMetaType<Bast::Errors>("Corvane::Bast::Errors");

    scrollArea = new BasicScrollArea(viewKind != 0, this);
    // A zoom request from the area is the wheel's: it keeps the point under the cursor.
    connect(scrollArea, &BasicScrollArea::RequestZoomIn, this, [this] { ZoomByStep(true, true); });
    connect(scrollArea, &BasicScrollArea::RequestZoomOut, this, [this] { ZoomByStep(false, true); });
    viewport = scrollArea->GetViewport();
    verticalBar = scrollArea->GetScrollBar(Qt::Vertical);
    horizontalBar = scrollArea->GetScrollBar(Qt::Horizontal);

    graphicsView = new GraphicsView(viewport);
    scene = graphicsView->GetGraphicsScene();
    discreteViewMode = new DiscreteViewMode(*this, this);
    currentViewMode = discreteViewMode;
    // The main view moves its pages only when the slider is released.
    if (viewKind == 0) verticalBar->setTracking(false);
    sliderTimer = new QTimer(this);
    sliderTimer->setSingleShot(true);

    itemScale = zoom.scale;
    pagesTimer = new QTimer(this);
    pagesTimer->setSingleShot(true);
    connect(pagesTimer, &QTimer::timeout, this, &BasicDocView::TakeMorePages);
    if (document != nullptr && this->factory != nullptr) {
        // The sizes only: the items come when their pages are asked for.
        // A first slice of them: a document of a few hundred pages has them
        // all now; the rest of a longer one is read later, so that it shows
        // its first page as soon as a short one.
        try {
            auto lock = document->Lock();
            std::vector<Bast::Errors> errors;
            bool complete = true;
            const std::vector<SizeXUS> sizes = document->GetPageSizesFrom(0, kFirstSlice, complete, errors);
            AppendPageSizes(sizes, errors);
            allPages = complete;
        } catch (const Bast::Errors& e) {
            LogMessage(LOG_AT(fn), ErrorsToQString(e));
        }
        pageItems.fill(nullptr, pageSizes.size());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollArea);
    auto* viewportLayout = new QVBoxLayout(viewport);
    viewportLayout->setContentsMargins(0, 0, 0, 0);
    viewportLayout->setSpacing(0);
    viewportLayout->addWidget(graphicsView);

    // The theme's background around the pages.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, GetUIColor(CurrentUITheme(), kMainWindowBackgroundRole));
    setPalette(p);

    if (Renderer* renderer = document != nullptr ? document->GetRenderer() : nullptr) {
        connect(renderer, &Renderer::Exception, this, &BasicDocView::RendererException, Qt::QueuedConnection);
        // A page that cannot be drawn is the first image's end too.
        connect(renderer, &Renderer::Exception, this, &BasicDocView::ScheduleMorePages, Qt::QueuedConnection);
        connect(renderer, &Renderer::PageRendered, this, &BasicDocView::OnRendererPageRendered,
                Qt::QueuedConnection);
    }
    connect(graphicsView, &GraphicsView::OpenFilesRequested, this, &BasicDocView::OpenFilesRequested);
}

BasicDocView::~BasicDocView() = default;

void BasicDocView::AppendPageSizes(const std::vector<SizeXUS>& sizes, const std::vector<Bast::Errors>& errors)
{
    pageSizes.reserve(pageSizes.size() + static_cast<int>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i < errors.size() && !errors[i].empty()) {
            LogMessage(LOG_AT("Corvane::Qira::BasicDocView::ReadPageSize"), ErrorsToQString(errors[i]));
            pageSizes.append(QSizeF());
        } else {
            pageSizes.append(QSizeF(sizes[i].width, sizes[i].height));
        }
    }
}

void BasicDocView::ScheduleMorePages()
{
    if (allPages || pagesTimer->isActive()) return;
    pagesTimer->start(kSliceDelayMs);
}

void BasicDocView::TakeMorePages()
{
    if (allPages) return;
    // A jump or drag waits for its images with the sliders where it put
    // them: the layout changes after it.
    if (jumpPending || dragPending || !sliderReleased) {
        pagesTimer->start(kSliceDelayMs);
        return;
    }
    TakePages(std::clamp<std::size_t>(pageSizes.size(), kFirstSlice, kLargestSlice));
    if (!allPages) pagesTimer->start(kSliceDelayMs);
}

void BasicDocView::TakeAllPages()
{
    if (allPages) return;
    pagesTimer->stop();
    TakePages(std::numeric_limits<std::size_t>::max());
}

void BasicDocView::TakePages(std::size_t more)
{
    static constexpr const char* fn = "Corvane::Qira::BasicDocView::TakePages";
    if (allPages || document == nullptr || factory == nullptr) return;
    std::vector<SizeXUS> sizes;
    std::vector<Bast::Errors> errors;
    bool complete = true;
    try {
        auto lock = document->Lock();
        sizes = document->GetPageSizesFrom(static_cast<quint32>(pageSizes.size()), more, complete, errors);
    } catch (const Bast::Errors& e) {
        // Nothing more can be had: the view keeps what it has.
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        complete = true;
    }
    allPages = complete;
    if (sizes.empty()) return;
    // The current page stays where it is on screen: the values move by
    // as much as the page moved in the new layout.
    const quint32 current = GetCurrentPageNo();
    const bool keep = initialized && currentViewMode != nullptr && current >= 1 && current <= GetPageCount();
    int vBefore = 0, hBefore = 0;
    if (keep) currentViewMode->GetPageScrollPosition(current, vBefore, hBefore);
    const int vValue = verticalBar->value();
    // A view as it opened (centred, nothing wider than the viewport yet)
    // takes the opening position again on the wider scene.
    const bool hCentred = horizontalBar->value() == horizontalBar->maximum() / 2;
    AppendPageSizes(sizes, errors);
    pageItems.resize(pageSizes.size());
    if (initialized) {
        LayOutAgain();
        {
            const QSignalBlocker blockV(verticalBar);
            const QSignalBlocker blockH(horizontalBar);
            if (keep) {
                int vAfter = 0, hAfter = 0;
                currentViewMode->GetPageScrollPosition(current, vAfter, hAfter);
                verticalBar->setValue(vValue + (vAfter - vBefore));
            }
            if (hCentred) horizontalBar->setValue(OpeningHValue());
        }
        if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
    }
    emit PageCountChanged(GetPageCount());
}

int BasicDocView::OpeningHValue() const
{
    const int centre = horizontalBar->maximum() / 2;
    const quint32 current = GetCurrentPageNo();
    if (currentViewMode == nullptr || current == 0 || current > GetPageCount()) return centre;
    int vValue = 0, hValue = centre;
    currentViewMode->GetPageScrollPosition(current, vValue, hValue);
    return hValue;
}

void BasicDocView::Initialize()
{
    if (initialized) return;
    initialized = true;
    LayOutAgain();
    {
        // Horizontally the view opens as a page jump shows a page: centred
        // when the pages fit, else at the current page's left edge (not in
        // the middle of a page wider than the view, with its left part cut).
        const QSignalBlocker block(horizontalBar);
        horizontalBar->setValue(OpeningHValue());
    }
    if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
    // No image is on its way (a hidden view, no page asked for): nothing
    // would start the rest of the pages, so they come now.
    if (!allPages && (!isVisible() || visiblePages.isEmpty())) TakeAllPages();
    connect(scrollArea, &BasicScrollArea::Resized, this, &BasicDocView::OnScrollAreaResized);
    ConnectSliders();
    connect(verticalBar, &QScrollBar::sliderMoved, this, &BasicDocView::SliderMoved);
    connect(verticalBar, &QScrollBar::sliderReleased, this, &BasicDocView::SliderReleasedSlot);
    connect(sliderTimer, &QTimer::timeout, this, &BasicDocView::SliderDraggedToSomePosition);
}

quint32 BasicDocView::GetCurrentPageNo() const { return document != nullptr ? document->GetCurrentPageNo() : 0; }

BasicPageItem* BasicDocView::GetPageItem(quint32 pageNo) const
{
    // A page past those taken so far (a number the document gave: a hit, a
    // field, an annotation) is there once the rest is.
    if (!allPages && pageNo > static_cast<quint32>(pageItems.size())) const_cast<BasicDocView*>(this)->TakeAllPages();
    if (pageNo < 1 || pageNo > static_cast<quint32>(pageItems.size()) || scene.isNull()) return nullptr;
    BasicPageItem* item = pageItems[static_cast<int>(pageNo - 1)];
    return item != nullptr ? item : const_cast<BasicDocView*>(this)->MakePageItem(pageNo);
}

BasicPageItem* BasicDocView::GetMadePageItem(quint32 pageNo) const
{
    if (pageNo < 1 || pageNo > static_cast<quint32>(pageItems.size()) || scene.isNull()) return nullptr;
    return pageItems[static_cast<int>(pageNo - 1)];
}

BasicPageItem* BasicDocView::MakePageItem(quint32 pageNo)
{
    static constexpr const char* fn = "Corvane::Qira::BasicDocView::MakePageItem";
    if (document == nullptr || factory == nullptr) return nullptr;
    std::shared_ptr<ConversionPage> page;
    try {
        auto lock = document->Lock();
        page = document->GetPage(pageNo);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        return nullptr;
    }
    const int index = static_cast<int>(pageNo - 1);
    BasicPageItem* item = factory->CreatePageItem(std::move(page), pageNo, pageSizes[index], this);
    if (item == nullptr) return nullptr;
    pageItems[index] = item;
    item->setScale(itemScale);
    ApplyRotationToPageItem(item);
    item->setZValue(1);
    scene->addItem(item);
    if (placedPositions.size() == pageItems.size()) {
        item->MoveTopLeftTo(placedPositions[index]);
        item->setVisible(placedVisible.contains(pageNo));
    }
    OnPageItemMade(item);
    return item;
}

QVector<QSizeF> BasicDocView::GetLaidOutPageSizes() const
{
    const double f = BasicPageItem::PixelsPerPoint();
    const int n = pageSizes.size();
    QVector<QSizeF> sizes(n);
    QSizeF* const out = sizes.data();
    const QSizeF* const points = pageSizes.constData();
    BasicPageItem* const* const items = pageItems.constData();
    for (int i = 0; i < n; ++i) {
        if (const BasicPageItem* item = items[i]) {
            out[i] = LaidOutSize(item->boundingRect().size(), item->GetRotation());
        } else {
            const QSizeF pixels(BasicPageItem::UsableSide(points[i].width()) * f,
                                BasicPageItem::UsableSide(points[i].height()) * f);
            out[i] = LaidOutSize(pixels, rotation);
        }
    }
    return sizes;
}

QSize BasicDocView::GetViewportSize() const { return viewport->size(); }

int BasicDocView::GetScrollValue(Qt::Orientation o) const { return scrollArea->GetScrollBar(o)->value(); }

int BasicDocView::GetSliderPosition(Qt::Orientation o) const
{
    return scrollArea->GetScrollBar(o)->sliderPosition();
}

int BasicDocView::GetScrollMaximum(Qt::Orientation o) const { return scrollArea->GetScrollBar(o)->maximum(); }

bool BasicDocView::IsScrollBarVisible(Qt::Orientation o) const { return !scrollArea->GetScrollBar(o)->isHidden(); }

int BasicDocView::GetScrollBarExtent(Qt::Orientation o) const
{
    const QSize hint = scrollArea->GetScrollBar(o)->sizeHint();
    return o == Qt::Vertical ? hint.width() : hint.height();
}

void BasicDocView::ApplyRotationToPageItem(BasicPageItem* item)
{
    if (item != nullptr) item->SetRotation(rotation);
}

void BasicDocView::LayOutAgain()
{
    currentViewMode->LayOutPages();
    double scale = zoom.scale;
    if (currentViewMode->FitPages(scale, false)) {
        SetPageItemsScale(scale);
        zoom.scale = scale;
    }
    UpdateScrollBars();
}

void BasicDocView::ActivateViewMode(AbstractViewMode* mode)
{
    if (mode == nullptr) return;
    currentViewMode = mode;
    currentViewMode->LayOutPages();
    double scale = zoom.scale;
    currentViewMode->FitPages(scale, true);
    SetPageItemsScale(scale);
    zoom.scale = scale;
    UpdateScrollBars();
    UpdateVisiblePages(GetCurrentPageNo(), true);
    GoToPage(GetCurrentPageNo(), true);
}

void BasicDocView::UpdateScrollBars()
{
    int vValue = 0, vPage = 0, vMaximum = 0, hValue = 0, hPage = 0, hMaximum = 0;
    currentViewMode->GetScrollBarsValues(vValue, vPage, vMaximum, hValue, hPage, hMaximum);
    const QSignalBlocker blockV(verticalBar);
    const QSignalBlocker blockH(horizontalBar);
    verticalBar->setRange(0, std::max(0, vMaximum));
    verticalBar->setPageStep(std::max(0, vPage));
    verticalBar->setValue(vValue);
    horizontalBar->setRange(0, std::max(0, hMaximum));
    horizontalBar->setPageStep(std::max(0, hPage));
    // Until the user scrolls across, the view keeps its opening rule at every
    // new size and zoom (a window that narrows as its docks appear, the
    // opening zoom): the current page's left edge when it is wider than the
    // view, never its middle.
    horizontalBar->setValue(initialized && hAtOpening ? OpeningHValue() : hValue);
}

void BasicDocView::SetPageItemsScale(double scale)
{
    itemScale = scale;
    for (BasicPageItem* item : pageItems) {
        if (item == nullptr) continue;
        const QSize before = item->GetScaledSize();
        item->setScale(scale);
        if (item->GetScaledSize() != before) {
            // Rendered again at the new size; the old image shows stretched meanwhile.
            item->MarkNeedsRendering();
            item->ForgetPendingJob();
        }
    }
}

bool BasicDocView::AllPageAreRendered(const QSet<quint32>& pages) const
{
    for (quint32 pageNo : pages) {
        const BasicPageItem* item = GetPageItem(pageNo);
        if (item != nullptr && item->GetImage().isNull() && !item->HasFailed()) return false;
    }
    return true;
}

bool BasicDocView::AreVisiblePagesCurrent() const
{
    for (quint32 pageNo : visiblePages) {
        const BasicPageItem* item = GetPageItem(pageNo);
        // A page too small for one pixel is never drawn.
        if (item != nullptr && item->GetState() != BasicPageItem::Rendered && !item->GetImageSize().isEmpty())
            return false;
    }
    return true;
}

std::shared_ptr<PageRenderingJob> BasicDocView::MakeRenderingJob(const BasicPageItem& item, int priorityClass) const
{
    const double f = BasicPageItem::PixelsPerPoint();
    const InteractionMode mode = GetJobInteractionMode();
    // The renderer draws the fields' pictures too while the item's are not
    // drawn for its present size.
    return std::make_shared<PageRenderingJob>(item.GetPageNo(), item.GetImageScaleX(), item.GetImageScaleY(), f, f,
                                              item.GetImageSize(), viewKind, item.NeedsFormFieldsRendering(mode),
                                              priorityClass, mode);
}

void BasicDocView::RequestPage(quint32 pageNo, int priorityClass, RequestKind kind)
{
    BasicPageItem* item = GetPageItem(pageNo);
    if (item == nullptr) return;
    if (kind == RequestKind::Update && item->GetState() == BasicPageItem::Rendered) return;
    std::shared_ptr<PageRenderingJob> job = MakeRenderingJob(*item, priorityClass);
    // No view asks for an empty image.
    if (!job || job->size.isEmpty()) return;
    if (kind == RequestKind::Update && item->GetPendingJob() && *item->GetPendingJob() == *job) return;
    item->SetPendingJob(job);
    if (Renderer* renderer = document->GetRenderer()) renderer->AddJob(job);
}

int BasicDocView::JobClass(const BasicPageItem& item, int fallback)
{
    // The job is withdrawn from the queue it went to: a derived view may
    // send its pages in another class than the update's own rule.
    const std::shared_ptr<PageRenderingJob>& job = item.GetPendingJob();
    return job ? job->GetPriorityClass() : fallback;
}

void BasicDocView::CancelPage(quint32 pageNo, int priorityClass)
{
    if (Renderer* renderer = document->GetRenderer()) renderer->CancelJobs(priorityClass, viewKind, pageNo);
}

void BasicDocView::UpdateVisiblePages(quint32 pageNo, bool placeItems)
{
    const quint32 n = GetPageCount();
    if (n == 0 || currentViewMode == nullptr) {
        visiblePages.clear();
        predictionPages.clear();
        return;
    }
    QVector<QPointF> positions;
    QSet<quint32> newVisible;
    QSet<quint32> newPrediction;
    quint32 current = 0;
    double scale = zoom.scale;
    bool hOverflow = false;
    bool vOverflow = false;
    currentViewMode->GetVisiblePagesPositions(positions, newVisible, newPrediction, current, scale, hOverflow,
                                              vOverflow, placeItems && sliderReleased);
    if (pageNo != 0) current = pageNo;
    const bool discrete = currentViewMode->GetViewModeKind() == 0;
    const bool mainView = viewKind == 0;
    const bool waiting = jumpPending || dragPending;
    const int predictionClass = mainView ? 0 : 1;
    bool secondPassNeeded = false;

    if (current >= 1 && current <= n && current != GetCurrentPageNo()) {
        if (mainView) {
            document->SetCurrentPageNo(current);
            emit CurrentPageNoChanged(current);
        }
        if (hOverflow && jumpPending && visiblePages.contains(current)) secondPassNeeded = true;
    } else if (discrete && !placeItems && dragPending) {
        secondPassNeeded = true;
    }
    if (zoom.scale != scale) zoom.scale = scale;
    if (!hOverflow) {
        const QSignalBlocker block(horizontalBar);
        horizontalBar->setSliderPosition(horizontalBar->maximum() / 2);
    }
    scrollArea->ShowScrollBar(Qt::Horizontal, hOverflow);
    verticalBar->setEnabled(vOverflow);

    // Pages that leave the neighbours: their jobs go, far ones lose their image.
    // A page whose job keeps its class stays queued.
    for (quint32 p : predictionPages) {
        if (newPrediction.contains(p)) continue;
        BasicPageItem* item = GetPageItem(p);
        if (item == nullptr) continue;
        const bool keepsJob = newVisible.contains(p) && predictionClass == 0;
        if (item->GetState() == BasicPageItem::Queued && !keepsJob) {
            CancelPage(p, JobClass(*item, predictionClass));
            item->ForgetPendingJob();
        }
        if (newVisible.contains(p)) {
            if (discrete && mainView && waiting) secondPassNeeded = true;
        } else if (!item->HasFailed()) {
            item->ResetImage();
        }
    }
    if (!discrete && mainView && waiting && AllPageAreRendered(newVisible)) secondPassNeeded = true;
    for (quint32 p : visiblePages) {
        if (newVisible.contains(p)) continue;
        BasicPageItem* item = GetPageItem(p);
        if (item == nullptr) continue;
        const bool keepsJob = newPrediction.contains(p) && predictionClass == 0;
        if (item->GetState() == BasicPageItem::Queued && !keepsJob) {
            CancelPage(p, JobClass(*item, 0));
            item->ForgetPendingJob();
        }
        // A failed page keeps its mark: it is asked for again only when its
        // size or content changes.
        if (!newPrediction.contains(p) && !item->HasFailed()) item->ResetImage();
    }

    const bool placed = placeItems && positions.size() == static_cast<int>(n);
    if (placed) {
        // Pages without an item yet take their place when it is made.
        placedPositions = positions;
        placedVisible = newVisible;
        for (int i = 0; i < pageItems.size(); ++i) {
            BasicPageItem* item = pageItems[i];
            if (item == nullptr) continue;
            item->MoveTopLeftTo(positions[i]);
            item->setVisible(newVisible.contains(static_cast<quint32>(i + 1)));
        }
    }
    // In page order, the visible pages in the first class.
    QVector<quint32> wanted;
    wanted.reserve(newVisible.size() + newPrediction.size());
    for (quint32 p : newVisible) wanted.append(p);
    for (quint32 p : newPrediction)
        if (!newVisible.contains(p)) wanted.append(p);
    std::sort(wanted.begin(), wanted.end());
    // Their items first: making one takes the document lock, which a job
    // sent just before would make it wait for.
    for (quint32 p : wanted) GetPageItem(p);
    for (quint32 p : wanted) {
        if (p < 1 || p > n) continue;
        RequestPage(p, newVisible.contains(p) ? 0 : predictionClass, RequestKind::Update);
    }
    visiblePages = newVisible;
    predictionPages = newPrediction;

    if (placed) {
        const QPointF first = positions.front();
        if (std::abs(first.x() - firstPagePosition.x()) > 1e-12 || std::abs(first.y() - firstPagePosition.y()) > 1e-12) {
            emit FirstPageMoved(first - firstPagePosition);
            firstPagePosition = first;
        }
    }

    // Nothing more will arrive when every target page already has its image.
    if (mainView && waiting && !placeItems && AllPageAreRendered(visiblePages)) secondPassNeeded = true;
    if (secondPass) {
        secondPass = false;
        jumpPending = false;
        dragPending = false;
    } else if (mainView && waiting && secondPassNeeded) {
        CompleteDeferredUpdate(pageNo, true);
    }
}

void BasicDocView::CompleteDeferredUpdate(quint32 pageNo, bool place)
{
    DisconnectSliders();
    if (sliderReleased) verticalBar->setValue(currentViewMode->AdjustVScrollValue(verticalBar->sliderPosition()));
    horizontalBar->setValue(horizontalBar->sliderPosition());
    ConnectSliders();
    secondPass = true;
    if (place) UpdateVisiblePages(pageNo, true);
    // The second pass clears the flags; make sure of it when it did not run.
    secondPass = false;
    jumpPending = false;
    dragPending = false;
    scrollArea->SetScrollingEnabled(true);
}

void BasicDocView::OnRendererPageRendered(std::shared_ptr<ConversionPage> page, std::shared_ptr<RenderingJob> job)
{
    static constexpr const char* fn = "Corvane::Qira::BasicDocView::OnRendererPageRendered";
    const auto pageJob = std::dynamic_pointer_cast<PageRenderingJob>(job);
    // Both views of a document see every image; the page number comes from
    // the job (asking the page would take the document lock).
    if (!pageJob || pageJob->viewKind != viewKind) return;
    BasicPageItem* item = GetPageItem(pageJob->pageNo);
    if (item == nullptr) return;
    item->SetRenderedImage(page, pageJob);
    if ((jumpPending || dragPending) && viewKind == 0 && AllPageAreRendered(visiblePages)) {
        LogMessage(LOG_AT(fn), QStringLiteral("Done, m_updateAfterGetPictures = true"));
        CompleteDeferredUpdate(GetCurrentPageNo(), isVisible());
    }
    // The next slices once an image is on screen.
    ScheduleMorePages();
}

void BasicDocView::QueuePageForRendering(quint32 pageNo)
{
    BasicPageItem* item = GetPageItem(pageNo);
    if (item == nullptr) return;
    qDebug().noquote() << QStringLiteral("QUEUE PAGE FOR RENDERING: ") + QString::number(pageNo);
    const QSizeF size = ReadPageSize(item->GetPage().get());
    pageSizes[static_cast<int>(pageNo - 1)] = size;
    item->UpdatePageSize(size);
    RequestPage(pageNo, 0, RequestKind::Always);
}

void BasicDocView::UpdateFromModel(quint32 startPage, quint32 endPage)
{
    // A change completes the document's page list first.
    TakeAllPages();
    for (quint32 p = std::max<quint32>(startPage, 1); p <= std::min(endPage, GetPageCount()); ++p) {
        const int index = static_cast<int>(p - 1);
        if (BasicPageItem* item = GetMadePageItem(p)) {
            item->ResetImage();
            pageSizes[index] = ReadPageSize(item->GetPage().get());
            item->UpdatePageSize(pageSizes[index]);
        } else if (document != nullptr) {
            // Read as its item would read it once made.
            auto lock = document->Lock();
            pageSizes[index] = ReadPageSize(*document, p);
        }
        if (visiblePages.contains(p) || predictionPages.contains(p)) RequestPage(p, 0, RequestKind::Always);
    }
    LayOutAgain();
    if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
}

void BasicDocView::SetZoom(double scale, bool keepCursorPoint)
{
    // A typed factor equal to a fitted scale still leaves the fitting: the
    // page keeps that factor when the window is resized.
    if (scale == zoom.scale && zoom.mode == 3) {
        scrollArea->setFocus();
        return;
    }
    BasicPageItem* underCursor = nullptr;
    QPointF itemPoint;
    QPoint cursor;
    if (keepCursorPoint && viewKind == 0) {
        cursor = graphicsView->mapFromGlobal(QCursor::pos());
        const QPointF scenePoint = graphicsView->mapToScene(cursor);
        for (BasicPageItem* item : pageItems) {
            if (item == nullptr || !item->isVisible()) continue;
            const QPointF local = item->mapFromScene(scenePoint);
            if (item->contains(local)) {
                underCursor = item;
                itemPoint = local;
                break;
            }
        }
    }
    zoom.mode = 3;
    zoom.scale = scale;
    double clamped = scale;
    currentViewMode->FitPages(clamped, true);
    zoom.scale = clamped;
    SetPageItemsScale(clamped);
    UpdateScrollBars();
    if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
    emit ZoomChanged(zoom);
    if (underCursor != nullptr) {
        int vValue = 0, hValue = 0;
        const QPoint at = graphicsView->mapTo(viewport, cursor);
        currentViewMode->GetScrollPositionForPagePoint(underCursor->GetPageNo(), itemPoint.x(), itemPoint.y(), vValue,
                                                       hValue, at.x(), at.y());
        {
            const QSignalBlocker blockV(verticalBar);
            const QSignalBlocker blockH(horizontalBar);
            verticalBar->setValue(vValue);
            horizontalBar->setValue(hValue);
        }
        UpdateVisiblePages(underCursor->GetPageNo(), true);
    }
    scrollArea->setFocus();
}

void BasicDocView::SetZoomKind(int mode)
{
    if (mode >= 0 && mode <= 2) {
        zoom.mode = mode;
        zoom.scale = 1.0;
        double scale = 1.0;
        currentViewMode->FitPages(scale, false);
        zoom.scale = scale;
        SetPageItemsScale(scale);
        UpdateScrollBars();
        if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
        emit ZoomChanged(zoom);
    }
    scrollArea->setFocus();
}

namespace {

// The open destination of a PDF document, when it has one.
bool OpenDestination(ConversionDocument* document, Zoom& destination)
{
    auto* pdf = qobject_cast<PdfDocument*>(document);
    return pdf != nullptr && pdf->GetOpenDestination(destination);
}

}  // namespace

void BasicDocView::ApplyViewerPreferencesZoom()
{
    const MainUIOptions* options = MainUIOptions::GetInstance();
    Zoom destination;
    if (options->GetReadApplyDocViewerPreferences() && OpenDestination(document, destination)) {
        switch (destination.mode) {
        case 0: SetZoom(destination.scale, false); break;
        case 1: SetZoomKind(1); break;
        case 2: SetZoomKind(2); break;
        default: SetZoomKind(0); break;
        }
    }
    if (!options->GetUseViewerPreferencesForAllDocs()) return;
    static const struct {
        const char* text;
        int kind;  // 0-2 a fitting mode, 3 the scale
        double scale;
    } choices[] = {{"Actual Size", 0, 1},  {"Fit Page", 1, 1},  {"Fit Width", 2, 1}, {"400%", 3, 4.0},
                   {"300%", 3, 3.0},       {"200%", 3, 2.0},    {"150%", 3, 1.5},    {"125%", 3, 1.25},
                   {"100%", 3, 1.0},       {"75%", 3, 0.75},    {"50%", 3, 0.5},     {"25%", 3, 0.25},
                   {"10%", 3, 0.1},        {"5%", 3, 0.05}};
    const QString& text = options->GetViewerPreferencesZoom();
    for (const auto& choice : choices) {
        if (text != QLatin1String(choice.text)) continue;
        if (choice.kind == 3) SetZoom(choice.scale, false);
        else SetZoomKind(choice.kind);
        return;
    }
    SetZoomKind(0);
}

void BasicDocView::ApplyDocumentOpenPage()
{
    if (!MainUIOptions::GetInstance()->GetReadApplyDocViewerPreferences()) return;
    Zoom destination;
    if (!OpenDestination(document, destination)) return;
    // A destination page outside the document (a damaged file) is ignored.
    if (destination.pageNo > 0 && static_cast<quint32>(destination.pageNo) > GetPageCount()) TakeAllPages();
    if (destination.pageNo < 1 || static_cast<quint32>(destination.pageNo) > GetPageCount()) return;
    const auto pageNo = static_cast<quint32>(destination.pageNo);
    if (pageNo == GetCurrentPageNo()) return;
    document->SetCurrentPageNo(pageNo);
    emit CurrentPageNoChanged(pageNo);
    // The view shows the page at once (not as a deferred jump: its current
    // page is already the target).
    GoToPage(pageNo, true);
}

void BasicDocView::ZoomByStep(bool in, bool keepCursorPoint)
{
    const QVector<double> steps = GetZoomSteps();
    if (in) {
        for (double step : steps)
            if (step > zoom.scale) return SetZoom(step, keepCursorPoint);
    } else {
        for (auto it = steps.crbegin(); it != steps.crend(); ++it)
            if (*it < zoom.scale) return SetZoom(*it, keepCursorPoint);
    }
}

void BasicDocView::Rotate(quint16 degrees)
{
    rotation = static_cast<quint16>((rotation + degrees) % 360);
    for (BasicPageItem* item : pageItems)
        if (item != nullptr) ApplyRotationToPageItem(item);
    LayOutAgain();
    if (isVisible()) UpdateVisiblePages(GetCurrentPageNo(), true);
    if (degrees % 360 == 90) emit ViewRotatedCW();
    if (degrees % 360 == 270) emit ViewRotatedCCW();
}

void BasicDocView::OnViewPagesRotated(const QList<quint32>& pageNoList, int angle)
{
    (void)angle;
    for (quint32 pageNo : pageNoList) ApplyRotationToPageItem(GetPageItem(pageNo));
    LayOutAgain();
    UpdateVisiblePages(GetCurrentPageNo(), true);
}

void BasicDocView::GoToPage(quint32 pageNo, bool viewModeChanged)
{
    static constexpr const char* fn = "Corvane::Qira::BasicDocView::GoToPage";
    if (pageNo > GetPageCount()) TakeAllPages();
    if (pageNo == 0 || pageNo > GetPageCount()) return;
    // A jump in the main view waits for its images: another jump meanwhile
    // changes nothing (the sliders stay too). The current page has its
    // images, so a jump to it (page 1 scrolled half-way and First Page)
    // brings its top into view at once.
    const bool mainViewJump = viewKind == 0 && !viewModeChanged;
    if (mainViewJump && jumpPending) return;
    const bool deferred = mainViewJump && pageNo != GetCurrentPageNo();
    int vValue = 0, hValue = 0;
    currentViewMode->GetPageScrollPosition(pageNo, vValue, hValue);
    {
        const QSignalBlocker blockV(verticalBar);
        const QSignalBlocker blockH(horizontalBar);
        if (deferred) {
            LogMessage(LOG_AT(fn), QStringLiteral("page %1").arg(pageNo));
            verticalBar->setSliderPosition(vValue);
            horizontalBar->setSliderPosition(hValue);
        } else {
            verticalBar->setValue(vValue);
            horizontalBar->setValue(hValue);
        }
    }
    if (deferred) {
        jumpPending = true;
        scrollArea->SetScrollingEnabled(false);
        if (isVisible()) UpdateVisiblePages(pageNo, false);
    } else if (isVisible()) {
        UpdateVisiblePages(pageNo, true);
    }
}

bool BasicDocView::ShowsPageTop(quint32 pageNo) const
{
    if (pageNo == 0 || pageNo > GetPageCount() || currentViewMode == nullptr) return false;
    int vValue = 0, hValue = 0;
    currentViewMode->GetPageScrollPosition(pageNo, vValue, hValue);
    return verticalBar->value() == vValue;
}

void BasicDocView::GoToPagePosition(quint32 pageNo, QPointF point, int viewX, int viewY)
{
    if (pageNo > GetPageCount()) TakeAllPages();
    if (pageNo == 0 || pageNo > GetPageCount() || currentViewMode == nullptr) return;
    // A page-by-page arrangement shows the page first.
    if (currentViewMode->GetViewModeKind() == 0 && pageNo != GetCurrentPageNo()) GoToPage(pageNo, true);
    int vValue = 0, hValue = 0;
    currentViewMode->GetScrollPositionForPagePoint(pageNo, point.x(), point.y(), vValue, hValue, viewX, viewY);
    {
        const QSignalBlocker blockV(verticalBar);
        const QSignalBlocker blockH(horizontalBar);
        verticalBar->setValue(vValue);
        horizontalBar->setValue(hValue);
    }
    if (isVisible()) UpdateVisiblePages(0, true);
}

void BasicDocView::GoToPagePlace(quint32 pageNo, QPointF point, bool useX, bool useY)
{
    if (pageNo > GetPageCount()) TakeAllPages();
    if (pageNo == 0 || pageNo > GetPageCount() || currentViewMode == nullptr) return;
    if (!useX && !useY) {
        GoToPage(pageNo);
        return;
    }
    // A page-by-page arrangement shows the page first.
    if (currentViewMode->GetViewModeKind() == 0 && pageNo != GetCurrentPageNo()) GoToPage(pageNo, true);
    const QPointF pixels = BasicPageItem::PointsToPixels(point);
    int vPage = 0, hPage = 0, vPoint = 0, hPoint = 0;
    currentViewMode->GetPageScrollPosition(pageNo, vPage, hPage);
    currentViewMode->GetScrollPositionForPagePoint(pageNo, pixels.x(), pixels.y(), vPoint, hPoint, 0, 0);
    {
        const QSignalBlocker blockV(verticalBar);
        const QSignalBlocker blockH(horizontalBar);
        verticalBar->setValue(useY ? vPoint : vPage);
        // Pages that fit the width stay centred.
        horizontalBar->setValue(useX && IsScrollBarVisible(Qt::Horizontal) ? hPoint : hPage);
    }
    if (isVisible()) UpdateVisiblePages(0, true);
}

void BasicDocView::GoToPreviousPage()
{
    const quint32 current = GetCurrentPageNo();
    if (current > 1) GoToPage(current - 1, false);
}

void BasicDocView::GoToNextPage()
{
    const quint32 current = GetCurrentPageNo();
    if (current >= GetPageCount()) TakeAllPages();
    if (current < GetPageCount()) GoToPage(current + 1, false);
}

void BasicDocView::MoveVerticalFromCurrentPosition(int shift)
{
    const long long target = static_cast<long long>(verticalBar->value()) + shift;
    if (target < verticalBar->minimum() || target > verticalBar->maximum()) return;
    {
        const QSignalBlocker blockV(verticalBar);
        const QSignalBlocker blockH(horizontalBar);
        verticalBar->setValue(currentViewMode->AdjustVScrollValue(static_cast<int>(target)));
    }
    if (isVisible()) UpdateVisiblePages(0, true);
}

void BasicDocView::FocusRequested() { graphicsView->setFocus(); }

void BasicDocView::SetScrollingEnabled(bool enabled) { scrollArea->SetScrollingEnabled(enabled); }

void BasicDocView::SetWheelEnabled(bool enabled) { graphicsView->SetWheelEnabled(enabled); }

void BasicDocView::ConnectSliders()
{
    if (!sliderConnections.isEmpty()) return;
    sliderConnections << connect(verticalBar, &QScrollBar::actionTriggered, this,
                                 &BasicDocView::OnVScrollBarActionTriggered)
                      << connect(horizontalBar, &QScrollBar::actionTriggered, this,
                                 &BasicDocView::OnHScrollBarActionTriggered)
                      << connect(verticalBar, &QScrollBar::valueChanged, this, &BasicDocView::OnScrollBarValueChanged)
                      << connect(horizontalBar, &QScrollBar::valueChanged, this,
                                 &BasicDocView::OnScrollBarValueChanged);
}

void BasicDocView::DisconnectSliders()
{
    for (const QMetaObject::Connection& c : sliderConnections) disconnect(c);
    sliderConnections.clear();
}

void BasicDocView::OnHScrollBarActionTriggered(int action)
{
    hAtOpening = false;
    scrollActionsAllowed = true;
    horizontalBar->setSliderPosition(currentViewMode->GetHScrollValueForAction(action));
}

void BasicDocView::OnVScrollBarActionTriggered(int action)
{
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        scrollArea->StopScrollRepeat();
    if (viewKind == 0 && !AllPageAreRendered(predictionPages)) {
        // The neighbours are not there yet: the bar stays where it is.
        scrollActionsAllowed = false;
        verticalBar->setSliderPosition(currentViewMode->AdjustVScrollValue(verticalBar->value()));
        return;
    }
    scrollActionsAllowed = true;
    verticalBar->setSliderPosition(currentViewMode->GetVScrollValueForAction(action));
}

void BasicDocView::FirstValueChange()
{
    UpdateScrollBars();
    if (isVisible()) UpdateVisiblePages(1, true);
    firstValueChangeSeen = true;
}

void BasicDocView::OnScrollBarValueChanged()
{
    // Scrolled across (a drag, the hand tool, a key): the opening rule ends.
    if (hAtOpening && initialized && horizontalBar->value() != OpeningHValue()) hAtOpening = false;
    if (viewKind == 0) {
        if (!firstValueChangeSeen) FirstValueChange();
        if (!scrollActionsAllowed) return;
    }
    if (isVisible()) UpdateVisiblePages(0, true);
}

void BasicDocView::SliderMoved(int position)
{
    (void)position;
    sliderReleased = false;
    sliderTimer->start(200);
}

void BasicDocView::SliderDraggedToSomePosition()
{
    sliderTimer->stop();
    // Only the main view defers a drag; the others follow the slider.
    if (viewKind != 0) return;
    if (!firstValueChangeSeen) FirstValueChange();
    if (dragPending) {
        sliderTimer->start(100);
        return;
    }
    dragPending = true;
    if (isVisible()) UpdateVisiblePages(0, false);
}

void BasicDocView::SliderReleasedSlot()
{
    if (viewKind != 0) return;
    sliderTimer->stop();
    sliderReleased = true;
    verticalBar->setValue(currentViewMode->AdjustVScrollValue(verticalBar->sliderPosition()));
}

void BasicDocView::OnScrollAreaResized()
{
    LayOutAgain();
    UpdateVisiblePages(0, true);
}

}  // namespace Corvane::Qira
