/*
 * Shows a PDF document's outline as a tree of rows and reads it in small batches, so that a long
 * outline does not hold up the window. BookmarkItemModel wraps one outline item, works on it under
 * the document's lock and loads its kids a few at a time; a PdfBookmarkItemView is the row over
 * such a model. In BookmarksPanel a parent that still needs rows waits in pending, FillSome makes
 * them, and a zero-interval timer goes on until the queue is empty or the document is busy.
 * Expanding a row queues its kids, and a list at its limit is parked until the tree is scrolled
 * near its end. Root models are cached per document; rows must go before the models they point to.
 */
#include "Qira/Panels/BookmarksPanel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QAction>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Wrappers/DocumentActions.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "varn/dal/Document.h"
#include "varn/dal/Outline.h"

namespace Corvane::Qira {

// ---------------------------------------------------------------- model

BookmarkItemModel::BookmarkItemModel(std::shared_ptr<Varn::DAL::Outline> item_, PdfDocument* document_,
                                     BookmarkItemModel* parent)
    : QObject(parent), item(std::move(item_)), document(document_), parentModel(parent)
{
    QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::BookmarkItemModel", nullptr, false, [&] {
        auto lock = document->Lock();
        // Only tests that a first kid exists. The kids themselves are read later by ReadMoreKids,
        // which may still find that none is usable and clear hasKids again.
        hasKids = bool(item->GetHandle()->first);
        if (!item->IsRoot()) {
            // The open state first: an item without a title still opens.
            open = item->IsOpen();
            title = WStringToQString(item->GetTitle());
        }
        return true;
    });
}

// Gives the model of the invisible root item, or null without a document or an outline. The
// document becomes its QObject parent, so the whole tree of models is deleted with the document at
// the latest.
BookmarkItemModel* BookmarkItemModel::CreateRoot(PdfDocument* document)
{
    if (document == nullptr) return nullptr;
    std::shared_ptr<Varn::DAL::Outline> root =
        QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::CreateRoot", nullptr, std::shared_ptr<Varn::DAL::Outline>(), [&] {
            auto lock = document->Lock();
            return Varn::DAL::GetOutlineRoot(document->GetNativeDocument()->GetCore());
        });
    if (!root) return nullptr;
    auto* model = new BookmarkItemModel(std::move(root), document, nullptr);
    model->setParent(document);
    return model;
}

// Compares the identity of the underlying item, not its title, along the chain of parents up to
// the root. ReadMoreKids uses it to stop at an outline whose kid links lead back up, which would
// otherwise nest without end.
bool BookmarkItemModel::IsSelfOrAncestor(const void* rep) const
{
    for (const BookmarkItemModel* m = this; m != nullptr; m = m->parentModel)
        if (m->item->GetHandle().GetRep() == rep) return true;
    return false;
}

// Reads up to max further kids and returns how many were added; 0 once the chain is done. The
// place to go on from is kept in nextKid between calls: with kids A, B, C and max 2, the first
// call adds A and B and keeps C, and the second starts at C and finishes the chain.
int BookmarkItemModel::ReadMoreKids(int max)
{
    if (kidsDone) return 0;
    int added = 0;
    QVector<std::shared_ptr<Varn::DAL::Outline>> read;
    const bool ok = QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::ReadMoreKids", nullptr, false, [&] {
        auto lock = document->Lock();
        const auto& core = item->GetCore();
        Varn::DAL::Outline::ItemHandle at;
        if (!kidsStarted) {
            // Set before the first kid is touched, so a failed first read is not tried again from
            // the start.
            kidsStarted = true;
            at = item->GetHandle()->first;
        } else if (nextKid) {
            at = nextKid->GetHandle();
        }
        // Dropped before the loop: if a read fails below, nextKid stays empty and the check after
        // the lambda ends the chain.
        nextKid.reset();
        while (at && read.size() < max) {
            // A kid met before in this chain, or one that is this item or an
            // ancestor of it, ends the branch.
            if (chainSeen.size() >= Varn::DAL::kMaxOutlineKids || IsSelfOrAncestor(at.GetRep()) ||
                !chainSeen.insert(at.GetRep()).second) {
                // An empty handle leaves nextKid unset, which marks the chain as done. With links
                // A, B, A the second A stops here, and A and B stay as kids.
                at = {};
                break;
            }
            // Fetched before the kid is appended, because at is moved from on the next line, and
            // so that a kid that fails to load is not in the list.
            Varn::DAL::Outline::ItemHandle next = at->next;  // loads the kid
            read.append(std::make_shared<Varn::DAL::Outline>(std::move(at), core));
            at = std::move(next);
        }
        if (at) nextKid = std::make_shared<Varn::DAL::Outline>(std::move(at), core);
        return true;
    });
    // A kid that cannot be read ends the chain; the kids before it stay.
    if (!ok || !nextKid) kidsDone = true;
    // The models are made after the lambda has given up the lock, as each constructor takes the
    // lock for itself. Their parent is this item, which deletes them with it.
    for (auto& kid : read) {
        kids.append(new BookmarkItemModel(std::move(kid), document, this));
        ++added;
    }
    // A first kid that could not be used leaves the item childless, so its row should not offer to
    // open.
    if (kidsDone && kids.isEmpty()) hasKids = false;
    return added;
}

