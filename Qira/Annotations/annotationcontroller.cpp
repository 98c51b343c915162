/*
 * Keeps the view items that stand for the annotations of the loaded pages, and turns clicks, keys
 * and panel signals into selection changes and requests. Items are made by CreateViewItem, wired
 * by ConnectViewItem and taken out by DisposeItem, which clears them from the registry, the
 * selection, the note windows and the group before they are deleted. The last entry of
 * selectedItems is the current annotation, and the group item has to be brought in step whenever
 * that list changes. Finished changes come in through the OnPDF methods, which emit them for the
 * panel. Errors in event handling are logged here instead of travelling on into Qt's event loop.
 */
#include "Qira/Annotations/annotationcontroller.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QKeyEvent>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "Qira/Annotations/Icons/iconannotationviewitems.h"
#include "Qira/Annotations/Link/linkannotationviewitem.h"
#include "Qira/Annotations/PopUp/popupannotationviewitem.h"
#include "Qira/Annotations/Screen/screenannotationviewitem.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"
#include "Qira/Annotations/StickyNote/stickynoteannotationviewitem.h"
#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationgroupitem.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/markupannotationviewitem.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Page.h"

namespace Corvane::Qira {

namespace AnnotationControllerDetail {

// Group members and replies nest at most this deep.
constexpr int kMaxNesting = 32;

// Runs body and logs what the macro's catch clauses take. A return inside body leaves only the
// lambda, so a handler that needs a result has to carry it out through a captured variable, as
// HandleKey does with used.
template <class F>
void ControllerGuarded(const char* function, F&& body)
{
    try {
        body();
    }
    QIRA_ANNOT_CATCH_LOG(function)
}

// Compares the annotations and not the pointers, so two wrapper objects can count as the same
// annotation. Null equals nothing, not even another null.
bool SameAnnotation(const AnnotationPtr& a, const AnnotationPtr& b)
{
    return a && b && *a == *b;
}

// Depth first: each reply is tested before its own replies. The bound also ends the search when
// replies refer to each other in a circle; a call at depth 32 still looks, one at depth 33 returns
// null.
AnnotationPtr FindInReplies(const AnnotationPtr& annotation, const AnnotationInfo& info, int depth)
{
    if (depth > kMaxNesting) return nullptr;
    const auto replies = annotation->GetMarkupReplies();
    for (const AnnotationPtr& reply : *replies) {
        if (reply->GetAnnotationInfo() == info) return reply;
        if (AnnotationPtr found = FindInReplies(reply, info, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace AnnotationControllerDetail

using AnnotationControllerDetail::ControllerGuarded;
using AnnotationControllerDetail::SameAnnotation;

AnnotationController::AnnotationController(QWidget* window_, MainDocView* view_)
    : QObject(nullptr), view(view_), window(window_)
{
    // Given as parent, the view deletes the controller with itself; a null view leaves it without
    // a parent.
    setParent(view);
    // One type under two names: string-based connections and queued calls look a type up by the
    // exact text in the signature, so each spelling in use needs its own entry.
    qRegisterMetaType<AnnotationPtr>("AnnotationSharedPtr");
    qRegisterMetaType<AnnotationPtr>("AnnotationPtr");
    qRegisterMetaType<AnnotationToolTipData>("Corvane::Qira::AnnotationToolTipData");
    qRegisterMetaType<OffsetXUS>("Corvane::Qira::OffsetXUS");
    qRegisterMetaType<RectXUS>("Corvane::Qira::RectXUS");
    if (view != nullptr) {
        // The scene owns both layers once they are added. They start hidden, cover the whole scene
        // and follow its rectangle, so that after pages change size they still lie over everything
        // when shown.
        removingLayer = new RemovingAnnotationLayer();
        QGraphicsScene* scene = view->GetGraphicsView()->scene();
        scene->addItem(removingLayer);
        removingLayer->hide();
        removingLayer->SetBoundingRect(scene->sceneRect());
        connect(scene, &QGraphicsScene::sceneRectChanged, removingLayer, &RemovingAnnotationLayer::SetBoundingRect);
        addingLayer = new AddingAnnotationsLayer();
        scene->addItem(addingLayer);
        addingLayer->hide();
        addingLayer->SetBoundingRect(scene->sceneRect());
        connect(scene, &QGraphicsScene::sceneRectChanged, addingLayer, &AddingAnnotationsLayer::SetBoundingRect);
        connect(view, &BasicDocView::ZoomChanged, this, &AnnotationController::OnZoomChanged);
    }
}

AnnotationController::~AnnotationController() = default;

// ---------------------------------------------------------------- registry

struct AnnotationController::MadeItems {
    // The annotations that already have an item during one page load. A group member can be
    // reached both from the page's list and through the annotation it belongs to; the set keeps it
    // from getting two items.
    std::unordered_set<Varn::DAL::AnnotChildIndex::Key, Varn::DAL::AnnotChildIndex::KeyHash> keys;
};

// Makes the item for one annotation, then by recursion those of its group members, and returns
// only the first. It does not look for an existing item: callers without a made set have to ask
// FindViewItem first. Null comes back for a missing page or annotation, for a type without an item
// class and for an annotation already in made. Most of the wiring is left to the caller through
// ConnectViewItem.
AnnotationViewItem* AnnotationController::CreateViewItem(const AnnotationPtr& annotation, MainDocViewPageItem* pageItem,
                                                         int index, int depth,
                                                         const Varn::DAL::AnnotChildIndex* groups,
                                                         MadeItems* made)
{
    if (pageItem == nullptr || !annotation) return nullptr;
    if (made != nullptr) {
        Varn::DAL::AnnotChildIndex::Key key;
        // The native handle is read under the document's lock. If that fails, the error is logged,
        // the key stays empty and the item is made without the check for duplicates.
        try {
            auto lock = annotation->GetDocument()->Lock();
            key = Varn::DAL::AnnotChildIndex::KeyOf(annotation->GetNative()->GetHandle());
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::CreateViewItem")
        if (key && !made->keys.insert(key).second) return nullptr;
    }
    QGraphicsItem* parent = pageItem->GetLayer(MainDocViewPageItem::AnnotationLayer);
    AnnotationViewItem* item = nullptr;
    const int type = annotation->GetType();
    switch (type) {
    case AnnotationType::StickyNote: item = new StickyNoteAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Highlight: item = new HighlightAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Underline: item = new UnderlineAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Squiggly: item = new SquigglyAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::StrikeOut: item = new StrikeOutAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Square: item = new SquareAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Circle: item = new CircleAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Line: item = new LineAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Polygon: item = new PolygonAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::PolyLine: item = new PolyLineAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Ink: item = new InkAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Stamp: item = new StampAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Watermark: item = new WatermarkAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::FreeText: item = new FreeTextAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Caret: item = new CaretAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::FileAttachment:
        item = new FileAttachmentAnnotationViewItem(annotation, pageItem, parent);
        break;
    case AnnotationType::Link: item = new LinkAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Sound: item = new SoundAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Movie: item = new MovieAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::Screen: item = new ScreenAnnotationViewItem(annotation, pageItem, parent); break;
    case AnnotationType::PopUp:
        item = new PlainAnnotationViewItem(annotation, pageItem, parent);
        break;
    default: break;
    }
    if (item != nullptr) {
        // An index from 0 to the current size inserts there, anything else appends. With five
        // items, 5 still inserts at the end, while -1 and 6 go to append.
        if (index < 0 || index > viewItems.size())
            viewItems.append(item);
        else
            viewItems.insert(index, item);
        // The depth limit ends the recursion when group members refer to each other in a circle:
        // items are made down to depth 32, and that level no longer asks for members.
        if (depth < AnnotationControllerDetail::kMaxNesting) {
            try {
                // A search of the page's Annots for each item would make a
                // page's load quadratic in its annotations.
                bool members = true;
                // With an index at hand, only annotations that have members in it pay for
                // GetGroupSubordinates. Without one, as when a single item is added, that call is
                // always made.
                if (groups != nullptr) {
                    auto lock = annotation->GetDocument()->Lock();
                    members = !groups->Get(annotation->GetNative()->GetHandle(),
                                           Varn::DAL::AnnotChildIndex::GroupSubordinate)
                                   .empty();
                }
                if (members) {
                    const auto found = annotation->GetGroupSubordinates();
                    // Members are appended with index -1, so a position asked for by the caller
                    // applies to the first item only.
                    for (const AnnotationPtr& member : *found) CreateViewItem(member, pageItem, -1, depth + 1, groups, made);
                }
            }
            QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::CreateViewItem")
        }
        // Link items are left out, so they do not change annotationActive through this signal.
        if (type != AnnotationType::Link)
            connect(item, &AnnotationViewItem::AnnotationActivated, this, &AnnotationController::ActivateAnnotation);
        if (auto* stamp = qobject_cast<StampAnnotationViewItem*>(item))
            connect(stamp, &StampAnnotationViewItem::ChangeRotationRequestEmit, this,
                    &AnnotationController::ProcessRotationRequest);
        else if (auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(item))
            connect(watermark, &WatermarkAnnotationViewItem::ChangeRotationRequestEmit, this,
                    &AnnotationController::ProcessRotationRequest);
    }
    pageItem->update();
    return item;
}

// Does nothing for a page that is not loaded: LoadPageAnnotations will make the item together with
// the others when the page's turn comes. Calling it again for the same annotation returns the item
// already there, and index is then ignored.
AnnotationViewItem* AnnotationController::AddViewItem(AnnotationPtr annotation, int index)
{
    if (!annotation || view == nullptr) return nullptr;
    const quint32 pageNo = quint32(annotation->GetPageNo());
    if (!IsPageLoaded(pageNo)) return nullptr;
    if (AnnotationViewItem* existing = FindViewItem(annotation)) return existing;
    AnnotationViewItem* item = CreateViewItem(annotation, view->GetMainDocViewPageItem(pageNo), index);
    if (item == nullptr) return nullptr;
    item->UpdateBackgroundImages();
    ConnectViewItem(item);
    return item;
}

// Finds the annotation by its place in the page instead of by pointer. The type in info is not
// compared, so the index has to be right for the page as it is now.
AnnotationViewItem* AnnotationController::AddViewItemAt(AnnotationInfo info)
{
    if (view == nullptr || !IsPageLoaded(info.pageNo) || info.index < 0) return nullptr;
    MainDocViewPageItem* pageItem = view->GetMainDocViewPageItem(info.pageNo);
    if (pageItem == nullptr) return nullptr;
    auto* page = dynamic_cast<PdfPage*>(pageItem->GetPage().get());
    if (page == nullptr) return nullptr;
    const AnnotationPtr annotation = page->GetAnnotation(quint32(info.index));
    if (!annotation) return nullptr;
    if (AnnotationViewItem* existing = FindViewItem(annotation)) return existing;
    AnnotationViewItem* item = CreateViewItem(annotation, pageItem, -1);
    if (item == nullptr) return nullptr;
    item->SetVisible(true);
    item->UpdateBackgroundImages();
    ConnectViewItem(item);
    return item;
}

// Runs once per page: later calls return at the first test. Page numbers start at 1, so 0 is
// refused.
void AnnotationController::LoadPageAnnotations(quint32 pageNo)
{
    if (view == nullptr || pageNo == 0 || IsPageLoaded(pageNo)) return;
    MainDocViewPageItem* pageItem = view->GetMainDocViewPageItem(pageNo);
    if (pageItem == nullptr) return;
    auto* page = dynamic_cast<PdfPage*>(pageItem->GetPage().get());
    if (page == nullptr) return;
    // Set before any item is made, so a call for the same page that comes in meanwhile returns at
    // once instead of making a second set of items.
    loadedPages[pageNo] = true;
    const auto annotations = page->GetAnnotations();
    // Who has group members, read once for the page.
    std::unique_ptr<Varn::DAL::AnnotChildIndex> groups;
    if (!annotations->isEmpty()) {
        // If the index cannot be built, groups stays null and CreateViewItem asks each annotation
        // for its members: slower, with the same items.
        try {
            auto lock = annotations->first()->GetDocument()->Lock();
            groups = std::make_unique<Varn::DAL::AnnotChildIndex>(page->GetNativePage()->GetHandle());
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::LoadPageAnnotations")
    }
    MadeItems made;
    for (const AnnotationPtr& annotation : *annotations) {
        // An unusable rectangle is told once, as its page loads; the item
        // then stands at what the library makes of it.
        if (const QString fault = annotation->GetRectFault(); !fault.isEmpty())
            LogMessage(LOG_AT("Corvane::Qira::AnnotationController::LoadPageAnnotations"),
                       QStringLiteral("page %1: %2").arg(pageNo).arg(fault));
        // Null is normal here, for a type without an item class or an annotation already made as a
        // group member.
        if (AnnotationViewItem* item = CreateViewItem(annotation, pageItem, -1, 0, groups.get(), &made))
            ConnectViewItem(item);
    }
}

// The items of one page in the order of its Annots, which StepSelection follows. viewItems cannot
// serve for this, as it also reflects the time at which items were made.
QVector<AnnotationViewItem*> AnnotationController::GetPageItems(quint32 pageNo) const
{
    QVector<AnnotationViewItem*> items;
    for (AnnotationViewItem* item : viewItems)
        if (item->GetPageItem() != nullptr && item->GetPageItem()->GetPageNo() == pageNo) items.append(item);
    if (items.isEmpty()) return items;
    // Annots order (items made later for earlier entries, on undo, go back
    // to their place), read once for the whole page.
    QHash<const void*, int> order;
    // If the page cannot be read, order stays empty or partly filled. Items without a place all
    // get the largest int as key.
    try {
        const AnnotationPtr first = items.first()->GetAnnotation();
        auto lock = first->GetDocument()->Lock();
        const auto roots = first->GetNative()->GetPage()->GetRootAnnotations();
        for (std::size_t i = 0; i < roots.size(); ++i)
            if (roots[i]) order.insert(roots[i]->GetHandle().GetRep(), int(i));
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::GetPageItems")
    QVector<QPair<int, AnnotationViewItem*>> keyed;
    keyed.reserve(items.size());
    for (AnnotationViewItem* item : items) {
        const void* rep = item->GetAnnotation()->GetNative()->GetHandle().GetRep();
        keyed.append({order.value(rep, std::numeric_limits<int>::max()), item});
    }
    // The sort has to be stable, so that items with equal keys keep their order from viewItems.
    // With places 2, none, 0 for items A, B, C the result is C, A, B.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < keyed.size(); ++i) items[i] = keyed[i].second;
    return items;
}

// The one way out for an item. Every list that holds the bare pointer has to drop it before the
// deletion, or a later loop would reach a dead object.
void AnnotationController::DisposeItem(AnnotationViewItem* item)
{
    // An annotation's note window goes with its item.
    if (AnnotationViewItem* window = popUpItems.value(item, nullptr)) {
        // The entry goes before the window is disposed of, since that runs this same method and
        // walks popUpItems too.
        popUpItems.remove(item);
        DestroyPopUpItem(window);
    }
    if (groupItem != nullptr) groupItem->RemoveItem(item);
    viewItems.removeAll(item);
    selectedItems.removeAll(item);
    // Comes after the item has left selectedItems, because SyncGroup builds the group from that
    // list. If fewer than two movable items remain, the group is dissolved here.
    SyncGroup();
    // The first step removed the item as a key; this loop also finds it as a value, which is the
    // case when the item is itself a note window.
    for (auto it = popUpItems.begin(); it != popUpItems.end();) {
        if (it.key() == item || it.value() == item)
            it = popUpItems.erase(it);
        else
            ++it;
    }
    // After this the item's own tooltip signal no longer passes through the controller, so the
    // controller emits its own next to it. Listeners tied straight to the item still hear the
    // first.
    DisconnectViewItem(item);
    emit item->HideAnnotationToolTip();
    emit HideAnnotationToolTip();
    item->SetSelected(false);
    // A shape's outline is its sibling in the page: it goes first.
    if (auto* shape = qobject_cast<GeometricalShapeAnnotationViewItem*>(item)) shape->DeletePrediction();
    item->hide();
    // Deletion waits for the event loop, because the call may come from a signal the item is still
    // emitting, such as DeleteRequested. Hiding it takes it off the page at once.
    item->deleteLater();
}

void AnnotationController::DestroyPopUpItem(AnnotationViewItem* item)
{
    // Only the address is compared, so a pointer that has already left the registry is turned away
    // without being read.
    if (item != nullptr && viewItems.contains(item)) DisposeItem(item);
}

void AnnotationController::DeleteViewItem(AnnotationPtr annotation)
{
    AnnotationViewItem* item = FindViewItem(annotation);
    if (item == nullptr) return;
    // The items of its group members go with it.
    QVector<AnnotationPtr> members;
    // Read before the item goes. If it fails, the error is logged and the annotation's own item is
    // still removed.
    try {
        members = *annotation->GetGroupSubordinates();
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::DeleteViewItem")
    DisposeItem(item);
    for (const AnnotationPtr& member : members)
        if (AnnotationViewItem* memberItem = FindViewItem(member)) DisposeItem(memberItem);
}

void AnnotationController::DeleteViewItems(QList<AnnotationViewItem*> items, bool)
{
    // The test is repeated for each entry, because deleting one annotation also removes its group
    // members, which may stand later in the same list.
    for (AnnotationViewItem* item : items)
        if (viewItems.contains(item)) DeleteViewItem(item->GetAnnotation());
}

// A linear search over the items of all loaded pages. An annotation on a page not yet loaded is
// not found, even though it exists in the document.
AnnotationViewItem* AnnotationController::FindViewItem(AnnotationPtr annotation) const
{
    if (!annotation) return nullptr;
    for (AnnotationViewItem* item : viewItems)
        if (SameAnnotation(item->GetAnnotation(), annotation)) return item;
    return nullptr;
}

// Turns a stored description back into an annotation, in two stages. The first takes the handle at
// the given place in the page and looks for the item with that handle and type. If that gives
// nothing, the second compares the full info of each item and then searches its replies, which
// have no place among the page's roots. Only annotations reachable from existing items are found.
AnnotationPtr AnnotationController::FindAnnotation(AnnotationInfo info) const
{
    const QVector<AnnotationViewItem*> items = viewItems;
    // A root at its place in its page's Annots: one look at the page instead
    // of every item's place (a move of many annotations of a full page).
    if (info.index >= 0) {
        try {
            const void* rep = nullptr;
            // Any item of the page will do as a way to its native page, so the loop stops after
            // the first. An index past the end leaves rep null, and the search goes on below.
            for (AnnotationViewItem* item : items) {
                const AnnotationPtr a = item->GetAnnotation();
                if (!a || a->GetPageNo() != int(info.pageNo)) continue;
                auto lock = a->GetDocument()->Lock();
                const auto roots = a->GetNative()->GetPage()->GetRootAnnotations();
                if (std::size_t(info.index) < roots.size() && roots[std::size_t(info.index)])
                    rep = roots[std::size_t(info.index)]->GetHandle().GetRep();
                break;
            }
            for (AnnotationViewItem* item : items) {
                const AnnotationPtr a = item->GetAnnotation();
                if (rep != nullptr && a && a->GetType() == info.type && a->GetNative()->GetHandle().GetRep() == rep)
                    return a;
            }
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::FindAnnotation")
    }
    for (AnnotationViewItem* item : items) {
        const AnnotationPtr annotation = item->GetAnnotation();
        if (!annotation) continue;
        if (annotation->GetAnnotationInfo() == info) return annotation;
        // The guard stands inside the loop, so replies that cannot be read cost only their own
        // item and the search continues with the next.
        try {
            if (AnnotationPtr found = AnnotationControllerDetail::FindInReplies(annotation, info, 0)) return found;
        }
        QIRA_ANNOT_CATCH_LOG("Corvane::Qira::AnnotationController::FindAnnotation")
    }
    return nullptr;
}

// Wires an item to the controller. Call it once per item: apart from the outline's, these
// connections are not unique, and a second call would make each click or move arrive twice.
void AnnotationController::ConnectViewItem(AnnotationViewItem* item)
{
    connect(item, &AnnotationViewItem::ShowAnnotationToolTip, this, &AnnotationController::ShowAnnotationToolTip);
    connect(item, &AnnotationViewItem::HideAnnotationToolTip, this, &AnnotationController::HideAnnotationToolTip);
    connect(item, &AnnotationViewItem::Clicked, this, &AnnotationController::ProcessItemClickEvent);
    connect(item, &AnnotationViewItem::KeyPresssed, this, &AnnotationController::ProcessItemKeyEvent);
    connect(item, &AnnotationViewItem::DeleteRequested, this, &AnnotationController::ProcessItemDeleteRequest);
    connect(item, &AnnotationViewItem::ItemMoved, this, &AnnotationController::ProcessItemMoveRequest);
    connect(item, &AnnotationViewItem::BoundingRectChanged, this,
            &AnnotationController::ProcessBoundingRectSizeChangeRequest);
    if (auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(item)) {
        connect(watermark, &WatermarkAnnotationViewItem::WatermarkItemMoved, this,
                &AnnotationController::ProccesGroupWatermarkMoveRequest);
        connect(watermark, &WatermarkAnnotationViewItem::WatermarkBoundingRectChanged, this,
                &AnnotationController::ProcessGroupWatermarkBoundingRectSizeChangeRequest);
    }
    connect(item, &AnnotationViewItem::ShowPopUp, this, &AnnotationController::ShowPopUp);
    // A double click on a selected item meets its outline first.
    if (AnnotationViewPrediciton* outline = item->GetPrediction())
        connect(outline, &AnnotationViewPrediciton::DoubleClicked, item,
                &AnnotationViewItem::OpenPopNoteOnDoubleClick, Qt::UniqueConnection);
    connect(item, &AnnotationViewItem::SaveContent, this, &AnnotationController::ProcessContentChangeRequest);
    connect(item, &AnnotationViewItem::OpenAllPopup, this, &AnnotationController::ProcessOpenAllPopup);
    connect(item, &AnnotationViewItem::MinimizeAllPopup, this, &AnnotationController::ProcessMinimizeAllPopup);
    if (auto* polygon = dynamic_cast<PolygonAnnotationViewItem*>(item))
        connect(polygon, &PolygonAnnotationViewItem::PolygonPointsCoordindateChanged, this,
                &AnnotationController::ProcessPolygonPointsChangeRequest);
    if (auto* shape = dynamic_cast<GeometricalShapeAnnotationViewItem*>(item))
        connect(shape, &GeometricalShapeAnnotationViewItem::ShapesCoordinatesChangeRequest, this,
                [this](int pageNo, QVector<PointXUS> points, AnnotationPtr annotation) {
                    ProcessShapesCoordinatesChangeRequest(uint(pageNo), std::move(points), std::move(annotation));
                });
    connect(item, &AnnotationViewItem::ReviewStateChanged, this, &AnnotationController::ProcessSetReviewStateRequest);
    connect(item, &AnnotationViewItem::MarkedStateChanged, this, &AnnotationController::ProcessSetMarkedStateRequest);
}

void AnnotationController::DisconnectViewItem(AnnotationViewItem* item)
{
    // Removes everything that runs from the item to the controller, including the connections made
    // in CreateViewItem.
    disconnect(item, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- selection

AnnotationPtr AnnotationController::GetCurrentAnnotation() const
{
    // The item selected last counts as the current one.
    return selectedItems.isEmpty() ? nullptr : selectedItems.last()->GetAnnotation();
}

// Appends without looking for the item first, so the caller has to clear the selection or check
// that the item is not in it. It emits nothing: callers announce the current annotation
// themselves, in some cases another one than the item's.
void AnnotationController::AddItemToSelection(AnnotationViewItem* item)
{
    if (item == nullptr) return;
    selectedItems.append(item);
    item->SetSelected(true);
    annotationActive = true;
    SyncGroup();
}

void AnnotationController::ToggleItemInSelection(AnnotationViewItem* item)
{
    if (item == nullptr || !viewItems.contains(item)) return;
    if (selectedItems.contains(item)) {
        // With two items selected, this leaves the other as the sole selection and announces it.
        // Only when none is left does ClearSelection announce that there is no current annotation.
        RemoveItemFromSelection(item);
        if (selectedItems.isEmpty()) ClearSelection(true);
        return;
    }
    AddItemToSelection(item);
    emit CurrentAnnotationChanged(item->GetAnnotation());
}

namespace AnnotationControllerDetail {

// Tells whether an item may be moved as part of a group. Text markup and carets stay selectable
// but are left out; types not named here join.
bool JoinsGroup(const AnnotationViewItem* item)
{
    if (item == nullptr || !item->GetAnnotation()) return false;
    switch (item->GetAnnotation()->GetType()) {
    case AnnotationType::Highlight:
    case AnnotationType::Underline:
    case AnnotationType::Squiggly:
    case AnnotationType::StrikeOut:
    case AnnotationType::Caret:
    // A note window moves with its own frame.
    case AnnotationType::PopUp: return false;
    default: return true;
    }
}

}  // namespace AnnotationControllerDetail

// Rebuilds the group from selectedItems and can be called at any time. A group exists only for two
// or more movable items on one page; other selected items stay selected outside it.
void AnnotationController::SyncGroup()
{
    // The movable items of the page of the last selected one.
    QVector<AnnotationViewItem*> members;
    BasicPageItem* page = nullptr;
    // Runs from the newest selection backwards, so the last movable item decides the page, and
    // prepend restores the order of selection. With A on page 1 and then B and C on page 2, the
    // group is B, C.
    for (auto it = selectedItems.crbegin(); it != selectedItems.crend(); ++it) {
        if (!AnnotationControllerDetail::JoinsGroup(*it)) continue;
        if (page == nullptr) page = (*it)->GetPageItem();
        if ((*it)->GetPageItem() == page) members.prepend(*it);
    }
    // A group belongs to one page item, so a change of page ends it and a new one is made below.
    if (members.size() < 2 || (groupItem != nullptr && groupItem->GetPageItem() != page)) DissolveGroup();
    if (members.size() < 2) return;
    if (groupItem == nullptr) {
        auto* pageItem = dynamic_cast<MainDocViewPageItem*>(page);
        QGraphicsItem* layer = pageItem != nullptr ? pageItem->GetLayer(MainDocViewPageItem::AnnotationLayer)
                                                   : members.first()->parentItem();
        groupItem = new AnnotationGroupItem(page, layer);
        connect(groupItem, &AnnotationGroupItem::GroupMoved, this, &AnnotationController::ProcessGroupMoveRequest);
        connect(groupItem, &AnnotationGroupItem::ItemClickedWithCtrlOn, this,
                &AnnotationController::RemoveItemFromSelection);
        connect(groupItem, &AnnotationGroupItem::KeyPressed, this, &AnnotationController::ProcessGroupKeyEvents);
    }
    for (AnnotationViewItem* item : groupItem->GetItems())
        if (!members.contains(item)) groupItem->RemoveItem(item);
    for (AnnotationViewItem* item : members) groupItem->AddItem(item);
    // With the focus on the group item, keys arrive through ProcessGroupKeyEvents instead of
    // through a single item.
    groupItem->setFocus(Qt::OtherFocusReason);
}

void AnnotationController::DissolveGroup()
{
    if (groupItem == nullptr) return;
    AnnotationGroupItem* group = groupItem;
    // Cleared and disconnected first, so that whatever releasing the items sets off finds no group
    // and sends nothing to the controller.
    groupItem = nullptr;
    disconnect(group, nullptr, this, nullptr);
    group->ReleaseItems();
    delete group;
}

// Emits a null current annotation even if nothing was selected. A caller that selects something
// next has to emit again afterwards. With false the active tool is kept, as StepSelection needs
// while it walks through the items.
void AnnotationController::ClearSelection(bool restoreInteractinMode)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::ClearSelection", [&] {
        // Back to the base tool, unless a long operation holds the view: its
        // end gives the mode back, and a click meanwhile must not unlock it.
        if (restoreInteractinMode && view != nullptr && !view->GetInteractionMode().busy)
            view->RestoreDefaultInteractionMode();
        DissolveGroup();
        for (AnnotationViewItem* item : selectedItems) item->SetSelected(false);
        selectedItems.clear();
        annotationActive = false;
        emit CurrentAnnotationChanged(nullptr);
    });
}

void AnnotationController::RemoveItemFromSelection(AnnotationViewItem* item)
{
    if (item == nullptr) return;
    if (groupItem != nullptr) groupItem->RemoveItem(item);
    item->SetSelected(false);
    // An item that was not selected ends here without any signal.
    if (!selectedItems.removeOne(item)) return;
    // One item needs no group. The pointer is taken before ClearSelection empties the list; the
    // item is then selected again alone, with the focus, so that keys still reach it.
    if (selectedItems.size() == 1) {
        AnnotationViewItem* last = selectedItems.first();
        ClearSelection(true);
        AddItemToSelection(last);
        last->setFocus(Qt::OtherFocusReason);
        emit CurrentAnnotationChanged(last->GetAnnotation());
        return;
    }
    SyncGroup();
    if (!selectedItems.isEmpty()) emit CurrentAnnotationChanged(selectedItems.last()->GetAnnotation());
}

// Aims at the middle of the annotation: a rectangle from x 100 to 300 gives 200, which is then
// converted from points to pixels.
void AnnotationController::ScrollTo(const AnnotationPtr& annotation)
{
    if (view == nullptr || !annotation) return;
    // The view takes the point in its page item's pixels.
    const RectXUS r = annotation->GetBoundingRect();
    view->GoToPagePosition(quint32(annotation->GetPageNo()),
                           BasicPageItem::PointsToPixels(QPointF(r.x0 + r.Width() * 0.5, r.y0 + r.Height() * 0.5)),
                           -1, -1);
}

// If no item matches, the current selection stays as it was, because it is cleared only after a
// match. The scroll happens before that and only when asked for.
void AnnotationController::SelectParticularAnnotation(AnnotationPtr annotation, bool scrollPage)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::SelectParticularAnnotation", [&] {
        if (!annotation) return;
        const quint32 p = quint32(annotation->GetPageNo());
        if (p != 0 && !IsPageLoaded(p))
            for (quint32 q = 1; q <= p; ++q) LoadPageAnnotations(q);
        if (view != nullptr) view->RenderPage(p);
        const QVector<AnnotationViewItem*> items = viewItems;
        for (AnnotationViewItem* item : items) {
            if (!SameAnnotation(item->GetAnnotation(), annotation)) continue;
            if (scrollPage) ScrollTo(annotation);
            ClearSelection(true);
            AddItemToSelection(item);
            emit CurrentAnnotationChanged(annotation);
            return;
        }
    });
}

void AnnotationController::SelectItems(QVector<AnnotationViewItem*> items)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::SelectItems", [&] {
        ClearSelection(true);
        if (items.isEmpty()) {
            emit CurrentAnnotationChanged(nullptr);
            return;
        }
        // Takes the list over as a whole and calls SyncGroup once, so the group is not rebuilt for
        // each item. The last item is scrolled to and becomes the current one.
        selectedItems = items;
        for (AnnotationViewItem* item : selectedItems) item->SetSelected(true);
        SyncGroup();
        ScrollTo(selectedItems.last()->GetAnnotation());
        emit CurrentAnnotationChanged(selectedItems.last()->GetAnnotation());
    });
}


// ---------------------------------------------------------------- events

void AnnotationController::ProcessItemClickEvent(AnnotationViewItem* invoker, QGraphicsSceneMouseEvent* event)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::ProcessItemClickEvent", [&] {
        if (invoker == nullptr) return;
        if (view != nullptr) {
            const InteractionMode mode = view->GetInteractionMode();
            // In this mode a click asks for the deletion of the annotation and leaves the
            // selection alone, so the test has to come before any selecting.
            if (mode.kind == 3 && mode.annotationTool == 11) {
                OnPDFAnnotationDeleteRootRequested(invoker);
                return;
            }
        }
        // Ctrl and click opens a file attachment (as Alt and click does):
        // there it selects the item alone, as any click does.
        const AnnotationPtr clicked = invoker->GetAnnotation();
        const bool opensOnCtrl = clicked && clicked->GetType() == AnnotationType::FileAttachment;
        // The comparison is exact: Ctrl together with Shift counts as a plain click, and so does a
        // missing event.
        if (event != nullptr && event->modifiers() == Qt::ControlModifier && !opensOnCtrl) {
            ToggleItemInSelection(invoker);
            return;
        }
        ClearSelection(true);
        AddItemToSelection(invoker);
        AnnotationPtr current = invoker->GetAnnotation();
        // A watermark stands for its group, which the comments list shows
        // by its first member (the groups of a document opened again are
        // found on its pages first).
        if (current && current->GetType() == AnnotationType::Watermark) {
            const QVector<AnnotationPtr> group = AnnotationGroupOf(current);
            // Only the announced annotation changes. The clicked watermark remains the selected
            // item.
            if (!group.isEmpty() && group.first()) current = group.first();
        }
        emit CurrentAnnotationChanged(current);
    });
}

// Ctrl and Space does from the keyboard what Ctrl and click does with the mouse. The event is
// accepted only if the key was used.
void AnnotationController::ProcessItemKeyEvent(AnnotationViewItem* invoker, QKeyEvent* event)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::ProcessItemKeyEvent", [&] {
        if (event == nullptr) return;
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
            ToggleItemInSelection(invoker);
            event->accept();
            return;
        }
        if (HandleKey(event->key(), event->modifiers())) event->accept();
    });
}

