#pragma once
// The user's conversion (copy) selection of one document: per page either
// the whole page or a list of rectangles in the page space (points), plus a
// history of additions so that the last one can be taken back. The history
// keeps at most kMaxHistory entries; older ones are dropped (their areas
// stay selected, they can only no longer be taken back one by one).
// Page numbers are 1-based; an unknown page is logged and ignored.

#include <QGraphicsPathItem>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPainter>
#include <QRectF>
#include <QVector>

#include <list>

namespace Corvane::Qira {

class ConversionDocument;

// Which content a selection may take; no operation distinguishes them yet.
enum class SelectionForcing { None = 0, Text = 1, Images = 2 };

class PageConversionSelection : public QObject {
    Q_OBJECT
public:
    PageConversionSelection() = default;

    // False for an empty rectangle, on a wholly selected page, or when the
    // page's rectangles already cover it.
    bool AddSelection(const QRectF& rect);
    void DeselectAll();
    void DeselectLast();
    // False (and no signal) when the page already is wholly selected.
    bool SelectWholePage();
    const QList<QRectF>& GetSelectionRects() const { return rects; }
    bool IsWholePageSelected() const { return wholePage; }

    // Whether the rectangles leave nothing of rect uncovered (a piece of
    // zero width or height counts only when one rectangle holds it whole).
    static bool IsRectCovered(const QList<QRectF>& rects, const QRectF& rect);

signals:
    void SelectionChanged(Corvane::Qira::PageConversionSelection* pageConvSelection);

private:
    QList<QRectF> rects;
    bool wholePage = false;
};

class ConversionSelection : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxHistory = 1000;

    // The document is the parent; it relays CanDeselectLastChanged.
    explicit ConversionSelection(ConversionDocument* document);
    ~ConversionSelection() override;

    // Creates one page selection per page, once.
    void InitPageSelections();

    void AddSelectionOnPage(const QList<QPair<quint32, QRectF>>& entries);
    bool CanDeselectLast() const { return !history.empty(); }
    void DeselectAll();
    void DeselectAllFromPage(quint32 pageNo);
    // The page numbers of the entry taken back (empty when there was none).
    QVector<quint32> DeselectLast();
    const QList<QRectF>& GetSelectionRectsFromPage(quint32 pageNo) const;
    bool IsWholePageSelected(quint32 pageNo) const;
    // Not recorded; true for every existing page.
    bool SelectWholePage(quint32 pageNo);
    void SelectPage(quint32 pageNo);
    void SelectPageRange(quint32 first, quint32 last);
    void SelectAll();
    void SetSelectionForcing(SelectionForcing forcing);
    SelectionForcing GetSelectionForcing() const { return forcing; }
    // Ascending numbers of the pages that hold a selection.
    QVector<quint32> GetSelectedPages() const;
    std::size_t GetHistorySize() const { return history.size(); }

signals:
    void CanDeselectLastChanged(bool canDeselectLast);
    void SelectionOnPageChangedSignal(int pageNo);

private slots:
    void SelectionOnPageChanged(Corvane::Qira::PageConversionSelection* pageConvSelection);

private:
    bool PageExists(quint32 pageNo, const char* function) const;
    quint32 PageCount() const;
    // Appends an entry (dropping the oldest beyond the cap) and announces
    // that the last addition can be taken back when the history was empty.
    void Record(QVector<quint32> entry);

    bool initialised = false;
    ConversionDocument* document;
    std::list<QVector<quint32>> history;
    QList<PageConversionSelection*> pages;
    QList<QRectF> emptyList;
    SelectionForcing forcing = SelectionForcing::None;
};

// A path item that fills its path in a translucent blue without outline,
// takes no mouse buttons, and paints nothing while switched off.
class CustomGraphicsPathItem : public QGraphicsPathItem {
public:
    explicit CustomGraphicsPathItem(QGraphicsItem* parent = nullptr);
    ~CustomGraphicsPathItem() override = default;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void SetFillVisible(bool visible) { fillVisible = visible; }
    bool IsFillVisible() const { return fillVisible; }

private:
    QPainter::CompositionMode compositionMode = QPainter::CompositionMode_SourceOver;
    bool fillVisible = true;
};

// Gives item the path with the winding fill rule, so that overlapping
// rectangles of one path are filled once.
void SetPathWindingFill(QGraphicsPathItem* item, QPainterPath path);

}  // namespace Corvane::Qira