void BookmarkItemModel::SetOpen(bool shown, Bast::Errors* errors)
{
    if (item->IsRoot() || document == nullptr) return;
    const bool written = QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::SetOpen", errors, false, [&] {
        auto lock = document->Lock();
        // Writes only a real change, so an item already in that state leaves the document
        // untouched; OpenChanged is still emitted.
        if (item->IsOpen() != shown) item->SetOpen(shown);
        return true;
    });
    if (written) emit OpenChanged(shown);
}

void BookmarkItemModel::SetTitle(const QString& newTitle, Bast::Errors* errors)
{
    if (item->IsRoot() || document == nullptr) return;
    const bool written = QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::SetTitle", errors, false, [&] {
        auto lock = document->Lock();
        item->SetTitle(QStringToWString(newTitle));
        return true;
    });
    if (written) emit TitleChanged(newTitle);
}

void BookmarkItemModel::SetDestinationPageNo(quint32 pageNo, Bast::Errors* errors)
{
    if (item->IsRoot() || document == nullptr) return;
    (void)QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::SetDestinationPageNo", errors, false, [&] {
        auto lock = document->Lock();
        // A page the document lacks gives no destination: the item keeps
        // the target it has.
        const auto dest = document->CreateDestination(pageNo, Fit, RectXUS{}, 1.0, errors);
        // Returning here leaves the item unchanged and sends no signal.
        if (!dest) return false;
        item->SetDestination(dest);
        emit DestinationPageNoChanged(pageNo);
        return true;
    });
}

BookmarkItemModel* BookmarkItemModel::InsertKid(quint32 pageNo, const QString& kidTitle, Bast::Errors* errors)
{
    if (document == nullptr) return nullptr;
    std::shared_ptr<Varn::DAL::Outline> made =
        QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::InsertKid", errors, std::shared_ptr<Varn::DAL::Outline>(), [&] {
            auto lock = document->Lock();
            const auto dest =
                std::make_shared<Varn::DAL::Destination>(document->GetNativeDocument()->GetPage(pageNo), 0.0, 0.0, 1.0);
            // Position 0 puts the new item before its siblings; PdfBookmarkItemView::InsertKid
            // places its row first to match.
            return item->InsertKid(0, QStringToWString(kidTitle), dest);
        });
    if (!made) return nullptr;
    return new BookmarkItemModel(std::move(made), document, this);
}

// Page numbers count from 1, and 0 stands for no page in this document: the root, an item without
// a target, a target in another file, or a failed read. GoToPage turns to the item's action when
// it gets 0.
quint32 BookmarkItemModel::GetDestinationPageNo(Bast::Errors* errors)
{
    if (item->IsRoot()) return 0;
    return QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::GetDestinationPageNo", errors, quint32(0), [&] {
        auto lock = document->Lock();
        if (!item->HasTarget()) return quint32(0);
        const auto dest = item->GetDestination();
        return dest && !dest->IsRemote() ? quint32(dest->GetPageNo()) : quint32(0);
    });
}