void AnnotationController::ProcessGroupKeyEvents(QKeyEvent* event)
{
    ControllerGuarded("Corvane::Qira::AnnotationController::ProcessGroupKeyEvents", [&] {
        if (event != nullptr && HandleKey(event->key(), event->modifiers())) event->accept();
    });
}

void AnnotationController::ProcessItemDeleteRequest(AnnotationViewItem* invoker)
{
    OnPDFAnnotationDeleteRootRequested(invoker);
}

// Shared by single items and the group, and returns whether the key was used. Delete and Escape
// count as used only with a selection; both Tab keys always do, even if there is nothing to step
// to. If an action throws, the result stays false.
bool AnnotationController::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    bool used = false;
    ControllerGuarded("Corvane::Qira::AnnotationController::HandleKey", [&] {
        switch (key) {
        case Qt::Key_Delete:
            if (HasSelection()) {
                // The whole selection, as one command.
                DeleteSelectedAnnotations();
                used = true;
            }
            break;
        case Qt::Key_Escape:
            if (HasSelection()) {
                ClearSelection(true);
                used = true;
            }
            break;
        case Qt::Key_Tab: StepSelection(!(modifiers & Qt::ShiftModifier)), used = true; break;
        // Qt reports Shift and Tab as Key_Backtab on common platforms, so the backward step is
        // handled under both keys.
        case Qt::Key_Backtab: StepSelection(false), used = true; break;
        default: break;
        }
    });
    return used;
}

