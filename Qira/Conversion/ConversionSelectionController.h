#pragma once
// Turns the area-selection tool's drags and the edit menu's selection
// commands into changes of the view's document selection. A drag shows, on
// every page it crosses, the tokens it touches; the release selects on each
// page the smallest rectangle around the tokens touched there (one history
// entry for the whole drag). Without the conversion library's tokens the
// dragged rectangle itself is selected and drawn.
//
// Positions are the view's scene coordinates (the scene is as large as the
// view and the pages move under it); the drag start follows the pages when
// they scroll during the drag.

#include <QObject>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>

#include "Qira/Conversion/ConversionSelection.h"

class QMouseEvent;
class QWidget;

namespace Corvane::Qira {

class MainDocView;

class ConversionSelectionController : public QObject {
    Q_OBJECT
public:
    using PageRanges = QVector<QPair<quint32, quint32>>;
    // The page-range text of the Select Page Range command; empty text gives
    // no range. Tests and the command line replace it.
    using PageRangeAsker = std::function<bool(QWidget* parent, QString& text)>;

    explicit ConversionSelectionController(MainDocView* view);

    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void FirstPageMoved(double dx, double dy);
    // rect in scene coordinates; inProgress shows it, otherwise it is
    // committed to the document's selection.
    void UpdateSelection(const QRectF& rect, bool inProgress);
    bool IsDragging() const { return dragging; }

    // Ranges of text between lowest and highest; empty on any invalid part.
    static void ParsePageRanges(PageRanges& ranges, const QString& text, quint32 lowest, quint32 highest);
    static PageRangeAsker SetPageRangeAsker(PageRangeAsker asker);

public slots:
    void SetSelectionForcing(Corvane::Qira::SelectionForcing selectionForcing);
    void SelectCurrentPage();
    void SelectPageRange();
    void SelectAll();
    void DeselectAll();
    void DeselectLast();

private:
    bool IsPageByPage() const;
    ConversionSelection* Selection() const;
    void UpdateDrag();

    MainDocView* view;
    bool dragging = false;
    QPointF lastPosition;
    double shiftX = 0;
    double shiftY = 0;
};

}  // namespace Corvane::Qira