// Fills place with the position an item's target names and returns true only if it gives at least
// one coordinate. A target that names just a page gives false, and the caller then shows the page
// from its top.
bool BookmarkItemModel::GetDestinationPlace(DestinationPlace& place)
{
    if (item->IsRoot() || document == nullptr) return false;
    std::shared_ptr<Varn::DAL::Destination> dest;
    (void)QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::GetDestinationPlace", nullptr, false, [&] {
        auto lock = document->Lock();
        if (!item->HasTarget()) return true;
        dest = item->GetDestination();
        // An item may carry its target as a go-to action instead of a direct destination, so that
        // action's destination is the second choice.
        if (!dest)
            if (const auto action = item->GetAction())
                if (const auto* goTo = dynamic_cast<const Varn::DAL::GoToAction*>(action.get())) dest = goTo->GetDestination();
        return true;
    });
    const bool found = dest && document->GetDestinationPlace(dest, place);
    // The lock is taken again just to let go of the destination: dropping the last reference can
    // free library objects of the document, which must not happen beside another user of it.
    auto lock = document->Lock();
    dest.reset();
    return found && (place.hasX || place.hasY);
}

PDFAction* BookmarkItemModel::GetAction(Bast::Errors* errors)
{
    if (item->IsRoot() || document == nullptr) return nullptr;
    return QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::GetAction", errors, static_cast<PDFAction*>(nullptr), [&] {
        auto lock = document->Lock();
        if (!item->HasTarget()) return static_cast<PDFAction*>(nullptr);
        const std::shared_ptr<Varn::DAL::Action> action = item->GetAction();
        return action ? PDFAction::Create(action, document) : nullptr;
    });
}

std::shared_ptr<Varn::DAL::Action> BookmarkItemModel::GetLibraryAction(Bast::Errors* errors)
{
    if (item->IsRoot()) return nullptr;
    return QIRA_OR_VALUE("Corvane::Qira::BookmarkItemModel::GetLibraryAction", errors, std::shared_ptr<Varn::DAL::Action>(), [&] {
        auto lock = document->Lock();
        if (!item->HasTarget()) return std::shared_ptr<Varn::DAL::Action>();
        return item->GetAction();
    });
}

// ---------------------------------------------------------------- rows

PdfBookmarkItemView::PdfBookmarkItemView(BookmarkItemModel* model_) : BookmarkItem(Type), model(model_)
{
    setText(0, model->GetTitle());
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Kid rows do not exist yet when the row is made, so the arrow is forced from HasKids. Left to
    // Qt's default, the row would have no arrow and could not be opened to load its kids.
    setChildIndicatorPolicy(model->HasKids() ? ShowIndicator : DontShowIndicatorWhenChildless);
}

quint32 PdfBookmarkItemView::GetDestinationPageNo()
{
    // The flag is separate from the number because 0 is a valid answer, too; an item without a
    // page is thus asked only once.
    if (!pageKnown) {
        pageNo = model->GetDestinationPageNo();
        pageKnown = true;
    }
    return pageNo;
}

void PdfBookmarkItemView::SetDestinationPageNo(quint32 page)
{
    model->SetDestinationPageNo(page);
    // Read back rather than taken from page, since the model keeps its old target when the
    // document lacks the page asked for.
    pageNo = model->GetDestinationPageNo();
    pageKnown = true;
}

void PdfBookmarkItemView::SetOpen(bool open)
{
    model->SetOpen(open);
    // The expanded state belongs to the tree view, so a row outside a tree has none to set.
    if (treeWidget() != nullptr) setExpanded(open);
}

void PdfBookmarkItemView::SetIconRecursive(const QIcon& icon)
{
    // Breadth by breadth, so a deep outline does not recurse.
    QVector<QTreeWidgetItem*> rows{this};
    while (!rows.isEmpty()) {
        // Taking from the end makes the visiting order irrelevant but cheap. Only rows below this
        // one change; its own icon stays.
        QTreeWidgetItem* row = rows.takeLast();
        for (int i = 0; i < row->childCount(); ++i) {
            QTreeWidgetItem* kid = row->child(i);
            kid->setIcon(0, icon);
            if (kid->childCount() > 0) rows.append(kid);
        }
    }
}

PdfBookmarkItemView* PdfBookmarkItemView::InsertKid(const QString& title, quint32 page)
{
    BookmarkItemModel* made = model->InsertKid(page, title);
    if (made == nullptr) return nullptr;
    auto* row = new PdfBookmarkItemView(made);
    insertChild(0, row);
    return row;
}

