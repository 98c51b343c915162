#include "tools/qt/FillCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "tools/qt/PanelCommands.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

// Until the renderer is idle and the visible pages are current (their
// field items made), at most two minutes.
bool SettleView(MainDocView& view)
{
    Renderer* renderer = view.GetDocument()->GetRenderer();
    QElapsedTimer clock;
    clock.start();
    while (!(renderer == nullptr || renderer->IsIdle()) || !view.AreVisiblePagesCurrent()) {
        if (clock.elapsed() > 120000) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
    return true;
}

// The item of the named field on its page (the view goes there first);
// with accept, the first of the field's items it takes (a radio group's
// button of the value wanted).
AcroFormFieldItem* FindItem(MainDocView& view, const QString& name,
                            const std::function<bool(AcroFormFieldItem*)>& accept = {})
{
    auto* pdf = qobject_cast<PdfDocument*>(view.GetDocument());
    if (pdf == nullptr) return nullptr;
    for (quint32 p = 1; p <= pdf->GetPageCount(); ++p) {
        const auto page = pdf->GetPdfPage(p);
        if (!page) continue;
        bool here = false;
        for (const AcroFormPtr& f : page->GetFormFields()) here = here || (f && f->GetName() == name);
        if (!here) continue;
        view.GoToPage(p);
        if (!SettleView(view)) return nullptr;
        if (BasicPageItem* pageItem = view.GetPageItem(p))
            for (AcroFormFieldItem* item : pageItem->GetFormItems())
                if (item->GetField()->GetName() == name && (!accept || accept(item))) return item;
    }
    return nullptr;
}

void ClickWidget(QGraphicsObject* widget)
{
    for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent e(type);
        e.setButton(Qt::LeftButton);
        e.setPos(widget->boundingRect().center());
        widget->scene()->sendEvent(widget, &e);
    }
}

// Fills one field through its item; false (reported) for a kind or value
// this command does not drive.
bool FillItem(MainDocView& view, AcroFormFieldItem* item, const QString& value)
{
    if (auto* check = qobject_cast<CheckBoxFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<CheckBoxAcroForm>(item->GetField());
        const bool want = value != QLatin1String("off");
        if (field && field->IsChecked() != want) ClickWidget(check->GetWidgetItem());
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* radio = qobject_cast<RadioButtonFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<RadioButtonAcroForm>(item->GetField());
        if (field && !field->IsChecked()) ClickWidget(radio->GetWidgetItem());
        QCoreApplication::processEvents();
        return true;
    }
    // Choices by their shown texts: "A|B" selects two rows of a list box.
    if (auto* list = qobject_cast<ListFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<ListBoxAcroForm>(item->GetField());
        if (!field) return false;
        const QStringList options = field->GetOptions();
        QVector<int> rows;
        for (const QString& v : value.split(QLatin1Char('|')))
            if (const int row = int(options.indexOf(v)); row >= 0) rows << row;
            else return false;
        std::sort(rows.begin(), rows.end());
        emit list->SelectionChanged(field, rows);
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* combo = qobject_cast<ComboBoxFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<ComboBoxAcroForm>(item->GetField());
        if (!field) return false;
        const int row = int(field->GetOptions().indexOf(value));
        if (row < 0 && !field->IsEditable()) return false;
        emit combo->SelectionChanged(field, row >= 0 ? ComboBoxSelection{1, row, value} : ComboBoxSelection{2, -1, value});
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* text = qobject_cast<TextEditFormFieldMainViewItem*>(item)) {
        text->SetActive(true);
        QCoreApplication::processEvents();
        if (auto* line = text->GetLineEdit()) line->selectAll();
        if (auto* many = text->GetTextEdit()) many->selectAll();
        if (QWidget* editor = text->GetEditor()) {
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(editor, &erase);
            for (const QChar c : value) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
        }
        // Leaving the field sends the typing as its request.
        view.GetGraphicsView()->scene()->setFocusItem(nullptr);
        text->GetProxy()->clearFocus();
        view.GetFormFieldsController()->CommitFocusedEditor();
        QCoreApplication::processEvents();
        return true;
    }
    std::fprintf(stderr, "tavro-qt: %s: this kind of field is not filled here\n",
                 item->GetField()->GetName().toUtf8().constData());
    return false;
}