// Moves the selection to the next or previous annotation of one page and wraps at the ends; it
// does not go on to another page.
void AnnotationController::StepSelection(bool forward)
{
    if (view == nullptr) return;
    // The page of the current selection, else the view's current page.
    quint32 pageNo = view->GetCurrentPageNo();
    if (HasSelection() && selectedItems.last()->GetPageItem() != nullptr)
        pageNo = selectedItems.last()->GetPageItem()->GetPageNo();
    // The page may not have been loaded yet, and without this GetPageItems would find nothing on
    // it.
    LoadPageAnnotations(pageNo);
    const QVector<AnnotationViewItem*> items = GetPageItems(pageNo);
    if (items.isEmpty()) return;
    // -1 means there is no starting point: forward then begins at the first item, backward at the
    // last.
    int at = HasSelection() ? int(items.indexOf(selectedItems.last())) : -1;
    if (at < 0)
        at = forward ? 0 : int(items.size()) - 1;
    else
        at = (at + (forward ? 1 : int(items.size()) - 1)) % int(items.size());
    AnnotationViewItem* next = items[at];
    ScrollTo(next->GetAnnotation());
    ClearSelection(false);
    AddItemToSelection(next);
    next->setFocus(Qt::TabFocusReason);
    emit CurrentAnnotationChanged(next->GetAnnotation());
}