PDFAction* PdfBookmarkItemView::GetAction() { return model->GetAction(); }

void PdfBookmarkItemView::AddKids()
{
    const QVector<BookmarkItemModel*>& kids = model->GetKids();
    // The number of rows made so far is the index of the next kid, so a repeated call adds just
    // the kids read since the last one.
    for (int i = childCount(); i < kids.size(); ++i) {
        if (kids[i] == nullptr) continue;
        addChild(new PdfBookmarkItemView(kids[i]));
        if (treeWidget() != nullptr) setExpanded(true);
    }
}

// True while rows lag behind the models, or the models lag behind the outline. An item with 5 kids
// read and 3 rows is pending even if its chain is done.
bool PdfBookmarkItemView::KidsPending() const { return childCount() < model->GetKids().size() || !model->AllKidsRead(); }

// ---------------------------------------------------------------- panel

void BookmarksPanel::BookmarkTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The right button only picks the row the context menu will act on and does not reach the base
    // class. Beside the rows it clears the selection, and ItemSelectionChanged then disables the
    // actions that need a row.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
        else clearSelection();
        return;
    }
    TreeWidget::mousePressEvent(event);
}

BookmarksPanel::BookmarksPanel(LeftSidePanels* parent)
    : LeftSidePanel(tr("Bookmarks"), QStringLiteral(":/Images/SidePanels/TabBar-LeftSidePanels-Bookmarks.%1"), parent)
{
    markedIcon = *MakeIcon(QStringLiteral(":/Images/PreviewPanel/Bookmarks/bookmarks_16x16_off.%1").arg(GetUIImageSuffix()));
    normalIcon = *MakeIcon(QStringLiteral(":/Images/PreviewPanel/Bookmarks/bookmarks_16x16.%1").arg(GetUIImageSuffix()));
    expandCurrent = new QAction(tr("Expand &Current Bookmark"), this);
    topLevel = new QAction(tr("Expand &Top Level Bookmark"), this);
    highlight = new QAction(tr("&Highlight Current Bookmark"), this);
    highlight->setCheckable(true);
    goTo = new QAction(tr("&Go to Bookmark"), this);
    connect(expandCurrent, &QAction::triggered, this, &BookmarksPanel::ExpandCurrentBookmark);
    connect(topLevel, &QAction::triggered, this, &BookmarksPanel::ExpandCollapseTopLevelBookmarks);
    connect(highlight, &QAction::toggled, this, &BookmarksPanel::HighlightCurrentBookmark);
    connect(goTo, &QAction::triggered, this, &BookmarksPanel::GoToBookmark);
    auto* menu = new Menu(this);
    for (QAction* a : {expandCurrent, topLevel, highlight, goTo}) menu->addAction(a);
    CreateHeader(menu);

    tree = new BookmarkTreeWidget(this);
    tree->setIconSize(QSize(UIScaled(16), UIScaled(16)));
    tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tree->setHeaderHidden(true);
    // Qt then takes the first row's height for the others instead of measuring each, which matters
    // for outlines of many rows.
    tree->setUniformRowHeights(true);
    connect(tree, &QTreeWidget::itemClicked, this, &BookmarksPanel::ChangeIconForCurrentItem);
    connect(tree, &QTreeWidget::itemClicked, this, &BookmarksPanel::GoToPage);
    connect(tree, &QTreeWidget::itemClicked, this, &BookmarksPanel::SetExpandCurrentAct);
    connect(tree, &QTreeWidget::itemClicked, this, &BookmarksPanel::SetActNameExpandCollapse);
    // Expanding goes through OnItemExpanded, which queues missing kids and then calls
    // ExpandCollapseSwitcher itself; collapsing has nothing to load and goes there directly.
    connect(tree, &QTreeWidget::itemExpanded, this, &BookmarksPanel::OnItemExpanded);
    connect(tree, &QTreeWidget::itemCollapsed, this, &BookmarksPanel::ExpandCollapseSwitcher);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &BookmarksPanel::ItemSelectionChanged);
    // With Qt::ActionsContextMenu the tree shows its own list of actions on a right click, so the
    // header menu's actions are added here as well.
    for (QAction* a : {expandCurrent, topLevel, highlight, goTo}) tree->addAction(a);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    mainLayout->addWidget(tree);

    filler = new QTimer(this);
    // Each timeout runs one batch and FillStep starts the timer again if work is left, so input
    // and painting get their turn in between.
    filler->setSingleShot(true);
    filler->setInterval(0);
    connect(filler, &QTimer::timeout, this, &BookmarksPanel::FillStep);
    // Scrolled to the end: the lists parked at their limit read on.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // One page before the end is near enough: with a maximum of 500 and a page step of 40,
        // reading goes on from value 460.
        const QScrollBar* bar = tree->verticalScrollBar();
        if (!parked.isEmpty() && value >= bar->maximum() - bar->pageStep()) ReadOnParkedRows();
    });
}

