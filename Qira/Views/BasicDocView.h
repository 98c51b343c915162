#pragma once
// The common base of the document views: the pages of one document as page
// items in a graphics scene as large as the viewport, laid out by a view
// mode from the two scroll values of a themed scroll area. The layout works
// from the page sizes the view reads once; a page's item is made the first
// time it is asked for (the visible pages and their neighbours, or whoever
// needs that page), so that a long document costs no item per page. It turns scroll,
// zoom, rotation and navigation requests into page placement, and keeps the
// document's renderer supplied with the images of the visible pages and of
// one row of neighbours on each side.
//
// A page jump or slider drag in the main view (kind 0) is deferred: the
// target pages are asked for first and the pages move once every visible
// one has its image. A page that cannot be rendered counts as rendered
// (it shows white with a mark), so it never holds a deferred move up.

#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <memory>

#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Views/ViewModes.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "bast/Error.h"

class QTimer;

namespace Corvane::Qira {

class BasicDocView;
class BasicPageItem;
class BasicScrollArea;
class BasicScrollBar;
class ConversionDocument;
class ConversionPage;

// Makes the page items of a view.
class AbstractPageItemFactory {
public:
    virtual ~AbstractPageItemFactory() = default;
    // pageSize in points as the page reports it (read under the document
    // lock by the view).
    virtual BasicPageItem* CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                          BasicDocView* view) = 0;
};

// Plain page items.
class BasicPageItemFactory : public AbstractPageItemFactory {
public:
    BasicPageItem* CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                  BasicDocView* view) override;
};

class BasicDocView : public QWidget, public ViewModeHost {
    Q_OBJECT
public:
    // viewKind: 0 main view, 1 thumbnail view; rotation 0, 90, 180 or 270.
    BasicDocView(ConversionDocument* document, std::shared_ptr<AbstractPageItemFactory> factory, int viewKind,
                 QWidget* parent, quint16 rotation);
    ~BasicDocView() override;

    // Lays the pages out and fills the scroll bars; called once by whoever
    // shows the view, after construction.
    void Initialize();

    virtual QVector<double> GetZoomSteps() const override = 0;
    virtual void SetZoom(double scale, bool keepCursorPoint);
    // 0 actual size, 1 fit page, 2 fit width; other values change nothing.
    virtual void SetZoomKind(int mode);
    int IsTwoPageLayout() const override { return 0; }
    virtual void ApplyRotationToPageItem(BasicPageItem* item);

    // After the document opened: its open destination's zoom when the
    // options say to read it, then the zoom the options give every
    // document when they say so.
    void ApplyViewerPreferencesZoom();
    // After the document opened: the open destination's page becomes the
    // current page (and is shown) when the options say to read it.
    void ApplyDocumentOpenPage();

    ConversionDocument* GetDocument() const { return document; }
    quint32 GetCurrentPageNo() const override;
    // The pages the view has: while the document still reads its page list,
    // the pages read so far (PageCountChanged tells of more).
    quint32 GetPageCount() const override { return static_cast<quint32>(pageSizes.size()); }
    // Whether the view has every page of the document.
    bool HasAllPages() const { return allPages; }
    // Takes the rest of the pages now (the document reads its whole list):
    // for whatever needs every page (a page number typed in, the last page).
    void TakeAllPages();
    // The page's item, made now when it was not yet (null outside the
    // document, or when the page cannot be had); a page past those taken
    // so far takes the rest first.
    BasicPageItem* GetPageItem(quint32 pageNo) const override;
    // The page's item when it was made already, else null.
    BasicPageItem* GetMadePageItem(quint32 pageNo) const;
    QVector<QSizeF> GetLaidOutPageSizes() const override;
    Zoom GetZoom() const override { return zoom; }
    quint16 GetRotation() const { return rotation; }
    int GetViewKind() const { return viewKind; }
    QSize GetViewportSize() const override;
    int GetScrollValue(Qt::Orientation orientation) const override;
    int GetSliderPosition(Qt::Orientation orientation) const override;
    int GetScrollMaximum(Qt::Orientation orientation) const override;
    bool IsScrollBarVisible(Qt::Orientation orientation) const override;
    int GetScrollBarExtent(Qt::Orientation orientation) const override;

