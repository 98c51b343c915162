/*
 * Keeps the page widgets in the same order as the tabs of its bar, so that an index means the same
 * in both, and shows the page of the current tab. Choices made in the bar come back as signals,
 * and OnCurrentTabChanged then switches pages and passes the news on. While a document loads, an
 * overlay filed under its factory holds the tab; it is later swapped for the real view or removed.
 * The bar's signals arrive during the call that causes them, so the page list has to be changed
 * before the bar is told.
 */
#include "Qira/Widgets/MainTabWidget.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QShortcut>
#include <QPainter>
#include <QVBoxLayout>

#include "Qira/Common/Common.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Main/DocumentFactory.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Widgets/MainTabBar.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/StartPageWidget.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

// mainWindow is null if the parent is not a MainWindow.
MainTabWidget::MainTabWidget(QWidget* parent)
    : QWidget(parent), tabBar(new MainTabBar(this)), mainWindow(qobject_cast<MainWindow*>(parent))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(tabBar);
    auto* host = new QWidget(this);
    contentLayout = new QVBoxLayout(host);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    outer->addWidget(host, 1);
    connect(tabBar, &MainTabBar::CurrentChanged, this, &MainTabWidget::OnCurrentTabChanged);
    connect(tabBar, &MainTabBar::TabMoved, this, &MainTabWidget::OnTabMoved);
    connect(tabBar, &MainTabBar::DigSigInfoRequested, this, &MainTabWidget::OnDigSigInfoRequested);
    connect(tabBar, &MainTabBar::TabCloseRequested, this, &MainTabWidget::OnTabCloseRequested);
    connect(tabBar, &MainTabBar::OpenStartPage, this, &MainTabWidget::OpenStartPage);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumWidth(UIScaled(300));
    // Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous tab
    // anywhere in the window.
    const auto step = [this](int direction) {
        // The direction is captured by value, since the returned function outlives this call.
        return [this, direction] { StepCurrentTab(direction); };
    };
    for (const QKeySequence& keys : {QKeySequence(int(Qt::CTRL) | Qt::Key_Tab), QKeySequence(int(Qt::CTRL) | Qt::Key_PageDown)}) {
        auto* next = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(next, &QShortcut::activated, this, step(1));
    }
    // Shift+Tab can arrive as Backtab, so both forms are registered.
    for (const QKeySequence& keys : {QKeySequence(int(Qt::CTRL) | int(Qt::SHIFT) | Qt::Key_Tab),
                                     QKeySequence(int(Qt::CTRL) | int(Qt::SHIFT) | Qt::Key_Backtab),
                                     QKeySequence(int(Qt::CTRL) | Qt::Key_PageUp)}) {
        auto* previous = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(previous, &QShortcut::activated, this, step(-1));
    }
    SetUITheme(CurrentUITheme());
}

void MainTabWidget::SetUITheme(UITheme) { update(); }

void MainTabWidget::StepCurrentTab(int direction)
{
    // A collapsed start page is no tab to land on.
    const int n = GetTabCount();
    // An open dialog or menu keeps the keys from switching the page behind it.
    if (n < 2 || QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return;
    int index = currentIndex;
    for (int tried = 0; tried < n; ++tried) {
        // Adding n keeps the result positive, because the C++ remainder takes the sign of its left
        // side: from tab 0 of 4 backwards, -1 becomes 3.
        index = ((index + direction) % n + n) % n;
        auto* start = qobject_cast<StartPageWidget*>(widgets.at(index));
        if (start != nullptr && start->IsMinimized()) continue;
        // After n steps the search is back at the start, so if no other tab qualifies the current
        // one stays.
        if (index != currentIndex) SetCurrentIndex(index);
        return;
    }
}

void MainTabWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(CurrentUITheme(), 32));
}

bool MainTabWidget::IsOpeningTab(QWidget* widget) const
{
    // The map is keyed by factory, so finding a widget means going through its values.
    for (auto it = openingTabs.constBegin(); it != openingTabs.constEnd(); ++it)
        if (it.value() == widget) return true;
    return false;
}

int MainTabWidget::AddTab(const QString& title, QWidget* widget)
{
    if (title.isEmpty() || widget == nullptr) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::AddTab", __LINE__, this);
        return -1;
    }
    for (QWidget* w : widgets) w->hide();
    widget->setParent(this);
    if (auto* start = qobject_cast<StartPageWidget*>(widget)) {
        // The start page goes in front, just as AddStartPageTab puts its tab at 0; any other page
        // goes to the end in both.
        widgets.prepend(widget);
        currentIndex = 0;
        contentLayout->addWidget(widget);
        widget->show();
        tabBar->AddStartPageTab(title, start->IsMinimized());
    } else {
        currentIndex = GetTabCount();
        // The page must be in the list before AddStdTab, which makes the new tab current and so
        // calls OnCurrentTabChanged with its index.
        widgets.append(widget);
        contentLayout->addWidget(widget);
        widget->show();
        tabBar->AddStdTab(title);
    }
    return currentIndex;
}