BookmarksPanel::~BookmarksPanel() { pending.clear(); }

void BookmarksPanel::ClearBookmarks()
{
    // The queue, the sets and marked hold plain pointers to rows. They are emptied and the timer
    // is stopped before the tree deletes those rows, so that no later step meets a deleted one.
    pending.clear();
    pendingSet.clear();
    parked.clear();
    rowLimits.clear();
    topLevelKids = false;
    filler->stop();
    marked = nullptr;
    tree->clear();
}

void BookmarksPanel::SetMainDocView(MainDocView* newView)
{
    // The old view is cut off first; otherwise a click in the new tab would also move the page of
    // the tab left behind.
    if (view) disconnect(this, &BookmarksPanel::BookmarkItemClicked, view, nullptr);
    ClearBookmarks();
    view = newView;
    document = nullptr;
    root = nullptr;
    if (view == nullptr) {
        mode = InteractionMode{};
        return;
    }
    mode = view->GetInteractionMode();
    // A document of another kind gives null here, and the panel then stays empty.
    document = qobject_cast<PdfDocument*>(view->GetDocument());
    if (document == nullptr) return;
    pendingPlaces.clear();
    // The connection is queued, so the view moves after the click handlers have returned. GoToPage
    // leaves a place under the page number before it emits; take removes it, so it serves one
    // jump.
    connect(this, &BookmarksPanel::BookmarkItemClicked, view.data(), [self = QPointer<BookmarksPanel>(this), v = view](quint32 pageNo) {
        if (!v) return;
        if (self && self->pendingPlaces.contains(pageNo)) {
            const DestinationPlace place = self->pendingPlaces.take(pageNo);
            v->GoToPagePlace(place.pageNo, place.point, place.hasX, place.hasY);
            return;
        }
        v->GoToPage(pageNo);
    }, Qt::QueuedConnection);
    // A busy document is not read: what was read of it before is shown.
    // Otherwise the outline is read afresh, so that open states written
    // while the tab was shown before come back as they are now.
    root = cache.value(document);
    // Busy, and never read while the tab was shown: nothing to show until
    // the document is free again (OnInteractionModeChanged reads it then).
    if (Busy() && root == nullptr)
        LogMessage(LOG_AT("Corvane::Qira::BookmarksPanel::SetMainDocView"), QStringLiteral("SOME ERROR HAS OCCURED!"));
    if (!Busy()) {
        // Deletes the old root and, with it, the kid models below. This is possible only because
        // ClearBookmarks has already removed the rows that pointed to them.
        delete cache.take(document).data();
        root = BookmarkItemModel::CreateRoot(document);
        if (root != nullptr) cache.insert(document, root);
    }
    BuildTree();
}

// Drops the models kept for a closing document. If they are the ones on show, the rows are cleared
// first, since each row uses its model without owning it.
void BookmarksPanel::RemoveCachedDocument(ConversionDocument* doc)
{
    const QPointer<BookmarkItemModel> model = cache.take(doc);
    if (model == nullptr) return;
    if (model == root) {
        ClearBookmarks();
        root = nullptr;
    }
    delete model.data();
}

void BookmarksPanel::BuildTree()
{
    const bool any = root != nullptr && root->HasKids();
    for (QAction* a : {expandCurrent, topLevel, highlight, goTo}) a->setEnabled(any);
    if (!any) return;
    // A null parent stands for the top-level list throughout the queue, the parked set and the row
    // limits.
    Enqueue(nullptr);
    // The first rows at once; the rest from the event loop.
    FillSome(kBatch);
    if (!pending.empty()) filler->start();
    UpdateTopLevelAction();
}