    AbstractViewMode* GetCurrentViewMode() const { return currentViewMode; }
    BasicScrollArea* GetScrollArea() const { return scrollArea; }
    GraphicsView* GetGraphicsView() const { return graphicsView; }
    QWidget* GetViewport() const { return viewport; }
    const QSet<quint32>& GetVisiblePages() const { return visiblePages; }
    const QSet<quint32>& GetPredictionPages() const { return predictionPages; }
    bool IsJumpPending() const { return jumpPending; }
    // The vertical bar stands where a jump to the page puts it (the page's
    // top, or the end of the range when that comes first).
    bool ShowsPageTop(quint32 pageNo) const;
    bool IsDragPending() const { return dragPending; }
    // Every visible page shows its image or its failure.
    bool AreVisiblePagesRendered() const { return AllPageAreRendered(visiblePages); }
    bool AllPredictionRendered() const { return AllPageAreRendered(predictionPages); }
    // Every visible page shows an image made for its present size (not an
    // old one stretched while the new one is drawn), or its failure.
    bool AreVisiblePagesCurrent() const;

    // pageNo 0 keeps the page the view mode finds current; placeItems false
    // asks for the pages under the sliders without moving anything.
    void UpdateVisiblePages(quint32 pageNo, bool placeItems);
    void UpdateScrollBars();
    void SetPageItemsScale(double scale);

signals:
    void RendererException(const Corvane::Bast::Errors& errors);
    void CurrentPageNoChanged(quint32 pageNo);
    void ZoomChanged(const Corvane::Qira::Zoom& zoom);
    void ViewRotatedCW();
    void ViewRotatedCCW();
    void FirstPageMoved(QPointF deltaPos);
    // The view took more pages (count in all); it comes only while the
    // document reads its page list after the view was made.
    void PageCountChanged(quint32 count);
    void OpenFilesRequested(const Corvane::Qira::FilePathsAndSourceNames& files);

public slots:
    void OnActualSizeActionTriggered() { SetZoomKind(0); }
    void OnFitPageActionTriggered() { SetZoomKind(1); }
    void OnFitPageWidthActionTriggered() { SetZoomKind(2); }
    void OnRequestZoomIn() { ZoomByStep(true, false); }
    void OnRequestZoomOut() { ZoomByStep(false, false); }
    void OnZoomToScale(double scale) { SetZoom(scale, false); }
    void GoToPage(quint32 pageNo, bool viewModeChanged = false);
    // Scrolls so that point (item pixels of the page's item) is at the
    // viewport's (viewX, viewY), its centre when either is negative.
    void GoToPagePosition(quint32 pageNo, QPointF point, int viewX = -1, int viewY = -1);
    // Shows a point of a page (page points) at the viewport's top left, as
    // a destination asks: only the coordinates given move there, the others
    // are those a jump to the page gives (its top, its left edge).
    void GoToPagePlace(quint32 pageNo, QPointF point, bool useX, bool useY);
    void GoToPreviousPage();
    void GoToNextPage();
    void GoToFirstPage() { GoToPage(1, false); }
    void GoToLastPage()
    {
        TakeAllPages();
        GoToPage(GetPageCount(), false);
    }
    void RotateCW() { Rotate(90); }
    void RotateCCW() { Rotate(270); }
    void MoveVerticalFromCurrentPosition(int shift);
    void FocusRequested();
    virtual void SetScrollingEnabled(bool enabled);
    void SetWheelEnabled(bool enabled);
    void QueuePageForRendering(quint32 pageNo);
    void UpdateFromModel(quint32 startPage, quint32 endPage);
    virtual void OnConversionSelectionChanged() {}

protected slots:
    void SliderMoved(int position);

private slots:
    void OnVScrollBarActionTriggered(int action);
    void OnHScrollBarActionTriggered(int action);
    void OnScrollBarValueChanged();
    void OnScrollAreaResized();
    void OnViewPagesRotated(const QList<quint32>& pageNoList, int angle);
    void OnRendererPageRendered(std::shared_ptr<Corvane::Qira::ConversionPage> page,
                                std::shared_ptr<Corvane::Qira::RenderingJob> job);
    void SliderDraggedToSomePosition();
    // Make and break the scroll bars' action and value connections.
    void DisconnectSliders();
    void ConnectSliders();
    void SliderReleasedSlot();
    // One slice more of the pages, the next one queued until all are there.
    void TakeMorePages();

protected:
    // A page item was just made and placed: a derived view gives it what
    // its other items were given (connections, tool state).
    virtual void OnPageItemMade(BasicPageItem* item) { (void)item; }
    // The job for one page item; a derived view may draw differently.
    virtual std::shared_ptr<PageRenderingJob> MakeRenderingJob(const BasicPageItem& item, int priorityClass) const;
    // The class of the item's queued job, or fallback when it has none.
    static int JobClass(const BasicPageItem& item, int fallback);
    // The interaction mode copied into every job (the main view's tool).
    virtual InteractionMode GetJobInteractionMode() const { return {}; }