int RunFill(Application&, const QStringList& args)
{
    QStringList free;
    int undo = 0, redo = 0;
    bool decline = false;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--undo") && i + 1 < args.size()) undo = args[++i].toInt(&ok);
        else if (a == QLatin1String("--redo") && i + 1 < args.size()) redo = args[++i].toInt(&ok);
        else if (a == QLatin1String("--decline-signed")) decline = true;
        else if (a.startsWith(QLatin1String("--"))) return 2;
        else free << a;
        if (!ok || undo < 0 || redo < 0) return 2;
    }
    if (free.size() < 2 || free.size() % 2 != 0) return 2;
    const QString out = free[1];
    MainController controller;
    if (!OpenInMainWindow(controller, free[0])) return 1;
    MainDocView* view = controller.GetCurrentView();
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    if (!SettleView(*view)) return 1;
    const auto oldAsker = QuestionMessageDialog::SetAsker([decline](const QString&, int, int, const QString&, QWidget*) {
        return int(decline ? QuestionMessageDialog::No : QuestionMessageDialog::Yes);
    });
    int rc = 0;
    for (int i = 2; i + 1 < free.size() && rc == 0; i += 2) {
        // A radio group's value picks the button whose on state it names.
        const QString value = free[i + 1];
        AcroFormFieldItem* item = FindItem(*view, free[i], [&value](AcroFormFieldItem* candidate) {
            const auto radio = std::dynamic_pointer_cast<RadioButtonAcroForm>(candidate->GetField());
            return !radio || radio->GetExportValue() == value;
        });
        if (item == nullptr) {
            std::fprintf(stderr, "tavro-qt: no field item named %s\n", free[i].toUtf8().constData());
            rc = 1;
        } else if (!FillItem(*view, item, free[i + 1])) {
            rc = 1;
        }
    }
    UndoStack* stack = view->GetUndoStack();
    for (int i = 0; i < undo; ++i) stack->Undo();
    for (int i = 0; i < redo; ++i) stack->Redo();
    QCoreApplication::processEvents();
    QuestionMessageDialog::SetAsker(oldAsker);
    std::printf("undo steps %d\n", stack->GetIndex() + 1);
    std::fflush(stdout);
    if (rc == 0) {
        const auto oldSave = SetSaveFileNameFunction([out](QWidget*, const QString&, const QString&) { return out; });
        if (!view->SaveAs()) rc = 1;
        SetSaveFileNameFunction(oldSave);
    }
    controller.GetMainWindow()->close();
    return rc;
}

int RunFocusWalk(Application&, const QStringList& args)
{
    bool ok = false;
    const int steps = args.size() == 4 ? args[3].toInt(&ok) : 0;
    if (!ok || steps < 0 || steps > 100000) return 2;
    MainController controller;
    if (!OpenInMainWindow(controller, args[2])) return 1;
    MainDocView* view = controller.GetCurrentView();
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    if (!SettleView(*view)) {
        std::fprintf(stderr, "tavro-qt: the view did not settle\n");
        return 1;
    }
    MainViewFormFieldsController* fields = view->GetFormFieldsController();
    for (int i = 0; i < steps; ++i) {
        // The key as the window's key filter hands it to the current view.
        view->ProcessKeyPress(Qt::Key_Tab);
        QCoreApplication::processEvents();
        AcroFormFieldItem* item = fields->GetActiveItem();
        if (item == nullptr) {
            std::puts("- -1 -");
            continue;
        }
        const AcroFormPtr& field = item->GetField();
        int index = -1;
        const quint32 pageNo = item->GetPageNo();
        if (const auto page = std::dynamic_pointer_cast<PdfPage>(item->GetPageItem()->GetPage())) {
            const QVector<AcroFormPtr> all = page->GetFormFields();
            for (int k = 0; k < all.size() && index < 0; ++k)
                if (all[k] && *all[k] == *field) index = k;
        }
        std::printf("%u %d %s\n", pageNo, index, field->GetName().toUtf8().constData());
    }
    std::fflush(stdout);
    controller.GetMainWindow()->close();
    return 0;
}

}  // namespace

int FillCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFill});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt fill FILE OUT NAME VALUE [NAME VALUE]... [--undo N] [--redo N] "
                             "[--decline-signed]\n");
    return rc;
}

int FocusWalkCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFocusWalk});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt focus-walk FILE N\n");
    return rc;
}

}  // namespace TavroQt