void MainTabWidget::ShowOpeningTab(DocumentFactory* factory)
{
    if (factory == nullptr) return;
    MainDocViewOverlay* overlay = openingTabs.value(factory);
    if (overlay != nullptr) {
        // The same factory again reuses its tab; the old panel is detached and a new one follows
        // below.
        overlay->SetDialog(nullptr);
    } else {
        overlay = new MainDocViewOverlay(this);
        // Silences this widget's own CurrentChanged, so listeners do not hear of a page that has
        // no document yet. The bar's signals still arrive and switch the page. The earlier state
        // is put back afterwards, as the caller may have blocked signals already.
        const bool blocked = blockSignals(true);
        AddTab(QFileInfo(factory->GetFilePath()).fileName(), overlay);
        blockSignals(blocked);
        openingTabs.insert(factory, overlay);
    }
    // The "Opening..." panel keeps the whole path of the file it follows.
    auto* dialog = new ListeningProgressDialog(true, this);
    dialog->SetFilePath(factory->GetFilePath());
    dialog->setToolTip(factory->GetFilePath());
    ConversionProgressDialog::ConnectProgressCore(dialog, factory->GetProgressMonitor());
    // The panel merely asks for the abort; the tab stays until RemoveOpeningTab is called.
    connect(dialog, &ProgressDialog::Aborted, this, [this, factory] { emit RequestDocOpenAbort(factory); });
    overlay->SetDialog(dialog);
}

void MainTabWidget::ClearOpeningTabDialog(DocumentFactory* factory)
{
    // Takes the panel away and keeps the tab. A factory without a tab yields null and is ignored.
    if (MainDocViewOverlay* overlay = openingTabs.value(factory)) overlay->SetDialog(nullptr);
}

void MainTabWidget::RemoveOpeningTab(DocumentFactory* factory)
{
    MainDocViewOverlay* overlay = openingTabs.value(factory);
    if (overlay == nullptr) return;
    overlay->SetDialog(nullptr);
    const bool blocked = blockSignals(true);
    // The position is looked up now, since the tab may have been dragged while the document
    // loaded.
    RemoveTab(IndexOf(overlay));
    blockSignals(blocked);
    openingTabs.remove(factory);
}

MainDocView* MainTabWidget::ReplaceOverlayTabByRegTab(DocumentFactory* factory, ConversionDocument* document)
{
    // Taking the entry out of the map means that closing this tab no longer asks for the loading
    // to be aborted.
    MainDocViewOverlay* overlay = openingTabs.take(factory);
    MainDocView* view = MainDocView::Create(document, mainWindow, nullptr);
    view->Initialize();
    // Without an overlay the document never had a tab, so it gets a new one at the end.
    if (overlay == nullptr) {
        AddTab(document != nullptr ? document->GetFileName() : QStringLiteral("?"), view);
    } else {
        ReplaceTab(overlay, view);
    }
    const int index = IndexOf(view);
    // Called directly because the bar stays silent if this tab was already current. Without it,
    // listeners would not learn that the page behind the index is now a document.
    if (index >= 0) OnCurrentTabChanged(index);
    auto* pdf = qobject_cast<PdfDocument*>(document);
    if (pdf == nullptr) {
        ShowWidgetError(ERR_INCONSISTENCY, "Corvane::Qira::MainTabWidget::ReplaceOverlayTabByRegTab", __LINE__, this);
    } else {
        connect(pdf, &PdfDocument::FilePathNameChanged, this, &MainTabWidget::OnDocumentFilePathNameChanged);
    }
    // The unique connection prevents OnCleanChanged from running twice per change if this stack
    // was connected before.
    if (UndoStack* stack = view->GetUndoStack())
        connect(stack, &UndoStack::CleanChanged, this, &MainTabWidget::OnCleanChanged, Qt::UniqueConnection);
    return view;
}