void BookmarksPanel::Enqueue(QTreeWidgetItem* parent)
{
    // pendingSet mirrors pending, so a parent waits in the queue at most once however often it is
    // opened. Both must change together.
    if (!pendingSet.contains(parent)) {
        pendingSet.insert(parent);
        pending.push_back(parent);
    }
    if (!filler->isActive() && !pending.empty()) filler->start();
}

void BookmarksPanel::AddRow(QTreeWidgetItem* parent, BookmarkItemModel* model)
{
    auto* row = new PdfBookmarkItemView(model);
    row->setIcon(0, normalIcon);
    if (parent != nullptr) parent->addChild(row);
    else tree->addTopLevelItem(row);
    if (parent == nullptr && model->HasKids()) topLevelKids = true;
    // Must follow the insertion, as a row outside the tree cannot expand. Expanding emits
    // itemExpanded, which queues this row's kids, so branches stored as open fill by themselves.
    // While busy, a deeper row stays closed because its expansion would go on to SetOpen, which
    // locks the document; a top-level row returns before that.
    if (model->IsOpen() && model->HasKids() && (parent == nullptr || !Busy())) row->setExpanded(true);
}

// Makes up to max rows for the parents at the head of the queue and returns the number made. A
// parent leaves the queue when its kids are complete or when it is parked at its limit; one
// stopped by max or by a busy document stays at the head and goes on from there.
int BookmarksPanel::FillSome(int max)
{
    int made = 0;
    while (made < max && !pending.empty()) {
        QTreeWidgetItem* parent = pending.front();
        BookmarkItemModel* model = parent != nullptr ? static_cast<PdfBookmarkItemView*>(parent)->GetModel() : root;
        const int have = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
        // A long list stops at its limit until the tree is scrolled to it.
        const int limit = unlimited ? std::numeric_limits<int>::max() : rowLimits.value(parent, kEagerRows);
        // Parked only if more kids are known or still to be read. A list that ends exactly at its
        // limit falls through and is finished below.
        if (have >= limit && (have < model->GetKids().size() || !model->AllKidsRead())) {
            pending.pop_front();
            pendingSet.remove(parent);
            parked.insert(parent);
            continue;
        }
        // The smaller of what the batch and the list allow: with max 100, made 30, limit 50 and
        // have 40, room is min(70, 10) = 10.
        const int room = std::min(max - made, limit - have);
        // Rows for kids read before, then new kids (never while busy).
        if (have >= model->GetKids().size() && !model->AllKidsRead() && !Busy()) model->ReadMoreKids(room);
        const QVector<BookmarkItemModel*>& kids = model->GetKids();
        int i = have;
        // Rows opened by AddRow queue themselves at the back, so parent stays at the head and the
        // tree fills level by level.
        for (; i < kids.size() && i < have + room; ++i, ++made) AddRow(parent, kids[i]);
        if (i >= limit && (i < kids.size() || !model->AllKidsRead())) continue;  // parked on the next turn
        // A busy document is not read: its rows wait in the queue.
        if (i >= kids.size() && !model->AllKidsRead() && Busy()) break;
        if (i >= kids.size() && model->AllKidsRead()) {
            pending.pop_front();
            pendingSet.remove(parent);
            // The row had an arrow because a first kid was named, but none could be used; it loses
            // the arrow.
            if (parent != nullptr && parent->childCount() == 0) {
                parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
                parent->setExpanded(false);
            }
        } else if (i >= kids.size() && made == 0) {
            // Nothing was made and the chain is not done; another turn could meet the same state,
            // so the loop ends instead of spinning.
            break;
        }
    }
    return made;
}

void BookmarksPanel::FillStep()
{
    const int made = FillSome(kBatch);
    UpdateTopLevelAction();
    // A busy document that gave no row stops the timer here, as polling would gain nothing;
    // OnInteractionModeChanged starts it again once the document is free.
    if (!pending.empty() && (made > 0 || !Busy())) filler->start();
}

