#include "Qira/AcroForms/formfieldcommands.h"

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// The views whose page items show form items: the main view, then the
// window's thumbnails when it has them.
QVector<BasicDocView*> FormViews(MainDocView* view, MainWindow* mainWindow)
{
    QVector<BasicDocView*> views;
    if (view != nullptr) views << view;
    if (mainWindow != nullptr)
        if (ThumbnailViewArea* thumbnails = mainWindow->GetThumbnailViewArea()) views << thumbnails;
    return views;
}

}  // namespace

FormFieldUndoCommand::FormFieldUndoCommand(quint32 pageNo_, AcroFormPtr field_, MainDocView* view,
                                           MainWindow* mainWindow_)
    : SignedDocChangeStateUndoCommand(view, nullptr), pageNo(pageNo_), field(std::move(field_)),
      mainWindow(mainWindow_)
{
}

void FormFieldUndoCommand::Apply()
{
    Change();
    Refresh();
}

void FormFieldUndoCommand::Show()
{
    MainDocView* view = GetView();
    if (view == nullptr) return;
    const QRectF r = field->GetBoundingRect();
    view->GoToPagePosition(pageNo, BasicPageItem::PointsToPixels(r.center()));
    const InteractionMode mode = view->GetInteractionMode();
    if (mode.kind != 1 || mode.selectionTool != 0) view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
}

void FormFieldUndoCommand::Refresh()
{
    if (PdfDocument* document = GetPdfDocument()) document->AddChangedPage(int(pageNo));
    RepaintField(*field, pageNo);
}

void FormFieldUndoCommand::RepaintField(const AcroFormField& changed, quint32 onPage) const
{
    for (BasicDocView* v : FormViews(GetView(), mainWindow))
        if (BasicPageItem* pageItem = v->GetPageItem(onPage))
            for (AcroFormFieldItem* item : pageItem->GetFormFieldItems())
                if (*item->GetField() == changed) item->UpdateState();
}

TextBoxTextChangeCommand::TextBoxTextChangeCommand(quint32 pageNo, TextAcroFormPtr textBox_, QString newText_,
                                                   MainDocView* view, MainWindow* mainWindow)
    : FormFieldUndoCommand(pageNo, textBox_, view, mainWindow), textBox(std::move(textBox_)),
      newText(std::move(newText_))
{
}

TextBoxTextChangeCommand::~TextBoxTextChangeCommand()
{
    // The kept secrets go with the command.
    oldPassword.fill(QChar(0));
    if (password) newText.fill(QChar(0));
}

void TextBoxTextChangeCommand::Change()
{
    password = textBox->GetFlag(TextAcroForm::Password);
    if (password) oldPassword = textBox->GetText();
    textBox->SetText(newText);
}

void TextBoxTextChangeCommand::Revert()
{
    if (password) textBox->SetPasswordMemoryValue(oldPassword);
    FormFieldUndoCommand::Revert();
}

void TextBoxTextChangeCommand::Reapply()
{
    if (password) textBox->SetPasswordMemoryValue(newText);
    FormFieldUndoCommand::Reapply();
}

ListBoxSelectionChangeCommand::ListBoxSelectionChangeCommand(quint32 pageNo, ListBoxAcroFormPtr listBox_,
                                                             QVector<int> selection_, MainDocView* view,
                                                             MainWindow* mainWindow)
    : FormFieldUndoCommand(pageNo, listBox_, view, mainWindow), listBox(std::move(listBox_)),
      selection(std::move(selection_))
{
}

void ListBoxSelectionChangeCommand::Change() { listBox->SetSelection(selection); }

ComboBoxSelectionChangeCommand::ComboBoxSelectionChangeCommand(quint32 pageNo, ComboBoxAcroFormPtr comboBox_,
                                                               ComboBoxSelection selection_, MainDocView* view,
                                                               MainWindow* mainWindow)
    : FormFieldUndoCommand(pageNo, comboBox_, view, mainWindow), comboBox(std::move(comboBox_)),
      selection(std::move(selection_))
{
}

void ComboBoxSelectionChangeCommand::Change() { comboBox->SetSelection(selection); }

ResetFormFieldsCommand::ResetFormFieldsCommand(PushButtonAcroFormPtr button_,
                                               std::shared_ptr<Model::PDF::ResetAction> action_, MainDocView* view,
                                               MainWindow* mainWindow_)
    : SignedDocChangeStateUndoCommand(view, nullptr), button(std::move(button_)), action(std::move(action_)),
      mainWindow(mainWindow_)
{
}

void ResetFormFieldsCommand::Apply()
{
    action->ExecuteOn(GetPdfDocument());
    Refresh();
}

void ResetFormFieldsCommand::Refresh() { RefreshAllFormItems(GetView(), mainWindow, true); }

void RefreshAllFormItems(MainDocView* view, MainWindow* mainWindow, bool record)
{
    PdfDocument* document = view != nullptr ? dynamic_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    for (BasicDocView* v : FormViews(view, mainWindow))
        for (quint32 p = 1; p <= v->GetPageCount(); ++p) {
            if (record && document != nullptr && v == view) document->AddChangedPage(int(p));
            // Only a made item has field items.
            if (BasicPageItem* pageItem = v->GetMadePageItem(p))
                pageItem->UpdateFormFieldItemsState();
        }
}

}  // namespace Corvane::Qira