void AnnotationController::ActivateAnnotation(bool active)
{
    annotationActive = active;
}

// Open note windows show the same text as the panel, so they are refreshed as well.
void AnnotationController::OnPDFAnnotationCommentChanged(AnnotationPtr annotation)
{
    emit PDFAnnotationCommentChanged(annotation);
    for (PopUpAnnotationViewItem* window : GetPopUpWindows()) window->RefreshTexts();
}

void AnnotationController::OnPDFAnnotationReviewStateSet(AnnotationPtr annotation)
{
    emit PDFAnnotationReviewStateSet(annotation);
    // Brings the changed annotation into view and makes it current, also when the change came from
    // somewhere other than a click on it.
    SelectParticularAnnotation(annotation, true);
}

void AnnotationController::OnPDFAnnotationMarkedStateSet(AnnotationPtr annotation)
{
    emit PDFAnnotationMarkedStateSet(annotation);
    SelectParticularAnnotation(annotation, true);
}

void AnnotationController::OnPDFAnnotationReplyAdded(AnnotationPtr parent, AnnotationPtr reply, int index)
{
    emit PDFAnnotationReplyAdded(parent, reply, index);
    // An editor makes its reply widgets only in its constructor, so a new reply would not show up
    // in an open window by itself.
    RefreshPopUpEditors();
}

