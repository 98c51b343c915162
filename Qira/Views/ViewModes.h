#pragma once
// Page layouts of a document view. The scene is always as large as the
// viewport; a view mode turns the two scroll values into the viewport
// position of every page, and answers the scroll ranges, the visible and
// neighbouring pages and the scale a fitting mode needs.
//
// Sizes are unscaled pixels (points times the base factor); scroll values
// and positions are unscaled pixels times the mode's scale. An empty
// document lays out as nothing: no positions, no pages, ranges 0.

#include <climits>
#include <cmath>

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QVector>

namespace Corvane::Qira {

class BasicPageItem;

// The zoom record of a view (Qira/Wrappers/PdfDocument.h).
struct Zoom;

// What a view mode reads from its view.
class ViewModeHost {
public:
    virtual ~ViewModeHost() = default;
    virtual quint32 GetPageCount() const = 0;
    // 1-based; null outside the document.
    virtual BasicPageItem* GetPageItem(quint32 pageNo) const = 0;
    virtual QSize GetViewportSize() const = 0;
    virtual int GetScrollValue(Qt::Orientation orientation) const = 0;
    virtual int GetSliderPosition(Qt::Orientation orientation) const = 0;
    virtual int GetScrollMaximum(Qt::Orientation orientation) const = 0;
    virtual bool IsScrollBarVisible(Qt::Orientation orientation) const = 0;
    // The width of the vertical bar, the height of the horizontal one.
    virtual int GetScrollBarExtent(Qt::Orientation orientation) const = 0;
    virtual quint32 GetCurrentPageNo() const = 0;
    virtual Zoom GetZoom() const = 0;
    // Ascending.
    virtual QVector<double> GetZoomSteps() const = 0;
    // 0 one column, 1 two columns.
    virtual int IsTwoPageLayout() const = 0;
    // The unscaled size of every page as laid out (rotation included). The
    // default measures the page items: each one's scene rectangle over the
    // first item's scale, 1 x 1 for a missing item.
    virtual QVector<QSizeF> GetLaidOutPageSizes() const;
};

// The nearest integer, halves towards positive infinity, saturated to int.
inline int NearestInt(double value)
{
    if (std::isnan(value)) return 0;
    const double r = std::floor(value + 0.5);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

class AbstractViewMode : public QObject {
    Q_OBJECT
public:
    AbstractViewMode(ViewModeHost& host, QObject* parent);

    quint32 GetColumnsCount() const;

    virtual int GetVScrollValueForAction(int action) = 0;
    virtual int GetHScrollValueForAction(int action);
    virtual void GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue) = 0;
    virtual void GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue,
                                               int viewX = -1, int viewY = -1) = 0;
    virtual void LayOutPages() = 0;
    virtual bool FitPages(double& scale, bool scaleGiven) = 0;
    virtual void GetScrollBarsValues(int& vValue, int& vPageStep, int& vMaximum, int& hValue, int& hPageStep,
                                     int& hMaximum) = 0;
    virtual void GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                          QSet<quint32>& predictionPages, quint32& currentPage, double& scale,
                                          bool& hOverflow, bool& vOverflow, bool useValues) = 0;
    virtual int GetViewModeKind() const = 0;
    virtual int AdjustVScrollValue(int value) { return value; }
    virtual int GetFullyVisiblePagesCount() const { return 0; }

    bool IsLaidOut() const { return laidOut; }
    double GetScale() const { return scale; }
    quint32 GetRows() const { return rows; }
    quint32 GetColumns() const { return columns; }
    int GetVSingleStep() const { return vSingleStep; }
    int GetHSingleStep() const { return hSingleStep; }
    int GetVPageStep() const { return vPageStep; }
    int GetHPageStep() const { return hPageStep; }

