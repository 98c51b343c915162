#pragma once
// The second panel of the left dock: the document outline (bookmarks) of
// the current tab as a tree. The outline is read lazily: a row's kids are
// read when the row is expanded, a long chain of kids (or of top-level
// items) in small batches from the event loop, so neither a huge nor a deep
// outline holds the GUI, and no walk recurses. An item that is its own
// ancestor, or comes back in its chain, ends its branch there.
//
// A click goes to the item's page, else runs its action: only a page of
// this document is gone to at once; an address or a file opens after the
// user has confirmed it (DocumentActions.h). Opening or closing a row (a
// top-level row opened by hand aside) writes the item's open state into the
// document's outline; a tab that comes back reads its outline afresh unless
// its document is busy, which shows what was read of it before.

#include <QIcon>
#include <QMap>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTreeWidgetItem>
#include <QVector>

#include <deque>
#include <memory>
#include <unordered_set>

#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/PageRenderingJob.h"

class QAction;
class QTimer;

namespace Corvane::Bast {
class Errors;
}
namespace Corvane::Varn::DAL {
class Action;
class Outline;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class PDFAction;
class PdfDocument;

// One outline item (or the outline root) as read from the document: title
// and open state read at construction, kids read on request. A model owns
// its kids (QObject children); a root model belongs to its document.
class BookmarkItemModel : public QObject {
    Q_OBJECT
public:
    BookmarkItemModel(std::shared_ptr<Varn::DAL::Outline> item, PdfDocument* document, BookmarkItemModel* parent);
    // The document's outline root, a model without title; null when the
    // document has no outline or it cannot be read.
    static BookmarkItemModel* CreateRoot(PdfDocument* document);

    QString GetTitle() const { return title; }
    bool IsOpen() const { return open; }
    // Whether the item names a first kid (the kids may still turn out
    // unreadable).
    bool HasKids() const { return hasKids; }
    bool AllKidsRead() const { return kidsDone; }
    const QVector<BookmarkItemModel*>& GetKids() const { return kids; }
    BookmarkItemModel* GetParentModel() const { return parentModel; }
    PdfDocument* GetDocument() const { return document; }
    // Reads at most max further kids (under the document lock) and returns
    // how many were added to GetKids.
    int ReadMoreKids(int max);
    // Writes the item's open state into the document's outline (kept in
    // memory, saved with the document) and emits OpenChanged; IsOpen still
    // answers the state read at construction. The same state writes nothing.
    void SetOpen(bool open, Bast::Errors* errors = nullptr);
    // Each writes into the document's outline and then emits its change;
    // the getters still answer what was read at construction.
    void SetTitle(const QString& title, Bast::Errors* errors = nullptr);
    // A whole-page destination (Fit) on the page replaces the item's
    // destination or action.
    void SetDestinationPageNo(quint32 pageNo, Bast::Errors* errors = nullptr);
    // A new first kid of the item going to the page at the explicit
    // position (0, 0) of its user space and zoom 1, as a new model (this
    // model its parent) that GetKids does not list; null on failure.
    BookmarkItemModel* InsertKid(quint32 pageNo, const QString& title, Bast::Errors* errors = nullptr);

signals:
    void TitleChanged(const QString& title);
    void DestinationPageNoChanged(quint32 pageNo);
    // Declared for views that show emphasis; no model state emits them.
    void ItalicChanged(bool italic);
    void BoldChanged(bool bold);
    void OpenChanged(bool open);

public:

    // 1-based page of the destination in this document, 0 for none.
    quint32 GetDestinationPageNo(Bast::Errors* errors = nullptr);
    // The item's action as a new application wrapper, the document its
    // parent; null when it has none, none of a kind with a wrapper, or on
    // failure.
    PDFAction* GetAction(Bast::Errors* errors = nullptr);
    // The document library's action of the item.
    std::shared_ptr<Varn::DAL::Action> GetLibraryAction(Bast::Errors* errors = nullptr);
    // The place on the page the item's destination (or its go-to action's)
    // shows; false when it names none.
    bool GetDestinationPlace(DestinationPlace& place);

private:
    bool IsSelfOrAncestor(const void* rep) const;

    std::shared_ptr<Varn::DAL::Outline> item;
    PdfDocument* document;
    BookmarkItemModel* parentModel;
    QString title;
    bool open = false;
    bool hasKids = false;
    bool kidsStarted = false;
    bool kidsDone = false;
    // The next kid to read along First and Next.
    std::shared_ptr<Varn::DAL::Outline> nextKid;
    std::unordered_set<const void*> chainSeen;
    QVector<BookmarkItemModel*> kids;
};

// What the panel asks of a row of the outline tree.
class BookmarkItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The item's action as a new wrapper (its parent the document); null
    // when it has none or none of a kind the application runs.
    virtual PDFAction* GetAction() = 0;
    virtual QString GetTitle() const = 0;
    // 1-based page of the destination, 0 when there is none.
    virtual quint32 GetDestinationPageNo() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetDestinationPageNo(quint32 pageNo) = 0;
    virtual void SetOpen(bool open) = 0;
    // Every descendant row shows icon.
    virtual void SetIconRecursive(const QIcon& icon) = 0;
    // A new first kid; null on failure.
    virtual BookmarkItem* InsertKid(const QString& title, quint32 pageNo) = 0;
    // Rows for the kids read so far that have none yet.
    virtual void AddKids() = 0;
};