void MainTabWidget::ReplaceTab(QWidget* oldWidget, QWidget* newWidget)
{
    static constexpr const char* fn = "Corvane::Qira::MainTabWidget::ReplaceTab";
    const int index = IndexOf(oldWidget);
    if (oldWidget == nullptr || newWidget == nullptr || index < 0) {
        ShowWidgetError(ERR_WRONG_PARAM, fn, __LINE__, this);
        return;
    }
    newWidget->setParent(this);
    widgets[index] = newWidget;
    // The layout hands back the item that held the old widget, and with it the ownership; it is
    // deleted below.
    QLayoutItem* item = contentLayout->replaceWidget(oldWidget, newWidget, Qt::FindChildrenRecursively);
    if (item == nullptr) {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
        return;
    }
    // If the user has moved to another tab meanwhile, the new page stays hidden until
    // SetCurrentIndex at the end brings it forward.
    newWidget->setVisible(index == currentIndex);
    delete item;
    oldWidget->hide();
    oldWidget->deleteLater();
    auto* view = qobject_cast<MainDocView*>(newWidget);
    // Title, badge and selection are set for document views; any other widget is merely swapped
    // in.
    if (view == nullptr) return;
    connect(view, &MainDocView::FilePathChanged, this, &MainTabWidget::OnFilePathChanged);
    QString title;
    int status = 0;
    if (view->GetDocument() == nullptr) {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
    } else {
        title = view->GetDocument()->GetFileName();
        if (auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument())) {
            status = pdf->GetSignaturesStatus();
        } else {
            ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
        }
    }
    // SetTabText reports an empty title as an error, so the overlay's title is kept in that case.
    if (!title.isEmpty()) tabBar->SetTabText(index, title);
    tabBar->SetDigSigStatus(index, status);
    tabBar->SetCurrentIndex(index);
}

void MainTabWidget::RemoveTab(int index)
{
    if (index < 0 || index >= GetTabCount()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::RemoveTab", __LINE__, this,
                        Bast::ToWStr(index), Bast::ToWStr(GetTabCount()));
        return;
    }
    // Removed here before the bar hears of it, so that the index in its CurrentChanged already
    // fits the shorter list.
    QWidget* widget = widgets.takeAt(index);
    contentLayout->removeWidget(widget);
    widget->hide();
    if (index == currentIndex) {
        // The page that followed moves into the same index and is shown; if the last one was
        // removed, the one before it is. From three pages, removing 2 leads to 1, and removing 1
        // stays at 1. The bar picks its next tab by the same rule.
        if (index < GetTabCount()) {
            widgets.at(index)->show();
        } else {
            currentIndex = index - 1;
            if (currentIndex >= 0) widgets.at(currentIndex)->show();
        }
    } else if (index < currentIndex) {
        --currentIndex;
    }
    // Deletion waits for the event loop, because a signal from the page itself may have led here.
    widget->deleteLater();
    tabBar->RemoveTab(index);
}

void MainTabWidget::RemoveTab(QWidget* widget)
{
    const int index = IndexOf(widget);
    if (widget == nullptr || index < 0) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::RemoveTab", __LINE__, this);
        return;
    }
    RemoveTab(index);
}

bool MainTabWidget::StartPageCheck(int index, const char* function, int line)
{
    // Accepts index 0 of a non-empty list. Whether that page really is a start page is for the
    // callers to find out by their cast.
    if (index != 0 || widgets.isEmpty()) {
        ShowWidgetError(ERR_WRONG_PARAM, function, line, this, Bast::ToWStr(index), Bast::ToWStr(GetTabCount()));
        return false;
    }
    return true;
}

void MainTabWidget::Maximize(int index)
{
    static constexpr const char* fn = "Corvane::Qira::MainTabWidget::Maximize";
    if (!StartPageCheck(index, fn, __LINE__)) return;
    // Tab and page each keep their own collapsed state, so both are changed together here and in
    // Minimize.
    tabBar->MaximizeTab(0);
    if (auto* start = qobject_cast<StartPageWidget*>(widgets.first())) {
        start->Maximize();
    } else {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
    }
}

void MainTabWidget::Minimize(int index)
{
    static constexpr const char* fn = "Corvane::Qira::MainTabWidget::Minimize";
    if (!StartPageCheck(index, fn, __LINE__)) return;
    tabBar->MinimizeTab(0);
    if (auto* start = qobject_cast<StartPageWidget*>(widgets.first())) {
        start->Minimize();
    } else {
        ShowWidgetError(ERR_INCONSISTENCY, fn, __LINE__, this);
    }
}

void MainTabWidget::Minimize(QWidget* widget)
{
    const int index = IndexOf(widget);
    if (widget == nullptr || index < 0) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::Minimize", __LINE__, this);
        return;
    }
    Minimize(index);
}

void MainTabWidget::SetCurrentIndex(int index)
{
    if (index == currentIndex) return;
    // The bar is the one to decide: it rejects a bad index, and its CurrentChanged then updates
    // currentIndex and the visible page.
    tabBar->SetCurrentIndex(index);
}

QWidget* MainTabWidget::GetWidget(int index)
{
    if (index < 0 || index >= GetTabCount()) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::GetWidget", __LINE__, this);
        return nullptr;
    }
    return widgets.at(index);
}

MainDocView* MainTabWidget::GetMainDocView(int index) { return qobject_cast<MainDocView*>(GetWidget(index)); }

