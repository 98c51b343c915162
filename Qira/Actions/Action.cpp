/*
 * Builds each menu or tool-bar command from a constant table and works out when it is enabled or
 * checked. Create makes the action disabled; it takes on its real state once SetInteractionMode
 * runs. That call first applies rules that depend on the mode passed in, then calls Update, which
 * asks the current view about its document, selection, undo stack, page and zoom. Update can also
 * run alone when one of those changes, and it reads the mode from the view, not the stored copy.
 * The view is held by a QPointer, so a destroyed view reads as null.
 */
#include "Qira/Actions/Action.h"

#include <QKeySequence>

#include <algorithm>
#include <exception>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

namespace {

// One row of the table below, which Create indexes directly with the action id. Row order must
// therefore follow ActionId: kActionCopy is 9, so Copy stands in the tenth row. A swapped pair
// still compiles but exchanges two commands' texts and shortcuts, and a row left out at the end
// becomes a null text with no shortcut.
struct ActionRow {
    const char* text;  // null: no text
    int key;           // 0: no shortcut
    // Set for the two tools, the three zoom modes and the two viewer preference options, whose
    // marks are kept by code here or in ActionManager.
    bool checkable;
};

// The modifiers are cast to int so that combining them with a key code gives a plain int, which
// fits ActionRow::key and stays a compile-time constant.
constexpr int kCtrl = static_cast<int>(Qt::CTRL);
constexpr int kShift = static_cast<int>(Qt::SHIFT);

// The action of each id: its menu text, shortcut and check mark.
constexpr ActionRow kRows[kActionCount] = {
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Open..."), kCtrl | Qt::Key_O, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Save"), kCtrl | Qt::Key_S, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Sa&ve As..."), kCtrl | kShift | Qt::Key_S, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Close"), kCtrl | Qt::Key_W, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Document Information..."), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Print..."), kCtrl | Qt::Key_P, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Pa&ge Setup..."), kCtrl | kShift | Qt::Key_P, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Clear recent files"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "E&xit"), kCtrl | Qt::Key_Q, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Copy"), kCtrl | Qt::Key_C, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Take Snaps&hot"), kCtrl | kShift | Qt::Key_C, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Select Page Ran&ge..."), kCtrl | Qt::Key_R, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Select All Pages"), kCtrl | Qt::Key_A, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Select &All on Page"), kCtrl | Qt::Key_B, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Deselect All"), kCtrl | kShift | Qt::Key_A, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Deselect &Last"), kCtrl | kShift | Qt::Key_L, false},
    {nullptr, 0, true},
    {nullptr, 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Search &Text..."), kCtrl | Qt::Key_F, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Search &Next"), Qt::Key_F3, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Undo"), kCtrl | Qt::Key_Z, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Redo"), kCtrl | Qt::Key_Y, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&First Page"), kCtrl | kShift | Qt::Key_PageUp, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Previous Page"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Next Page"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Last Page"), kCtrl | kShift | Qt::Key_PageDown, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Go to Page..."), kCtrl | Qt::Key_N, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Zoom &In"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Zoom &Out"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Zoom &To..."), kCtrl | Qt::Key_M, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Actual Size (100%)"), 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Fit &Page"), 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Fit &Width"), 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Clock&wise"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Counterclockwise"), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Advanced &UI Options..."), 0, false},
    {nullptr, 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Read and apply document viewer preferences"), 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "Use same viewer preferences for all documents"), 0, true},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Help Topics..."), Qt::Key_F1, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&Get More..."), 0, false},
    {QT_TRANSLATE_NOOP("Corvane::Qira::Action", "&About Tavro PDF Reader..."), 0, false},
};

}  // namespace

Action::Action(int id_, QObject* parent) : QAction(parent), id(id_) {}

