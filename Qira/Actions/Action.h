#pragma once
// One menu or tool-bar command of the main window: a QAction that knows its
// identity and decides by itself when it is enabled or checked, from the
// current document view and the interaction mode it was last given. An
// action runs no command: the owners of the commands connect its triggered
// signal to their slots.

#include <QAction>
#include <QPointer>

#include "Qira/Views/PageRenderingJob.h"

namespace Corvane::Qira {

class ConversionSelection;
class MainDocView;

// The identities of the application's actions.
enum ActionId : int {
    kActionOpen = 0,
    kActionSave = 1,
    kActionSaveAs = 2,
    kActionClose = 3,
    kActionDocumentInformation = 4,
    kActionPrint = 5,
    kActionPageSetup = 6,
    kActionClearRecentFiles = 7,
    kActionExit = 8,
    kActionCopy = 9,
    kActionTakeSnapshot = 10,
    kActionSelectPageRange = 11,
    kActionSelectAllPages = 12,
    kActionSelectAllOnPage = 13,
    kActionDeselectAll = 14,
    kActionDeselectLast = 15,
    kActionHandTool = 16,
    kActionSelectionTool = 17,
    kActionSearchText = 18,
    kActionSearchNext = 19,
    kActionUndo = 20,
    kActionRedo = 21,
    kActionFirstPage = 22,
    kActionPreviousPage = 23,
    kActionNextPage = 24,
    kActionLastPage = 25,
    kActionGoToPage = 26,
    kActionZoomIn = 27,
    kActionZoomOut = 28,
    kActionZoomTo = 29,
    kActionActualSize = 30,
    kActionFitPage = 31,
    kActionFitWidth = 32,
    kActionRotateCW = 33,
    kActionRotateCCW = 34,
    kActionAdvancedUIOptions = 35,
    kActionOptions = 36,
    kActionReadApplyViewerPreferences = 37,
    kActionSameViewerPreferences = 38,
    kActionHelpTopics = 39,
    kActionGetMore = 40,
    kActionAbout = 41,
    kActionCount = 42
};

class Action : public QAction {
    Q_OBJECT

public:
    // A disabled action with the text, shortcut and check mark of its id;
    // an unknown id gives a bare action.
    static Action* Create(int id, QObject* parent);

    int GetId() const { return id; }
    MainDocView* GetView() const { return view; }
    const InteractionMode& GetInteractionMode() const { return mode; }

    // Stores the current view (null: no document tab is current).
    virtual void SetView(MainDocView* view);
    // The enabled state of the mode, then the view's state (Update).
    virtual void SetInteractionMode(const InteractionMode& mode);
    // The enabled and checked state that the current view decides.
    virtual void Update();

protected:
    Action(int id, QObject* parent);

private:
    void ApplyModeRules(const InteractionMode& m);
    void SetCheckedSilently(bool checked);
    bool TestSelection(bool (*test)(ConversionSelection&)) const;

    int id;
    QPointer<MainDocView> view;
    InteractionMode mode;
};

}  // namespace Corvane::Qira