// A row of the tree over one model (not owned).
class PdfBookmarkItemView : public BookmarkItem {
public:
    explicit PdfBookmarkItemView(BookmarkItemModel* model);
    BookmarkItemModel* GetModel() const { return model; }
    QString GetTitle() const override { return model->GetTitle(); }
    bool IsOpen() const override { return model->IsOpen(); }
    quint32 GetDestinationPageNo() override;
    PDFAction* GetAction() override;
    // The document library's action of the item.
    std::shared_ptr<Varn::DAL::Action> GetLibraryAction() { return model->GetLibraryAction(); }
    // Items still to create for kids already read or to be read.
    bool KidsPending() const;
    // Through the model (no error record). The row's text stays as it is.
    void SetTitle(const QString& title) override { model->SetTitle(title); }
    // The new page is what GetDestinationPageNo answers from then on.
    void SetDestinationPageNo(quint32 pageNo) override;
    // Writes the state and, in a tree, opens or closes the row.
    void SetOpen(bool open) override;
    void SetIconRecursive(const QIcon& icon) override;
    // A new first kid in the outline and as the row's first child; null on
    // failure.
    PdfBookmarkItemView* InsertKid(const QString& title, quint32 pageNo) override;
    // The kids read so far get their rows, in order; in a tree the row is
    // shown open.
    void AddKids() override;

private:
    BookmarkItemModel* model;
    quint32 pageNo = 0;
    bool pageKnown = false;
};

class BookmarksPanel : public LeftSidePanel {
    Q_OBJECT
public:
    class BookmarkTreeWidget : public TreeWidget {
    public:
        using TreeWidget::TreeWidget;

    protected:
        void mousePressEvent(QMouseEvent* event) override;
    };

    // Rows created per turn of the event loop.
    static constexpr int kBatch = 200;
    // Rows of one list of siblings made ahead of need; the rest of a longer
    // list is read as the tree is scrolled to its end (or all at once by
    // FinishFilling).
    static constexpr int kEagerRows = 5000;

    explicit BookmarksPanel(LeftSidePanels* parent);
    ~BookmarksPanel() override;

    void SetMainDocView(MainDocView* view) override;
    void OnInteractionModeChanged(const InteractionMode& mode) override;
    void OnDocumentClosing(ConversionDocument* document) override { RemoveCachedDocument(document); }
    void RemoveCachedDocument(ConversionDocument* document);
    // The documents whose outline is kept.
    int GetCachedCount() const { return cache.size(); }

    BookmarkTreeWidget* GetTree() const { return tree; }
    // Whether rows are still waiting to be filled in (not counting long
    // lists of siblings parked until the tree is scrolled to their end).
    bool IsFilling() const { return !pending.empty(); }
    // Whether some list of siblings waits for the tree to be scrolled on.
    bool HasParkedRows() const { return !parked.isEmpty(); }
    // The tree was scrolled to its end: the parked lists go on.
    void ReadOnParkedRows();
    // Fills every pending row now (tools and tests).
    void FinishFilling();
    QAction* GetExpandCurrentAction() const { return expandCurrent; }
    QAction* GetTopLevelAction() const { return topLevel; }
    QAction* GetHighlightAction() const { return highlight; }
    QAction* GetGoToAction() const { return goTo; }

signals:
    void BookmarkItemClicked(quint32 pageNo);

public slots:
    // A click's navigation: the item's page, else its action.
    void GoToPage(QTreeWidgetItem* item);

private slots:
    void ExpandCurrentBookmark();
    void ExpandCollapseTopLevelBookmarks();
    void HighlightCurrentBookmark(bool toggled);
    void GoToBookmark();
    void OnItemExpanded(QTreeWidgetItem* item);
    // After every opening or closing of a row (item shows its new state).
    void ExpandCollapseSwitcher(QTreeWidgetItem* item);
    void ChangeIconForCurrentItem(QTreeWidgetItem* item);
    void SetExpandCurrentAct(QTreeWidgetItem* item);
    void SetActNameExpandCollapse(QTreeWidgetItem* item);
    void ItemSelectionChanged();
    void FillStep();

private:
    void ClearBookmarks();
    void BuildTree();
    // Queues the creation of rows for parent's kids (null: the top level).
    void Enqueue(QTreeWidgetItem* parent);
    // Creates at most max rows for the first pending parent; the count made.
    int FillSome(int max);
    void AddRow(QTreeWidgetItem* parent, BookmarkItemModel* model);
    void UpdateTopLevelAction();
    bool Busy() const { return mode.busy; }

    InteractionMode mode;
    BookmarkTreeWidget* tree;
    QTreeWidgetItem* marked = nullptr;
    QAction* expandCurrent;
    QAction* topLevel;
    QAction* highlight;
    QAction* goTo;
    QIcon markedIcon;
    QIcon normalIcon;
    QPointer<MainDocView> view;
    // Places on their pages that the next BookmarkItemClicked of the page
    // shows (a destination with a position), by page number.
    QHash<quint32, DestinationPlace> pendingPlaces;
    PdfDocument* document = nullptr;
    BookmarkItemModel* root = nullptr;
    // Root models by document: kept while the document lives, so that a tab
    // that comes back (busy or not) shows what was read without reading.
    QMap<ConversionDocument*, QPointer<BookmarkItemModel>> cache;
    // Rows whose kids are still to be created (null: the top level).
    std::deque<QTreeWidgetItem*> pending;
    QSet<QTreeWidgetItem*> pendingSet;
    // Lists stopped at their row limit (null: the top level), and the limit
    // of each list by its parent once raised past kEagerRows.
    QSet<QTreeWidgetItem*> parked;
    QHash<QTreeWidgetItem*, int> rowLimits;
    bool unlimited = false;  // FinishFilling: every row now
    // Whether a top-level row has kids, kept as rows are added.
    bool topLevelKids = false;
    // Set when a row's opening or closing wrote its state: the menu's
    // actions then write nothing more.
    bool openWritten = false;
    QTimer* filler;
};

}  // namespace Corvane::Qira