void AnnotationController::OnPDFAnnotationReplyRemoved(AnnotationPtr annotation)
{
    emit PDFAnnotationReplyRemoved(annotation);
    RefreshPopUpEditors();
}

void AnnotationController::OnPDFRootAnnotationAdded(AnnotationPtr annotation, int index)
{
    emit PDFRootAnnotationAdded(annotation, index);
}

void AnnotationController::OnPDFRootAnnotationRemoved(AnnotationPtr annotation)
{
    emit PDFRootAnnotationRemoved(annotation);
}

void AnnotationController::OnZoomChanged()
{
    // The pictures follow the page's own new picture (RenderAndCacheImages);
    // the stamp cursor keeps the size the stamp will have.
    if (view == nullptr) return;
    const InteractionMode mode = view->GetInteractionMode();
    if (mode.kind != 3 || mode.annotationTool != 4) return;
    try {
        AdjustAddingStampCursor();
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::AnnotationController::OnZoomChanged"),
                   QStringLiteral("Some error is caught"));
        // If the stamp picture cannot be made for the new zoom, the layer falls back to a plain
        // cross, so the tool still has a visible cursor.
        ShowAddingLayer(Qt::CrossCursor);
    }
}

// ---------------------------------------------------------------- panel

namespace AnnotationControllerDetail {

// One connection by name. fromPanel gives the direction: true runs from the panel to the
// controller, false from the controller to the panel.
struct PanelLink {
    bool fromPanel;
    const char* signal;
    const char* slot;
};

// Connected without a check, so the panel has to offer all of these. The names are resolved at run
// time: a misspelled signature still compiles and shows up only as a failed connect. Argument
// types are matched as text, which is why they are spelled alike on both sides.
const PanelLink kPanelLinks[] = {
    {false, SIGNAL(CurrentAnnotationChanged(AnnotationPtr)), SLOT(OnCurrentAnnotationChanged(AnnotationPtr))},
    {false, SIGNAL(PDFAnnotationCommentChanged(AnnotationPtr)), SLOT(OnAnnotationCommentChanged(AnnotationPtr))},
    {false, SIGNAL(PDFAnnotationReplyAdded(AnnotationPtr, AnnotationPtr, int)),
     SLOT(OnAnnotationReplyAdded(AnnotationPtr, AnnotationPtr, int))},
    {false, SIGNAL(PDFAnnotationReplyRemoved(AnnotationPtr)), SLOT(OnAnnotationReplyRemoved(AnnotationPtr))},
    {false, SIGNAL(PDFAnnotationReviewStateSet(AnnotationPtr)), SLOT(OnAnnotationStateSet(AnnotationPtr))},
    {false, SIGNAL(PDFAnnotationMarkedStateSet(AnnotationPtr)), SLOT(OnAnnotationMarkedStateSet(AnnotationPtr))},
    {false, SIGNAL(PDFRootAnnotationAdded(AnnotationPtr, int)), SLOT(OnRootAnnotationAdded(AnnotationPtr, int))},
    {false, SIGNAL(PDFRootAnnotationRemoved(AnnotationPtr)), SLOT(OnRootAnnotationRemoved(AnnotationPtr))},
    {true, SIGNAL(AnnotationSelectionRequest(AnnotationPtr)), SLOT(SelectParticularAnnotation(AnnotationPtr))},
    {true, SIGNAL(StickyNoteIconNameChanged(QString)), SLOT(OnStickyNoteIconNameChangedInView(QString))},
    {true, SIGNAL(FileAttachmentIconNameChanged(QString)), SLOT(OnFileAttachmentIconNameChangedInView(QString))},
    {true, SIGNAL(ColorChanged(bool, QColor)), SLOT(OnColorChangedInView(bool, QColor))},
    {true, SIGNAL(OpacityChanged(double)), SLOT(OnOpacityChangedInView(double))},
};

// What only the panel itself sends (a stand-in need not have them).
const PanelLink kPanelRequestLinks[] = {
    {true, SIGNAL(AddReplyRequested(AnnotationPtr)), SLOT(OnPDFAnnotationAddReplyRequested(AnnotationPtr))},
    {true, SIGNAL(AnnotationCommentChangeRequested(AnnotationPtr, QString)),
     SLOT(OnPDFAnnotationCommentChangeRequested(AnnotationPtr, QString))},
    {true, SIGNAL(DeleteReplyRequested(AnnotationPtr, AnnotationPtr, int)),
     SLOT(OnPDFAnnotationDeleteReplyRequested(AnnotationPtr, AnnotationPtr, int))},
    {true, SIGNAL(DeleteRootAnnotationRequest(AnnotationPtr, int)),
     SLOT(OnPDFAnnotationDeleteRootRequested(AnnotationPtr, int))},
    {true, SIGNAL(MarkStateSetRequest(AnnotationPtr, Corvane::Qira::AnnotationMarkedState)),
     SLOT(OnPDFAnnotationMarkSetStateRequested(AnnotationPtr, Corvane::Qira::AnnotationMarkedState))},
    {true, SIGNAL(ReviewStateSetRequest(AnnotationPtr, Corvane::Qira::AnnotationReviewState)),
     SLOT(OnPDFAnnotationReviewSetStateRequested(AnnotationPtr, Corvane::Qira::AnnotationReviewState))},
    {true, SIGNAL(StickyNoteToolActivated()), SLOT(OnStickyNoteToolActivated())},
    {true, SIGNAL(LinkToolSelected()), SLOT(OnLinkToolSelected())},
    {true, SIGNAL(StampToolSelected()), SLOT(OnStampToolSelected())},
    {true, SIGNAL(HighlightToolActivated()), SLOT(OnHighlightToolActivated())},
    {true, SIGNAL(UnderlineToolActivated()), SLOT(OnUnderlineToolActivated())},
    {true, SIGNAL(SquigglyToolActivated()), SLOT(OnSquigglyToolActivated())},
    {true, SIGNAL(StrikeOutToolActivated()), SLOT(OnStrikeOutToolActivated())},
    {true, SIGNAL(CaretToolActivated()), SLOT(OnCaretToolActivated())},
    {true, SIGNAL(FileAttachmentToolSelected()), SLOT(OnFileAttachmentToolSelected())},
    {true, SIGNAL(WatermarkToolSelected()), SLOT(OnWatermarkToolSelected())},
    {true, SIGNAL(DeleteToolActivated()), SLOT(OnDeleteToolActivated())},
    {true, SIGNAL(ToolDeactivated()), SLOT(OnToolDeactivated())},
};

}  // namespace AnnotationControllerDetail

