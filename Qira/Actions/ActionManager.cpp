/*
 * Creates the application's actions, looks them up by id and ties them to one document view at a
 * time. SetView drops the connections to the former view, connects the commands to the new view,
 * its controllers and its undo stack, and then hands the view to the actions. It doesn't recompute
 * enabled states, so SetInteractionMode should follow it. Between such calls, change signals from
 * the view, its document and its undo stack reach small slots that update just the actions
 * concerned.
 */
#include "Qira/Actions/ActionManager.h"

#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

namespace {
// Null until the first GetInstance and again after DestroyInstance, so a later GetInstance builds
// a new manager with new actions.
ActionManager* instance = nullptr;
}

ActionManager* ActionManager::GetInstance()
{
    if (instance == nullptr) instance = new ActionManager();
    return instance;
}

// The actions are children of the manager, so Qt deletes them along with it. Calling this with no
// manager does nothing.
void ActionManager::DestroyInstance()
{
    delete instance;
    instance = nullptr;
}

// Creates each id exactly once: 20 listed, 20 from First Page to About, and the two search
// actions. An id added after kActionAbout is not covered by the loop and needs its own entry.
ActionManager::ActionManager()
{
    // The order in which menus and the owners meet the actions.
    QVector<int> order{kActionOpen,      kActionSave,        kActionSaveAs,         kActionClose,
                       kActionDocumentInformation, kActionPrint, kActionPageSetup, kActionClearRecentFiles,
                       kActionExit,      kActionUndo,        kActionRedo,           kActionCopy,
                       kActionTakeSnapshot, kActionSelectPageRange, kActionSelectAllPages, kActionSelectAllOnPage,
                       kActionDeselectAll, kActionDeselectLast, kActionHandTool,   kActionSelectionTool};
    for (int id = kActionFirstPage; id <= kActionAbout; ++id) order.append(id);
    order.append(kActionSearchText);
    order.append(kActionSearchNext);
    for (int id : order) actions.append(Action::Create(id, this));
}

ActionManager::~ActionManager() = default;

MainDocView* ActionManager::GetView() const { return view; }

// Searches by id because list positions differ from ids: Undo has id 20 but stands at position 9.
Action* ActionManager::GetAction(int id) const
{
    for (Action* action : actions)
        if (action->GetId() == id) return action;
    return nullptr;
}

// The view is unbound first, while the actions still exist. The list is emptied before the
// deletion, so GetAction returns null from then on and a late update or binding simply skips the
// actions.
void ActionManager::DeleteActions()
{
    SetView(nullptr);
    const QVector<Action*> old = std::exchange(actions, {});
    qDeleteAll(old);
}

void ActionManager::UpdateActions(std::initializer_list<int> ids)
{
    for (int id : ids)
        if (Action* action = GetAction(id)) action->Update();
}

void ActionManager::UpdateToolChecks(const InteractionMode& mode)
{
    // A bound view's marks show its base tool, also while an annotation
    // tool, the snapshot or a busy run is in force there.
    bool hand = mode == InteractionMode{2, 0, 0, 0}, select = mode == InteractionMode{1, 0, 0, 0};
    // With a view in a kind other than 0, exactly one of the two marks is set.
    if (view != nullptr && mode.kind != 0) hand = view->IsHandToolBase(), select = !hand;
    // setChecked emits toggled but not triggered, so setting a mark here does not call the view's
    // tool slots, which are bound to triggered.
    if (Action* action = GetAction(kActionHandTool)) action->setChecked(hand);
    if (Action* action = GetAction(kActionSelectionTool)) action->setChecked(select);
}