QWidget* MainTabWidget::CurrentWidget()
{
    // -1 is the normal state without tabs and raises no error; any other index outside the list
    // does.
    if (currentIndex == -1) return nullptr;
    if (currentIndex < 0 || currentIndex >= GetTabCount()) {
        ShowWidgetError(ERR_INCONSISTENCY, "Corvane::Qira::MainTabWidget::CurrentWidget", __LINE__, this);
        return nullptr;
    }
    return widgets.at(currentIndex);
}

MainDocView* MainTabWidget::CurrentMainDocView() { return qobject_cast<MainDocView*>(CurrentWidget()); }

void MainTabWidget::OnCurrentTabChanged(int index)
{
    // Index -1 matches no page and so hides them all.
    for (int i = 0; i < GetTabCount(); ++i) widgets.at(i)->setVisible(i == index);
    currentIndex = index;
    emit CurrentChanged(index);
}

void MainTabWidget::OnTabCloseRequested(int index)
{
    if (index < 0 || index >= GetTabCount()) return;
    QWidget* widget = widgets.at(index);
    for (auto it = openingTabs.constBegin(); it != openingTabs.constEnd(); ++it) {
        if (it.value() == widget) {
            emit RequestDocOpenAbort(it.key());
            // Returns straight after the signal, since a receiver may remove the entry and make
            // the iterator invalid.
            return;
        }
    }
    if (auto* start = qobject_cast<StartPageWidget*>(widget)) {
        // The start page is collapsed rather than closed.
        start->Minimize();
        tabBar->MinimizeTab(index);
        return;
    }
    if (qobject_cast<MainDocView*>(widget) != nullptr && widget->parentWidget() != nullptr) {
        qDebug().noquote() << QStringLiteral("EMITED CLOSE REQUEST");
        // Just a request: the tab stays until the receiver has it removed, so the closing can
        // still be refused.
        emit RequestCloseDoc(widget);
    }
}

void MainTabWidget::OnDigSigInfoRequested(int index)
{
    if (index < 0 || index >= GetTabCount()) return;
    auto* view = qobject_cast<MainDocView*>(widgets.at(index));
    if (view == nullptr) return;
    // The tab comes to the front first, so listeners get CurrentChanged before the signature
    // request.
    if (index != currentIndex) tabBar->SetCurrentIndex(index);
    emit DigSigInfoRequested(view);
}

void MainTabWidget::OnCleanChanged(bool clean)
{
    for (int i = 0; i < GetTabCount(); ++i) {
        auto* view = qobject_cast<MainDocView*>(widgets.at(i));
        if (view == nullptr) continue;
        // The stacks of all views share this slot, and the sender tells whose star to change. A
        // direct call has no sender and leaves the stars alone.
        if (sender() != nullptr && sender() == view->GetUndoStack()) tabBar->SetTabIsModified(i, !clean);
        auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument());
        if (pdf == nullptr) {
            ShowWidgetError(ERR_INCONSISTENCY, "Corvane::Qira::MainTabWidget::OnCleanChanged", __LINE__, mainWindow);
            continue;
        }
        // Done for each PDF view, whichever stack sent the signal.
        tabBar->SetDigSigStatus(i, pdf->GetSignaturesStatus());
    }
}

void MainTabWidget::OnDocumentFilePathNameChanged(const QString& path)
{
    for (int i = 0; i < GetTabCount(); ++i) {
        auto* view = qobject_cast<MainDocView*>(widgets.at(i));
        // Compared by document, so several views of one document are all renamed:
        // "/docs/new/report.pdf" gives "report.pdf".
        if (view != nullptr && view->GetDocument() == sender()) tabBar->SetTabText(i, QFileInfo(path).fileName());
    }
}

void MainTabWidget::OnFilePathChanged(MainDocView* view, const QString& path)
{
    const int index = IndexOf(view);
    if (view == nullptr || path.isEmpty() || index < 0) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::OnFilePathChanged", __LINE__, this);
        return;
    }
    tabBar->SetTabText(index, QFileInfo(path).fileName());
}

void MainTabWidget::OnTabMoved(int from, int to)
{
    const int n = GetTabCount();
    if (from < 0 || from >= n || to < 0 || to >= n) {
        ShowWidgetError(ERR_WRONG_PARAM, "Corvane::Qira::MainTabWidget::OnTabMoved", __LINE__, this,
                        Bast::ToWStr(from), Bast::ToWStr(to), Bast::ToWStr(n));
        return;
    }
    // The bar swaps neighbours, for which a move gives the same order: A, B, C with 1 to 2 becomes
    // A, C, B.
    widgets.move(from, to);
    // The bar has updated its index before sending the signal. The visible page stays the same and
    // just has a new number, so no CurrentChanged is needed.
    currentIndex = tabBar->GetCurrentIndex();
}

}  // namespace Corvane::Qira