// Can be called again for the same panel: Qt::UniqueConnection refuses a second copy of a link, so
// no request arrives twice.
void AnnotationController::ConnectAnnotationsPanel()
{
    if (!annotationsPanel) return;
    for (const auto& link : AnnotationControllerDetail::kPanelLinks) {
        if (link.fromPanel)
            QObject::connect(annotationsPanel, link.signal, this, link.slot, Qt::UniqueConnection);
        else
            QObject::connect(this, link.signal, annotationsPanel, link.slot, Qt::UniqueConnection);
    }
    const QMetaObject* panelMeta = annotationsPanel->metaObject();
    for (const auto& link : AnnotationControllerDetail::kPanelRequestLinks)
        if (panelMeta->indexOfSignal(QMetaObject::normalizedSignature(link.signal + 1).constData()) >= 0)
            QObject::connect(annotationsPanel, link.signal, this, link.slot, Qt::UniqueConnection);
}

void AnnotationController::DisconnectAnnotationsPanel()
{
    if (!annotationsPanel) return;
    // Both directions have to be cut, as the links run from the panel to the controller and the
    // other way round.
    disconnect(annotationsPanel, nullptr, this, nullptr);
    disconnect(this, nullptr, annotationsPanel, nullptr);
}

// ---------------------------------------------------------------- commands

AnnotationUndoCommand::AnnotationUndoCommand(MainDocView* view_) : SignedDocChangeStateUndoCommand(view_, nullptr) {}

// Null when the command has no view, so callers have to test the result.
AnnotationController* AnnotationUndoCommand::Controller() const
{
    return GetView() != nullptr ? GetView()->GetAnnotationController() : nullptr;
}

// Shows where an undone or redone change took place. The page is rendered first, then the view
// goes to the middle of rect, which is given in page points: y from 700 to 740 gives 720 before
// the conversion to pixels.
void AnnotationUndoCommand::NavigateTo(quint32 pageNo, const RectXUS& rect) const
{
    if (GetView() == nullptr) return;
    GetView()->RenderPage(pageNo);
    GetView()->GoToPagePosition(
        pageNo, BasicPageItem::PointsToPixels(QPointF(rect.x0 + rect.Width() / 2, rect.y0 + rect.Height() / 2)), -1, -1);
}

}  // namespace Corvane::Qira