// The new action belongs to the parent through Qt's object tree, so a caller passing a null parent
// must delete it itself.
Action* Action::Create(int id, QObject* parent)
{
    auto* action = new Action(id, parent);
    action->setEnabled(false);
    // The range check must come before the table is indexed. An id of -1 or 42 is kept in the
    // action, but no rule matches it and the action stays disabled.
    if (id < 0 || id >= kActionCount) return action;
    const ActionRow& row = kRows[id];
    // The literals are only marked for translation in the table; the lookup happens here, once,
    // and needs the same context name as the class.
    if (row.text != nullptr) action->setText(tr(row.text));
    if (row.key != 0) action->setShortcut(QKeySequence(row.key));
    action->setCheckable(row.checkable);
    // A QAction ignores setChecked while it is not checkable, so the marks of the two preference
    // actions are set after setCheckable. They are read from the options only here; Update does
    // not refresh them.
    if (id == kActionReadApplyViewerPreferences)
        action->setChecked(MainUIOptions::GetInstance()->GetReadApplyDocViewerPreferences());
    if (id == kActionSameViewerPreferences)
        action->setChecked(MainUIOptions::GetInstance()->GetUseViewerPreferencesForAllDocs());
    return action;
}

MainDocView* Action::GetView() const { return view; }

// Only stores the pointer. Enabled and checked states still describe the former view until
// SetInteractionMode or Update runs.
void Action::SetView(MainDocView* value) { view = value; }

void Action::SetInteractionMode(const InteractionMode& m)
{
    // The mode rules must run before Update: they disable each id they don't handle, such as Save
    // or Undo, and Update then enables it again if the view allows. In the reverse order those
    // actions would end up disabled.
    ApplyModeRules(m);
    mode = m;
    Update();
}

// Sets the enabled state of ids that depend mainly on the mode. Kind 0 stands for no usable view,
// and a nonzero busy value for a run in progress.
void Action::ApplyModeRules(const InteractionMode& m)
{
    const int k = m.kind;
    const bool busy = m.busy != 0;
    switch (id) {
    case kActionOpen:
    case kActionExit:
    case kActionAdvancedUIOptions:
    case kActionOptions:
    case kActionReadApplyViewerPreferences:
    case kActionSameViewerPreferences:
    case kActionHelpTopics:
    case kActionGetMore:
    case kActionAbout: setEnabled(true); break;
    case kActionClose:
    case kActionHandTool:
    // Unlike the next group, these stay enabled during a busy run.
    case kActionSelectionTool: setEnabled(k != 0); break;
    case kActionDocumentInformation:
    case kActionPrint:
    case kActionPageSetup:
    case kActionZoomTo:
    case kActionActualSize:
    case kActionFitPage:
    case kActionFitWidth:
    case kActionRotateCW:
    case kActionRotateCCW: setEnabled(k != 0 && !busy); break;
    // The count is read only when a mode is applied, so a change to the list shows here at the
    // next SetInteractionMode.
    case kActionClearRecentFiles: setEnabled(RecentFiles::GetInstance()->GetCount() > 0); break;
    case kActionTakeSnapshot:
    case kActionSelectPageRange:
    case kActionSelectAllPages:
    case kActionSelectAllOnPage: {
        // In kind 3, annotation tools 2 to 10 rule out page selection and snapshots. Tool 1 does
        // so only when the view's base tool is the hand: with kind 3, tool 1 and another base
        // tool, the four actions are enabled unless busy.
        const bool annotationTool = k == 3 && m.annotationTool >= 2 && m.annotationTool <= 10;
        const bool overHand = k == 3 && m.annotationTool == 1 && view != nullptr && view->IsHandToolBase();
        setEnabled(!busy && k != 0 && k != 2 && !annotationTool && !overHand);
        break;
    }
    case kActionSearchText:
    // Search works in kinds other than 0, except in kind 1 with selection tool 1.
    case kActionSearchNext: setEnabled(!busy && k != 0 && !(k == 1 && m.selectionTool == 1)); break;
    default: setEnabled(false); break;
    }
}

// Changes the mark without emitting toggled. The previous blocking state is put back, so a block
// set by a caller stays in force.
void Action::SetCheckedSilently(bool checked)
{
    const bool blocked = blockSignals(true);
    setChecked(checked);
    blockSignals(blocked);
}

