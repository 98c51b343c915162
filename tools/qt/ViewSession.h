#pragma once
// A document view of the main window driven as a user would: waiting for it
// to settle, finding a field's item on its page and filling a field through
// that item. Shared by tavro-qt's commands and the reader's benchmarks.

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
#include "Qira/Main/Renderer.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace TavroQt {

namespace Qira = Corvane::Qira;

// Until the renderer is idle and the visible pages are current (their
// field items made), at most two minutes.
inline bool SettleView(Qira::MainDocView& view)
{
    Qira::Renderer* renderer = view.GetDocument()->GetRenderer();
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
inline Qira::AcroFormFieldItem* FindItem(Qira::MainDocView& view, const QString& name,
                                        const std::function<bool(Qira::AcroFormFieldItem*)>& accept = {})
{
    auto* pdf = qobject_cast<Qira::PdfDocument*>(view.GetDocument());
    if (pdf == nullptr) return nullptr;
    for (quint32 p = 1; p <= pdf->GetPageCount(); ++p) {
        const auto page = pdf->GetPdfPage(p);
        if (!page) continue;
        bool here = false;
        for (const Qira::AcroFormPtr& f : page->GetFormFields()) here = here || (f && f->GetName() == name);
        if (!here) continue;
        view.GoToPage(p);
        if (!SettleView(view)) return nullptr;
        if (Qira::BasicPageItem* pageItem = view.GetPageItem(p))
            for (Qira::AcroFormFieldItem* item : pageItem->GetFormFieldItems())
                if (item->GetField()->GetName() == name && (!accept || accept(item))) return item;
    }
    return nullptr;
}

inline void ClickWidget(QGraphicsObject* widget)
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
inline bool FillItem(Qira::MainDocView& view, Qira::AcroFormFieldItem* item, const QString& value)
{
    if (auto* check = qobject_cast<Qira::CheckBoxFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<Qira::CheckBoxAcroForm>(item->GetField());
        const bool want = value != QLatin1String("off");
        if (field && field->IsChecked() != want) ClickWidget(check->GetWidgetItem());
        QCoreApplication::processEvents();
        return true;
    }
    // "press" clicks a push button: its action runs (a reset form changes
    // the document through one undo step).
    if (auto* push = qobject_cast<Qira::PushButtonFormFieldMainViewItem*>(item)) {
        if (value != QLatin1String("press")) return false;
        ClickWidget(push->GetWidgetItem());
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* radio = qobject_cast<Qira::RadioButtonFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<Qira::RadioButtonAcroForm>(item->GetField());
        if (field && !field->IsChecked()) ClickWidget(radio->GetWidgetItem());
        QCoreApplication::processEvents();
        return true;
    }
    // Choices by their shown texts: "A|B" selects two rows of a list box.
    if (auto* list = qobject_cast<Qira::ListFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<Qira::ListBoxAcroForm>(item->GetField());
        if (!field) return false;
        const QStringList options = field->GetOptionTexts();
        QVector<int> rows;
        for (const QString& v : value.split(QLatin1Char('|')))
            if (const int row = int(options.indexOf(v)); row >= 0) rows << row;
            else return false;
        std::sort(rows.begin(), rows.end());
        emit list->SelectionChanged(field, rows);
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* combo = qobject_cast<Qira::ComboBoxFormFieldMainViewItem*>(item)) {
        const auto field = std::dynamic_pointer_cast<Qira::ComboBoxAcroForm>(item->GetField());
        if (!field) return false;
        const int row = int(field->GetOptionTexts().indexOf(value));
        if (row < 0 && !field->IsEditable()) return false;
        emit combo->SelectionChanged(field, row >= 0 ? Qira::ComboBoxSelection{1, row, value} : Qira::ComboBoxSelection{2, -1, value});
        QCoreApplication::processEvents();
        return true;
    }
    if (auto* text = qobject_cast<Qira::TextEditFormFieldMainViewItem*>(item)) {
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

}  // namespace TavroQt