void BookmarksPanel::ReadOnParkedRows()
{
    // parked is emptied before the parents are queued, because FillSome may park the same ones
    // again. All parked lists read on, wherever they are in the tree.
    const QSet<QTreeWidgetItem*> waiting = std::exchange(parked, {});
    for (QTreeWidgetItem* parent : waiting) {
        const int have = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
        // The limit counts from the rows there now, so each scroll to the end allows kEagerRows
        // more.
        rowLimits.insert(parent, have + kEagerRows);
        Enqueue(parent);
    }
}

// Fills without limits before it returns, instead of waiting for the event loop. Branches that are
// closed stay unread, since only an expanded row is queued. If the document is busy, the queue is
// left as it is for OnInteractionModeChanged to resume.
void BookmarksPanel::FinishFilling()
{
    unlimited = true;
    for (QTreeWidgetItem* parent : std::exchange(parked, {})) Enqueue(parent);
    while (!pending.empty())
        if (FillSome(kBatch) == 0 && Busy()) break;
    filler->stop();
    unlimited = false;
    UpdateTopLevelAction();
}

void BookmarksPanel::UpdateTopLevelAction()
{
    topLevel->setEnabled(topLevelKids && !Busy() && mode.kind != 0);
}

void BookmarksPanel::OnInteractionModeChanged(const InteractionMode& newMode)
{
    const bool wasBusy = Busy();
    mode = newMode;
    setEnabled(!Busy());
    for (QAction* a : {expandCurrent, topLevel, highlight, goTo}) a->setEnabled(!Busy() && mode.kind != 0);
    // A document that was busy when its tab came is read now.
    if (wasBusy && !Busy() && document != nullptr && view) {
        if (root == nullptr) {
            root = BookmarkItemModel::CreateRoot(document);
            if (root != nullptr) cache.insert(document, root);
            BuildTree();
        } else if (!pending.empty()) {
            // The tree was partly filled when the document became busy; the queue still holds the
            // parents to go on with.
            filler->start();
        }
    }
}

void BookmarksPanel::OnItemExpanded(QTreeWidgetItem* item)
{
    // Rows opened before with their kids complete are skipped, so opening a branch again reads
    // nothing.
    if (static_cast<PdfBookmarkItemView*>(item)->KidsPending()) Enqueue(item);
    ExpandCollapseSwitcher(item);
}

void BookmarksPanel::ExpandCollapseSwitcher(QTreeWidgetItem* item)
{
    if (item == nullptr) return;
    const bool expanded = item->isExpanded();
    // A top-level row opened by hand keeps the document's state; any other
    // change is written into the outline.
    if (item->parent() == nullptr && expanded) {
        topLevel->setText(tr("Collapse Top Level Bookmark"));
        return;
    }
    topLevel->setText(tr("Expand Top Level Bookmark"));
    if (BookmarkItemModel* model = static_cast<PdfBookmarkItemView*>(item)->GetModel()) {
        model->SetOpen(expanded);
        // Tells ExpandCurrentBookmark and ExpandCollapseTopLevelBookmarks, which cause this call
        // through setExpanded, that the state has been passed on already.
        openWritten = true;
    }
}

void BookmarksPanel::GoToPage(QTreeWidgetItem* treeItem)
{
    auto* item = static_cast<PdfBookmarkItemView*>(treeItem);
    if (document == nullptr || item == nullptr) return;
    // A destination that names a position on its page leaves the place for
    // the view's side of BookmarkItemClicked, which then shows it instead of
    // the page's top.
    const auto showPlace = [this, item](quint32 pageNo) {
        DestinationPlace place;
        // The page must match, as the place is looked up by page number. Without a usable place,
        // an entry left for this page earlier is removed, so that the jump does not land at
        // another bookmark's position.
        if (item->GetModel()->GetDestinationPlace(place) && place.pageNo == pageNo)
            pendingPlaces.insert(pageNo, place);
        else
            pendingPlaces.remove(pageNo);
    };
    const quint32 pageNo = item->GetDestinationPageNo();
    // 0 means no page of this document, and a number past the last page is treated alike: both
    // fall through to the item's action.
    if (pageNo != 0 && pageNo <= document->GetPageCount()) {
        showPlace(pageNo);
        emit BookmarkItemClicked(pageNo);
        return;
    }
    const std::shared_ptr<Varn::DAL::Action> action = item->GetLibraryAction();
    if (!action || !view) return;
    const DocumentActionTarget target = ResolveDocumentAction(action, document);
    // An action that leads to a page takes the same way as a direct destination; other kinds go to
    // OpenConfirmedActionTarget.
    if (target.kind == DocumentActionTarget::Page) {
        if (target.pageNo != 0 && target.pageNo <= document->GetPageCount()) {
            showPlace(target.pageNo);
            emit BookmarkItemClicked(target.pageNo);
        }
        return;
    }
    OpenConfirmedActionTarget(target, this);
}