void ActionManager::SetView(MainDocView* value)
{
    // Without this step a command would also act on the former view, and binding the same view
    // twice would run each command twice.
    for (const auto& c : viewConnections) disconnect(c);
    viewConnections.clear();
    view = value;
    if (view != nullptr) {
        UpdateToolChecks(view->GetInteractionMode());
        // Connects one action to a slot and records the connection for the next SetView. A missing
        // action or a null receiver is skipped, so a view without some controller can still be
        // bound.
        auto bind = [&](int id, auto* receiver, auto slot) {
            Action* action = GetAction(id);
            if (action != nullptr && receiver != nullptr)
                viewConnections << connect(action, &QAction::triggered, receiver, slot);
        };
        viewConnections << connect(view, &BasicDocView::CurrentPageNoChanged, this,
                                   &ActionManager::OnMainDocViewCurPageNoChanged);
        // Scrolling within the current page changes what First and Last Page can do.
        viewConnections << connect(view, &BasicDocView::FirstPageMoved, this,
                                   &ActionManager::OnMainDocViewCurPageNoChanged);
        viewConnections << connect(view, &MainDocView::ConversionSelectionChanged, this,
                                   &ActionManager::OnConvDocConversionSelectionChanged);
        // The document and the undo stack are looked up only during this call; if the view gets
        // another one, SetView must run again to follow it.
        if (ConversionDocument* document = view->GetDocument())
            viewConnections << connect(document, &ConversionDocument::CanDeselectLastChanged, this,
                                       &ActionManager::OnConvDocCanDeselectLastChanged);
        bind(kActionCopy, view->GetConversionController(), &ConversionController::ConvertToClipboard);
        ConversionSelectionController* selection = view->GetConversionSelectionController();
        bind(kActionSelectPageRange, selection, &ConversionSelectionController::SelectPageRange);
        bind(kActionSelectAllPages, selection, &ConversionSelectionController::SelectAll);
        bind(kActionSelectAllOnPage, selection, &ConversionSelectionController::SelectCurrentPage);
        bind(kActionDeselectAll, selection, &ConversionSelectionController::DeselectAll);
        bind(kActionDeselectLast, selection, &ConversionSelectionController::DeselectLast);
        // The helper takes a raw pointer, which the compiler can't deduce from the QPointer
        // member.
        MainDocView* v = view;
        bind(kActionHandTool, v, &MainDocView::OnHandToolSelected);
        bind(kActionSelectionTool, v, &MainDocView::OnInteractionToolSelected);
        bind(kActionFirstPage, v, &MainDocView::GoToFirstPage);
        bind(kActionLastPage, v, &MainDocView::GoToLastPage);
        bind(kActionZoomIn, v, &MainDocView::OnRequestZoomIn);
        bind(kActionZoomOut, v, &MainDocView::OnRequestZoomOut);
        bind(kActionActualSize, v, &MainDocView::OnActualSizeActionTriggered);
        bind(kActionFitPage, v, &MainDocView::OnFitPageActionTriggered);
        bind(kActionFitWidth, v, &MainDocView::OnFitPageWidthActionTriggered);
        viewConnections << connect(view, &BasicDocView::ZoomChanged, this, &ActionManager::OnMainDocViewZoomChanged);
        bind(kActionRotateCW, v, &MainDocView::RotateCW);
        bind(kActionRotateCCW, v, &MainDocView::RotateCCW);
        // Without a stack Undo and Redo stay unbound, and Action::Update disables them for the
        // same reason.
        if (UndoStack* stack = view->GetUndoStack()) {
            bind(kActionUndo, stack, &UndoStack::Undo);
            bind(kActionRedo, stack, &UndoStack::Redo);
            viewConnections << connect(stack, &UndoStack::CanUndoChanged, this,
                                       &ActionManager::OnUndoStackCanUndoChanged);
            viewConnections << connect(stack, &UndoStack::CanRedoChanged, this,
                                       &ActionManager::OnUndoStackCanRedoChanged);
            viewConnections << connect(stack, &UndoStack::CleanChanged, this, &ActionManager::OnUndoStackCleanChanged);
        }
    } else {
        // No view is bound, so neither tool is marked.
        UpdateToolChecks(InteractionMode{});
    }
    // Runs for null as well, so that no action keeps pointing to the former view.
    for (Action* action : actions) action->SetView(view);
}

// Call this after SetView: each action's Update asks the view it holds, so the reverse order would
// compute states from the former view.
void ActionManager::SetInteractionMode(const InteractionMode& mode)
{
    // The tool actions' check marks follow the view's own switching (and
    // the binding of a view), not every mode reported.
    for (Action* action : actions) action->SetInteractionMode(mode);
}

// The argument isn't needed, as the action asks the view it was given.
void ActionManager::OnConvDocConversionSelectionChanged(MainDocView* const) { UpdateActions({kActionCopy}); }
void ActionManager::OnConvDocCanDeselectLastChanged() { UpdateActions({kActionDeselectLast, kActionDeselectAll}); }
// Also handles FirstPageMoved. Go to Page is left out because it depends on the page count, not
// the current page.
void ActionManager::OnMainDocViewCurPageNoChanged()
{
    UpdateActions({kActionFirstPage, kActionPreviousPage, kActionNextPage, kActionLastPage});
}
// Save and Save As depend on whether the document is modified, so they are tested again when the
// stack's clean state changes.
void ActionManager::OnUndoStackCleanChanged() { UpdateActions({kActionSave, kActionSaveAs}); }
void ActionManager::OnUndoStackCanUndoChanged() { UpdateActions({kActionUndo}); }
void ActionManager::OnUndoStackCanRedoChanged() { UpdateActions({kActionRedo}); }
// A new scale can reach or leave the smallest or largest step, and a new zoom mode moves the mark
// among the other three actions.
void ActionManager::OnMainDocViewZoomChanged()
{
    UpdateActions({kActionZoomIn, kActionZoomOut, kActionActualSize, kActionFitPage, kActionFitWidth});
}

}  // namespace Corvane::Qira
