#pragma once
// The undo steps of form filling: a check box or radio button toggled, a
// text, list or combo box value set, a reset-form action run. The document
// comes back through the undo stack's snapshots; the commands make the
// change once and afterwards bring the field items of the main view and
// the thumbnails up to date. All but the reset keep the page they were made
// on, and undo and redo scroll there.

#include <QVector>

#include <memory>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Main/UndoCommand.h"

namespace Corvane::Qira {

class MainWindow;

namespace Model::PDF {
class ResetAction;
}

class FormFieldUndoCommand : public SignedDocChangeStateUndoCommand {
public:
    FormFieldUndoCommand(quint32 pageNo, AcroFormPtr field, MainDocView* view, MainWindow* mainWindow);

protected:
    void Apply() override;
    void Reapply() override { Show(); Refresh(); }
    void Revert() override { Show(); Refresh(); }
    // The change itself, run once.
    virtual void Change() = 0;
    // The changed page recorded, the field's items drawn again; the button
    // commands add the other fields of their group.
    virtual void Refresh();
    // The field on screen, in the selection mode.
    void Show();
    // Every item of that field, in the main view and the thumbnails.
    void RepaintField(const AcroFormField& changed, quint32 onPage) const;

    quint32 pageNo;
    AcroFormPtr field;
    MainWindow* mainWindow;
};

// A check box or radio button toggled; the other widgets of its group are
// drawn again too (only the command's own page is recorded as changed).
template<class Button>
class ButtonToggleCommand : public FormFieldUndoCommand {
public:
    ButtonToggleCommand(quint32 pageNo, std::shared_ptr<Button> button_, MainDocView* view, MainWindow* mainWindow)
        : FormFieldUndoCommand(pageNo, button_, view, mainWindow), button(std::move(button_))
    {
        button->GetFieldsSameGroup(group);
    }

protected:
    void Change() override { button->SetChecked(!button->IsChecked()); }
    void Refresh() override
    {
        FormFieldUndoCommand::Refresh();
        for (const std::shared_ptr<Button>& other : group)
            if (other) RepaintField(*other, other->GetPageNo());
    }

private:
    std::shared_ptr<Button> button;
    QVector<std::shared_ptr<Button>> group;
};

using CheckBoxChangeStateCommand = ButtonToggleCommand<CheckBoxAcroForm>;
using RadioButtonChangeStateCommand = ButtonToggleCommand<RadioButtonAcroForm>;

// A Password field's value lives in memory, outside the snapshots: the
// command keeps the old one (never logged) and sets it back on undo.
class TextBoxTextChangeCommand : public FormFieldUndoCommand {
public:
    TextBoxTextChangeCommand(quint32 pageNo, TextAcroFormPtr textBox, QString newText, MainDocView* view,
                             MainWindow* mainWindow);
    ~TextBoxTextChangeCommand() override;

protected:
    void Change() override;
    void Reapply() override;
    void Revert() override;

private:
    TextAcroFormPtr textBox;
    QString newText;
    bool password = false;
    QString oldPassword;
};

class ListBoxSelectionChangeCommand : public FormFieldUndoCommand {
public:
    ListBoxSelectionChangeCommand(quint32 pageNo, ListBoxAcroFormPtr listBox, QVector<int> selection,
                                  MainDocView* view, MainWindow* mainWindow);

protected:
    void Change() override;

private:
    ListBoxAcroFormPtr listBox;
    QVector<int> selection;
};

class ComboBoxSelectionChangeCommand : public FormFieldUndoCommand {
public:
    ComboBoxSelectionChangeCommand(quint32 pageNo, ComboBoxAcroFormPtr comboBox, ComboBoxSelection selection,
                                   MainDocView* view, MainWindow* mainWindow);

protected:
    void Change() override;

private:
    ComboBoxAcroFormPtr comboBox;
    ComboBoxSelection selection;
};

// A reset changes every page's fields; on a signed document it asks first,
// as the other commands do.
class ResetFormFieldsCommand : public SignedDocChangeStateUndoCommand {
public:
    ResetFormFieldsCommand(PushButtonAcroFormPtr button, std::shared_ptr<Model::PDF::ResetAction> action,
                           MainDocView* view, MainWindow* mainWindow);

protected:
    void Apply() override;
    void Reapply() override { Refresh(); }
    void Revert() override { Refresh(); }

private:
    void Refresh();

    PushButtonAcroFormPtr button;
    std::shared_ptr<Model::PDF::ResetAction> action;
    MainWindow* mainWindow;
};

// Every form item of every page of the view, and of the window's
// thumbnails, shows its field's value again; each page is recorded as
// changed when record is set.
void RefreshAllFormItems(MainDocView* view, MainWindow* mainWindow, bool record);

}  // namespace Corvane::Qira