void BookmarksPanel::GoToBookmark() { GoToPage(tree->currentItem()); }

void BookmarksPanel::ExpandCurrentBookmark()
{
    QTreeWidgetItem* item = tree->currentItem();
    if (item == nullptr) return;
    // setExpanded emits its signal before it returns, so the flag must be cleared first. Closing a
    // top-level row writes the state through ExpandCollapseSwitcher and sets the flag; opening one
    // does not, and the state is written below.
    openWritten = false;
    item->setExpanded(!item->isExpanded());
    // Chosen from the menu, also a top-level row's new state is written
    // (once: a row whose change wrote it is left).
    if (BookmarkItemModel* model = static_cast<PdfBookmarkItemView*>(item)->GetModel(); model && !openWritten)
        model->SetOpen(item->isExpanded());
    expandCurrent->setText(item->isExpanded() ? tr("Collapse Current Bookmark") : tr("Expand Current Bookmark"));
}

void BookmarksPanel::ExpandCollapseTopLevelBookmarks()
{
    bool anyExpanded = false;
    // One open row is enough to make this a collapse: open, closed, closed becomes all closed, and
    // only a fully closed list is opened.
    for (int i = 0; i < tree->topLevelItemCount() && !anyExpanded; ++i) anyExpanded = tree->topLevelItem(i)->isExpanded();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        // Cleared for each row; otherwise the write done for one row would suppress the next
        // row's.
        openWritten = false;
        row->setExpanded(!anyExpanded);
        if (BookmarkItemModel* model = static_cast<PdfBookmarkItemView*>(row)->GetModel(); model && !openWritten)
            model->SetOpen(row->isExpanded());
    }
    if (!anyExpanded) {
        topLevel->setText(tr("Collapse Top Level Bookmark"));
        expandCurrent->setText(tr("Collapse Current Bookmark"));
    } else {
        topLevel->setText(tr("Expand Top Level Bookmark"));
        expandCurrent->setText(tr("Expand Current Bookmark"));
        // The current row may lie inside a branch that has just closed, so the first top-level row
        // takes its place.
        if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
    }
}

void BookmarksPanel::ChangeIconForCurrentItem(QTreeWidgetItem* item)
{
    if (highlight->isChecked()) {
        if (marked != nullptr) marked->setIcon(0, normalIcon);
        if (item != nullptr) item->setIcon(0, markedIcon);
    }
    // Remembered even while highlighting is off, so that switching it on later marks the row
    // clicked last.
    marked = item;
}

void BookmarksPanel::HighlightCurrentBookmark(bool toggled)
{
    if (marked != nullptr) marked->setIcon(0, toggled ? markedIcon : normalIcon);
}

void BookmarksPanel::SetExpandCurrentAct(QTreeWidgetItem* item)
{
    expandCurrent->setEnabled(item != nullptr && static_cast<PdfBookmarkItemView*>(item)->GetModel()->HasKids());
}

void BookmarksPanel::SetActNameExpandCollapse(QTreeWidgetItem* item)
{
    expandCurrent->setText(item != nullptr && item->isExpanded() ? tr("Collapse Current Bookmark")
                                                                 : tr("Expand Current Bookmark"));
}

void BookmarksPanel::ItemSelectionChanged()
{
    QTreeWidgetItem* item = tree->currentItem();
    // Both are checked because clearing the selection, as a right click beside the rows does, can
    // leave a current item. This slot also covers moves by keyboard, where no itemClicked updates
    // the actions.
    if (!tree->selectedItems().isEmpty() && item != nullptr) {
        SetExpandCurrentAct(item);
        SetActNameExpandCollapse(item);
        goTo->setEnabled(true);
    } else {
        expandCurrent->setEnabled(false);
        goTo->setEnabled(false);
    }
}

}  // namespace Corvane::Qira