protected:
    // The scale clamped into the zoom steps' range.
    double ClampScale(double scale) const;
    // The unscaled size of every page as laid out (rotation included).
    QVector<QSizeF> MeasurePages() const;
    // Viewport height left for pages, given whether a horizontal bar is needed.
    // Whether a layout of this width needs the horizontal bar in that width.
    static bool WiderThan(double extent, double available);
    double EffectiveHeight(bool horizontalNeeded) const;
    // Measures the pages and fills the grid: columns, rows and the widest
    // page of every column.
    void MeasureGrid();
    // The fitting both modes share: a given scale (clamped), actual size,
    // fit page or width, free scale. unscaledWidth is the content's width at
    // scale 1; rowExtent the height a fitted row needs at scale 1, gaps
    // included (0: no limit). Answers FitPages' answer.
    bool FitScale(double& newScale, bool scaleGiven, double unscaledWidth, double rowExtent, const char* function);
    // The horizontal bar over content of the given scaled width, with the
    // wanted position as a ratio of the range; sets both single steps.
    void HorizontalBarValues(double scaledWidth, double hRatio, int& hValue, int& hPage, int& hMaximum);
    // The top of the current page's row in positions (its partner's too in
    // two columns), for scrolling to it after a fit.
    double CurrentRowTop(const QVector<QPointF>& positions) const;
    // The value an action asks of one bar, with the given steps.
    int StepValue(Qt::Orientation orientation, int action, int singleStep, int pageStep) const;

    ViewModeHost& host;
    double pixelsPerPointX;
    double pixelsPerPointY;
    double hGap;
    double vGap;
    quint32 rows = 0;
    quint32 columns = 0;
    double scale = 1.0;
    bool fitRequested = false;
    QVector<double> columnWidths;
    QVector<QPointF> pagePositions;
    QVector<QSizeF> pageSizes;
    int vSingleStep = 0;
    int hSingleStep = 0;
    int vPageStep = 0;
    int hPageStep = 0;
    bool laidOut = false;
};

class ContinuousViewMode : public AbstractViewMode {
    Q_OBJECT
public:
    ContinuousViewMode(ViewModeHost& host, QObject* parent);

    int GetVScrollValueForAction(int action) override;
    void GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue) override;
    void GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue, int viewX = -1,
                                       int viewY = -1) override;
    void LayOutPages() override;
    bool FitPages(double& scale, bool scaleGiven) override;
    void GetScrollBarsValues(int& vValue, int& vPageStep, int& vMaximum, int& hValue, int& hPageStep,
                             int& hMaximum) override;
    void GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                  QSet<quint32>& predictionPages, quint32& currentPage, double& scale,
                                  bool& hOverflow, bool& vOverflow, bool useValues) override;
    int GetViewModeKind() const override { return 1; }

    double GetSceneWidth() const { return sceneWidth; }
    double GetSceneHeight() const { return sceneHeight; }
    const QVector<QPointF>& GetPagePositions() const { return pagePositions; }

private:
    void PositionPages();
    double sceneWidth;
    double sceneHeight;
    QVector<double> rowHeights;
    // The scale the positions were last worked out at (0: never).
    double positionedScale = 0;
};

// One row of pages at a time; every row owns one slot of the vertical range.
class DiscreteViewMode : public AbstractViewMode {
    Q_OBJECT
public:
    DiscreteViewMode(ViewModeHost& host, QObject* parent);

    int GetVScrollValueForAction(int action) override;
    void GetPageScrollPosition(quint32 pageNo, int& vValue, int& hValue) override;
    void GetScrollPositionForPagePoint(quint32 pageNo, double x, double y, int& vValue, int& hValue, int viewX = -1,
                                       int viewY = -1) override;
    void LayOutPages() override;
    bool FitPages(double& scale, bool scaleGiven) override;
    void GetScrollBarsValues(int& vValue, int& vPageStep, int& vMaximum, int& hValue, int& hPageStep,
                             int& hMaximum) override;
    void GetVisiblePagesPositions(QVector<QPointF>& positions, QSet<quint32>& visiblePages,
                                  QSet<quint32>& predictionPages, quint32& currentPage, double& scale,
                                  bool& hOverflow, bool& vOverflow, bool useValues) override;
    int GetViewModeKind() const override { return 0; }
    int AdjustVScrollValue(int value) override;

    double GetContentWidth() const { return contentWidth; }
    double GetTotalHeight() const { return totalHeight; }
    double GetTallestRow() const { return tallestRow; }
    quint32 GetSlotHeight() const { return slotHeight; }
    // Unscaled positions inside each page's row.
    const QVector<QPointF>& GetPagePositions() const { return pagePositions; }

private:
    double contentWidth;
    double totalHeight = 0;
    double tallestRow = 0;
    quint32 slotHeight = 0;
};

}  // namespace Corvane::Qira
