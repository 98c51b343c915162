#pragma once
// The owner of every application action. It keeps them in step with the
// current document tab: the main controller tells it which view is current
// and which interaction mode that view is in, and the manager then rewires
// the view-bound actions to that view, its undo stack and its conversion
// controllers, and refreshes single actions when the view, its document or
// its undo stack reports a change. Menus and tool bars fetch actions by id.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "Qira/Actions/Action.h"

namespace Corvane::Qira {

class ActionManager : public QObject {
    Q_OBJECT

public:
    // The one manager of the process, made with its actions on first use.
    static ActionManager* GetInstance();
    // Deletes the manager and with it every action.
    static void DestroyInstance();

    // The action of the id; null when there is none.
    Action* GetAction(int id) const;
    const QVector<Action*>& GetActions() const { return actions; }
    MainDocView* GetView() const { return view; }

    // Binds the view-bound actions to the view (null: to none).
    void SetView(MainDocView* view);
    // Hands the mode to every action.
    void SetInteractionMode(const InteractionMode& mode);
    // Deletes every action (the main window closes).
    void DeleteActions();

public slots:
    void OnConvDocConversionSelectionChanged(Corvane::Qira::MainDocView* const view);
    void OnConvDocCanDeselectLastChanged();
    void OnMainDocViewCurPageNoChanged();
    void OnUndoStackCleanChanged();
    void OnUndoStackCanUndoChanged();
    void OnUndoStackCanRedoChanged();
    void OnMainDocViewZoomChanged();

private:
    ActionManager();
    ~ActionManager() override;
    void UpdateActions(std::initializer_list<int> ids);
    void UpdateToolChecks(const InteractionMode& mode);

    QVector<Action*> actions;
    QPointer<MainDocView> view;
    QVector<QMetaObject::Connection> viewConnections;
};

}  // namespace Corvane::Qira