// Runs a test on the selection of the view's document; no document counts as false. The view must
// not be null, which Update ensures by checking copyTool first. The test is a plain function
// pointer, so the lambdas passed in can't capture anything.
bool Action::TestSelection(bool (*test)(ConversionSelection&)) const
{
    // The selection is made on first use and may fail: the action is then
    // disabled and the failure logged.
    try {
        ConversionDocument* document = view->GetDocument();
        return document != nullptr && test(*document->GetConversionSelection());
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT("Corvane::Qira::Action::Update"), ErrorsToQString(errors));
    } catch (const std::exception& e) {
        const Bast::Errors errors(Bast::ErrorInfo::FromStdException(e), "Corvane::Qira::Action::Update", __LINE__);
        LogMessage(LOG_AT("Corvane::Qira::Action::Update"), ErrorsToQString(errors));
    } catch (...) {
        const Bast::Errors errors(ToErrorInfo(ERR_UNKNOWN), "Corvane::Qira::Action::Update", __LINE__);
        LogMessage(LOG_AT("Corvane::Qira::Action::Update"), ErrorsToQString(errors));
    }
    // Reached after a logged failure, so an exception never leaves Update, which also runs from
    // signal handlers.
    return false;
}

void Action::Update()
{
    // No view counts as kind 0; the view's own mode decides otherwise.
    const InteractionMode m = view != nullptr ? view->GetInteractionMode() : InteractionMode{};
    // Both flags include the null check, so the cases below can use the view after testing them
    // first; the order of the && operands matters.
    const bool open = view != nullptr && m.kind != 0 && m.busy == 0;
    const bool copyTool = view != nullptr && m.kind == 1 && m.selectionTool == 0 && m.busy == 0;
    switch (id) {
    case kActionSave:
    case kActionSaveAs: setEnabled(open && view->IsDocumentModified()); break;
    case kActionCopy:
        // Some page is selected whole or holds a selected area.
        setEnabled(copyTool && TestSelection([](ConversionSelection& s) { return !s.GetSelectedPages().isEmpty(); }));
        break;
    case kActionDeselectAll:
    case kActionDeselectLast:
        // Both deselect actions share one test, so they are enabled and disabled together.
        setEnabled(copyTool && TestSelection([](ConversionSelection& s) { return s.CanDeselectLast(); }));
        break;
    case kActionUndo: setEnabled(open && view->GetUndoStack() != nullptr && view->GetUndoStack()->CanUndo()); break;
    case kActionRedo: setEnabled(open && view->GetUndoStack() != nullptr && view->GetUndoStack()->CanRedo()); break;
    // First and Last Page also bring the top of a page scrolled away from
    // back into view, when it is the current page already.
    case kActionFirstPage: setEnabled(open && (view->GetCurrentPageNo() != 1 || !view->ShowsPageTop(1))); break;
    // Unlike First Page, this ignores scrolling: on page 1 scrolled halfway down, First Page is
    // enabled and Previous Page is not.
    case kActionPreviousPage: setEnabled(open && view->GetCurrentPageNo() != 1); break;
    case kActionNextPage: setEnabled(open && view->GetCurrentPageNo() != view->GetPageCount()); break;
    case kActionLastPage: {
        // This is read before the && below can guard it, so the view is tested here too.
        const quint32 last = open ? view->GetPageCount() : 0;
        setEnabled(open && (view->GetCurrentPageNo() != last || !view->ShowsPageTop(last)));
        break;
    }
    case kActionGoToPage: setEnabled(open && view->GetPageCount() > 1); break;
    case kActionZoomIn:
    case kActionZoomOut: {
        bool can = false;
        if (open) {
            const QVector<double> steps = view->GetZoomSteps();
            const double scale = view->GetZoom().scale;
            // Without steps neither zoom action is enabled. The steps need not be sorted: with
            // 0.5, 1 and 2 and a scale of 2, Zoom In is disabled and Zoom Out enabled.
            if (!steps.isEmpty())
                can = id == kActionZoomIn ? scale < *std::max_element(steps.begin(), steps.end())
                                          : scale > *std::min_element(steps.begin(), steps.end());
        }
        setEnabled(can);
        break;
    }
    // The three zoom actions get only their marks here; their enabled state comes from
    // ApplyModeRules. Without a view, Actual Size is the one marked.
    case kActionActualSize: SetCheckedSilently(view == nullptr || view->GetZoom().mode == 0); break;
    case kActionFitPage: SetCheckedSilently(view != nullptr && view->GetZoom().mode == 1); break;
    case kActionFitWidth: SetCheckedSilently(view != nullptr && view->GetZoom().mode == 2); break;
    default: break;
    }
}

}  // namespace Corvane::Qira