    // Makes mode current and lays the pages out again (fit, scale, bars,
    // pages), then goes to the current page.
    void ActivateViewMode(AbstractViewMode* mode);
    // Lay out, fit, scale the items when the fit says so, fill the bars.
    void LayOutAgain();
    // The horizontal value a view opens with: the current page's, as a
    // page jump gives it.
    int OpeningHValue() const;

    AbstractViewMode* currentViewMode = nullptr;
    DiscreteViewMode* discreteViewMode = nullptr;
    ContinuousViewMode* continuousViewMode = nullptr;

private:
    enum class RequestKind { Update, Always };

    void ZoomByStep(bool in, bool keepCursorPoint);
    void Rotate(quint16 degrees);
    // Every page of the set has its image; a page whose rendering failed
    // counts too, since nothing more will come for it.
    bool AllPageAreRendered(const QSet<quint32>& pages) const;
    // Sends a job for the page unless an equal one is pending (Update).
    void RequestPage(quint32 pageNo, int priorityClass, RequestKind kind);
    void CancelPage(quint32 pageNo, int priorityClass);
    // Slider positions become the values and (with place) the pages move.
    void CompleteDeferredUpdate(quint32 pageNo, bool place);
    void FirstValueChange();
    // Makes the page's item as the others are: scale, rotation, place.
    BasicPageItem* MakePageItem(quint32 pageNo);
    // The sizes of the pages after the view's, up to more more pages read
    // (SIZE_MAX: all), appended with their items' places; the layout is
    // made again with the current page kept where it is on screen.
    void TakePages(std::size_t more);
    // Queues the next slice of pages on the GUI thread.
    void ScheduleMorePages();
    // Appends the sizes read (an empty size where the page's errors say it
    // could not be read, logged).
    void AppendPageSizes(const std::vector<SizeXUS>& sizes, const std::vector<Bast::Errors>& errors);

    ConversionDocument* document;
    std::shared_ptr<AbstractPageItemFactory> factory;
    int viewKind;
    quint16 rotation;
    Zoom zoom;
    BasicScrollArea* scrollArea = nullptr;
    BasicScrollBar* verticalBar = nullptr;
    BasicScrollBar* horizontalBar = nullptr;
    QWidget* viewport = nullptr;
    GraphicsView* graphicsView = nullptr;
    // Null once the scene (and with it every item) is gone.
    QPointer<GraphicsScene> scene;
    // The page sizes in points as read (empty when unreadable), one per page.
    QVector<QSizeF> pageSizes;
    // One per page, null until made.
    mutable QVector<BasicPageItem*> pageItems;
    // The scale every item has.
    double itemScale = 1.0;
    // Where the last placing pass put every page, and the pages it showed;
    // an item made later goes there too. Empty before the first pass.
    QVector<QPointF> placedPositions;
    QSet<quint32> placedVisible;
    QSet<quint32> visiblePages;
    QSet<quint32> predictionPages;
    // Pages whose failure was logged (once each).
    QSet<quint32> failureLogged;
    QTimer* sliderTimer = nullptr;
    // False while the document reads its page list and the view has not
    // taken every page; after a first slice at Initialize, the rest comes
    // in slices once an image is shown (nothing before it is kept waiting)
    // through pagesTimer.
    bool allPages = true;
    QTimer* pagesTimer = nullptr;
    QList<QMetaObject::Connection> sliderConnections;
    bool initialized = false;
    // No horizontal scroll by the user since the view opened.
    bool hAtOpening = true;
    bool jumpPending = false;
    bool dragPending = false;
    bool scrollActionsAllowed = true;
    bool secondPass = false;
    bool sliderReleased = true;
    bool firstValueChangeSeen = false;
    QPointF firstPagePosition;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::Zoom)
