#pragma once
// The thumbnail column of a document: every page as a small picture in a
// square cell with its number under it, in one column, following and
// driving the main document view of the same document. Its pictures come
// from the document's renderer as interruptible (class 1) jobs, so the main
// view's pages go first; a page that fails shows a white picture.
#include <QGraphicsSimpleTextItem>
#include <QList>
#include <QPointer>
#include <QVector>

#include "Qira/Views/BasicDocView.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/ViewModes.h"

namespace Corvane::Qira {

class MainDocView;
class ThumbnailFormFieldsController;
class ThumbnailViewArea;

// One column of cells, 150 x 150 (times the UI scale) before the zoom,
// stacked without gaps and centred in a larger viewport.
class ThumbnailViewMode : public AbstractViewMode {
    Q_OBJECT
public:
    ThumbnailViewMode(ViewModeHost& host, QObject* parent);

    int GetVScrollValueForAction(int action) override;
    int GetHScrollValueForAction(int action) override;
    void GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue) override;
    void GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue, int viewX = -1,
                                       int viewY = -1) override;
    void LayOutPages() override;
    // Lays the cells out at the scale; thumbnails have no fitting modes.
    bool FitPages(double& scale, bool scaleGiven) override;
    void GetScrollBarsValues(int& vValue, int& vPageStep, int& vMaximum, int& hValue, int& hPageStep,
                             int& hMaximum) override;
    void GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                  QSet<quint32>& predictionPages, quint32& currentPage, double& scale,
                                  bool& hOverflow, bool& vOverflow, bool useValues) override;
    int GetViewModeKind() const override { return 2; }
    int GetFullyVisiblePagesCount() const override { return fullyVisibleCount; }

    double GetContentWidth() const { return contentWidth; }
    double GetContentHeight() const { return contentHeight; }
    const QVector<double>& GetPageTops() const { return pageTops; }

private:
    void ComputeOffsets();
    double CellHeight(int index) const;
    // The viewport height left for the cells, as the scroll bars will be.
    double EffectiveViewportHeight() const;
    int ActionValue(Qt::Orientation orientation, int action, double viewportExtent) const;

    double contentWidth = 0;
    double contentHeight = 0;
    QVector<double> pageTops;
    QVector<QSizeF> cellSizes;
    int fullyVisibleCount = 0;
};

class ThumbnailPageItem : public BasicPageItem {
    Q_OBJECT
public:
    // The one-pixel black frame around the picture, a child of the cell
    // that turns with it.
    class ThumbnailPageFrameItem : public QGraphicsItem {
    public:
        explicit ThumbnailPageFrameItem(QGraphicsItem* parent);
        void SetRect(const QRectF& rect);
        QRectF boundingRect() const override;
        void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    private:
        QRectF rect;
    };

    ThumbnailPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize, BasicDocView* view);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QSize GetImageSize() const override;
    double GetImageScaleX() const override;
    double GetImageScaleY() const override;
    QPointF GetImageOffset() const override;
    // The picture, its frame and the field items turn with the view; the
    // cell is a square, and its page number stays upright under the picture.
    void SetRotation(quint16 degrees) override;
    // The picture, then the page's field items (made or drawn again).
    void SetRenderedImage(const std::shared_ptr<ConversionPage>& page,
                          const std::shared_ptr<PageRenderingJob>& job) override;

    // The picture's size in item units, and its rectangle in the cell.
    QSizeF GetPictureSize() const;
    QRectF GetPictureRect() const { return QRectF(GetImageOffset(), GetPictureSize()); }
    QGraphicsSimpleTextItem* GetPageNumberText() const { return pageNumberText; }
    const ThumbnailPageFrameItem* GetFrameItem() const { return frameItem; }
    bool IsSelectedPage() const { return selectedMark; }
    bool IsCurrentPage() const { return currentMark; }
    void SetMarks(bool selected, bool current);
    void SetCurrentMark(bool current);

signals:
    // Kept in the cell's interface for enlarging and reducing the column;
    // the cell emits neither.
    void RequestThumbnailEnlarge();
    void RequestThumbnailReduce();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    double ItemScale() const { return scale() > 0 ? scale() : 1.0; }
    void PlaceNumber();
    // The frame around the picture as it lies now.
    void PlaceFrame();
    // Where a point of the upright cell lies in the item's coordinates once
    // the cell is turned by its rotation.
    QPointF Unturned(const QPointF& upright) const;

    // The thumbnail view; items are made while it is still being built,
    // so it is told apart only when a click needs it.
    BasicDocView* view;
    QGraphicsSimpleTextItem* pageNumberText;
    ThumbnailPageFrameItem* frameItem;
    bool selectedMark = false;
    bool currentMark = false;
};

class ThumbnailPageItemFactory : public AbstractPageItemFactory {
public:
    BasicPageItem* CreatePageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize,
                                  BasicDocView* view) override;
};

class ThumbnailViewArea : public BasicDocView {
    Q_OBJECT
public:
    ThumbnailViewArea(MainDocView* mainView, std::shared_ptr<AbstractPageItemFactory> factory, QWidget* parent);
    // The form-field controller goes first, with the pictures still posted
    // to it by the renderer thread.
    ~ThumbnailViewArea() override;

    QVector<double> GetZoomSteps() const override { return zoomSteps; }
    quint32 GetFocusedPageNo() const { return currentPageNo; }
    ThumbnailViewMode* GetThumbnailViewMode() const { return thumbnailMode; }
    ThumbnailPageItem* GetThumbnailItem(quint32 pageNo) const;
    ThumbnailFormFieldsController* GetFormFieldsController() const { return formFieldsController; }
    // The interaction mode of the main view the column serves, as its
    // panel last passed it (busy while a background operation runs).
    void SetInteractionMode(const InteractionMode& mode) { interactionMode = mode; }
    const InteractionMode& GetInteractionMode() const { return interactionMode; }

signals:
    void SinglePageSelected(quint32 pageNo);

public slots:
    void JumpToPage(quint32 pageNo);
    void SelectPage(quint32 pageNo, bool pageClicked);
    // The document changed (a command applied, undone or redone): the
    // pictures show its annotations and fields, so the shown ones are drawn
    // again, keeping the old picture until the new one comes, and the others
    // when they are shown next.
    void RenderPicturesAgain();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Every picture is an interruptible job: the main view's pages go first.
    std::shared_ptr<PageRenderingJob> MakeRenderingJob(const BasicPageItem& item, int priorityClass) const override;

private:
    QList<ThumbnailPageItem*> selectedItems;
    quint32 currentPageNo = 0;
    QVector<double> zoomSteps;
    ThumbnailViewMode* thumbnailMode;
    ThumbnailFormFieldsController* formFieldsController = nullptr;
    InteractionMode interactionMode;
};

// A thumbnail column for the view given; null without a view.
ThumbnailViewArea* CreateThumbnailViewArea(MainDocView* mainView, QWidget* parent);

}  // namespace Corvane::Qira
