/*
 * Shows one thumbnail column for the current document view and passes page changes both ways
 * between them through queued signals. SetMainDocView does the switching: a column whose document
 * is busy goes to cache, one not in cache is retired, and the incoming view gets its kept column,
 * a new one, or the stub. Retire leaves deletion to the event loop, while TearDown deletes at
 * once. OnViewClosing needs the document still alive, because TearDown reaches the renderer
 * through it.
 */
#include "Qira/Panels/ThumbnailsPanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

void ThumbnailsPanel::ThumbnailViewStub::paintEvent(QPaintEvent*)
{
    const int u = UIScaled(1);
    // Pulled in so that the outline stays inside the widget, since drawRect reaches one pen width
    // past its rectangle. With u = 1 a widget 100 pixels wide gives an area 99 wide, whose right
    // line falls on pixel 99, the last.
    const QRect area = rect().adjusted(u - 1, u - 1, -u, -u);
    QPainter painter(this);
    const UITheme theme = CurrentUITheme();
    painter.fillRect(area, GetUIColor(theme, 32));
    painter.setPen(QPen(GetUIColor(theme, 12), u, Qt::SolidLine));
    painter.drawRect(area);
}

ThumbnailsPanel::ThumbnailsPanel(LeftSidePanels* parent)
    : LeftSidePanel(tr("Thumbnails"), QStringLiteral(":/Images/SidePanels/TabBar-LeftSidePanels-Thumbnails.%1"), parent)
{
    reduce = new QAction(tr("Reduce Pa&ge Thumbnails"), this);
    enlarge = new QAction(tr("En&large Page Thumbnails"), this);
    menu = new Menu(this);
    menu->addAction(reduce);
    menu->addAction(enlarge);
    CreateHeader(menu);
    innerLayout = new QVBoxLayout;
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(UIScaled(10));
    stub = new ThumbnailViewStub(this);
    stub->update();
    innerLayout->addWidget(stub);
    mainLayout->addLayout(innerLayout);
}

ThumbnailsPanel::~ThumbnailsPanel()
{
    // The panel goes with the window, after the tabs: what is left is
    // deleted without waiting for the event loop.
    for (const QPointer<ThumbnailViewArea>& column : retiring)
        if (column) TearDown(column, false);
    // A column shown from cache is also current; it is skipped here and deleted once, below.
    for (ThumbnailViewArea* column : cache)
        if (column != current) TearDown(column, false);
    if (current != nullptr) TearDown(current, false);
}

void ThumbnailsPanel::TearDown(ThumbnailViewArea* column, bool stopRenderer)
{
    if (column == nullptr) return;
    if (column == current) current = nullptr;
    ConversionDocument* doc = column->GetDocument();
    if (doc != nullptr && stopRenderer)
        if (Renderer* renderer = doc->GetRenderer()) {
            // Cut off first, then waited for: once the renderer has finished, no new picture can
            // be posted after the queue is emptied below.
            disconnect(renderer, nullptr, column, nullptr);
            renderer->Stop();
            renderer->wait();
        }
    // Drops pictures already queued for the column, and the pending deletion of a retired one,
    // before the direct delete.
    QCoreApplication::removePostedEvents(column);
    delete column;
}

void ThumbnailsPanel::Retire(ThumbnailViewArea* column)
{
    retiring.removeAll(nullptr);
    retiring.append(column);
    column->deleteLater();
}

void ThumbnailsPanel::OnViewClosing(MainDocView* closing)
{
    ConversionDocument* doc = closing->GetDocument();
    for (const QPointer<ThumbnailViewArea>& column : retiring)
        if (column && column->GetDocument() == doc) TearDown(column, true);
    retiring.removeAll(nullptr);
    if (current != nullptr && current->GetDocument() == doc) {
        // Read before TearDown, which sets current to null. The map entry must go too, or
        // RemoveCachedDocument would delete the same column again.
        const bool cached = cache.value(doc) == current;
        TearDown(current, true);
        if (cached) cache.remove(doc);
    }
    RemoveCachedDocument(doc);
    if (view == closing) {
        view = nullptr;
        document = nullptr;
    }
}

void ThumbnailsPanel::SetMainDocView(MainDocView* newView)
{
    // The same view again keeps its column.
    if (newView != nullptr && newView == view && current != nullptr) return;
    if (view != nullptr) disconnect(this, &ThumbnailsPanel::CurrentPageChanged, view, nullptr);
    if (current != nullptr) current->hide();
    if (view != nullptr && current != nullptr) {
        ConversionDocument* old = view->GetDocument();
        if (view->GetInteractionMode().busy != 0) {
            if (!cache.contains(old)) cache.insert(old, current);
        } else if (!cache.contains(old)) {
            // Only a column outside cache is retired: a cached one stays in the map until its
            // document comes back idle or closes.
            Retire(current);
        }
    }
    view = newView;
    current = nullptr;
    document = nullptr;
    if (newView == nullptr) {
        stub->show();
        return;
    }
    // Every view seen may leave a kept column behind: each one's end is heard.
    connect(newView, &MainDocView::ViewClosing, this, &ThumbnailsPanel::OnViewClosing, Qt::UniqueConnection);
    document = newView->GetDocument();
    const bool busy = newView->GetInteractionMode().busy != 0;
    if (busy) {
        if (ThumbnailViewArea* kept = cache.value(document)) {
            current = kept;
            current->show();
            // These four calls cut the links made at the end of this method last time; otherwise
            // one click on enlarge would zoom twice. The link from JumpToPageRequest, made at
            // creation, has this panel as sender and stays.
            disconnect(current, nullptr, nullptr, nullptr);
            disconnect(reduce, nullptr, current, nullptr);
            disconnect(enlarge, nullptr, current, nullptr);
            disconnect(newView, &BasicDocView::CurrentPageNoChanged, current, nullptr);
            current->SetZoom(1.0, false);
        }
    } else {
        // An idle document gets a new column even when one was kept from its busy time.
        if (ThumbnailViewArea* kept = cache.take(document)) Retire(kept);
        current = CreateThumbnailViewArea(newView, this);
        connect(this, &ThumbnailsPanel::JumpToPageRequest, current, &ThumbnailViewArea::JumpToPage,
                Qt::QueuedConnection);
        current->setContextMenuPolicy(Qt::CustomContextMenu);
        innerLayout->addWidget(current);
        current->Initialize();
        emit JumpToPageRequest(newView->GetCurrentPageNo());
    }
    // A busy document with nothing kept has no column: the stub fills the place and nothing is
    // connected.
    stub->setVisible(current == nullptr);
    if (current == nullptr) return;
    connect(current, &QWidget::customContextMenuRequested, this, &ThumbnailsPanel::OnContextMenuRequested);
    connect(current, &ThumbnailViewArea::SinglePageSelected, this, &ThumbnailsPanel::CurrentPageChanged);
    connect(enlarge, &QAction::triggered, current, &BasicDocView::OnRequestZoomIn);
    connect(reduce, &QAction::triggered, current, &BasicDocView::OnRequestZoomOut);
    connect(newView, &BasicDocView::CurrentPageNoChanged, current, &ThumbnailViewArea::JumpToPage, Qt::QueuedConnection);
    connect(this, &ThumbnailsPanel::CurrentPageChanged, newView, [target = view](quint32 n) {
        if (target) target->GoToPage(n);
    }, Qt::QueuedConnection);
}

void ThumbnailsPanel::RemoveCachedDocument(ConversionDocument* doc)
{
    // Taken out first, so the map never holds a deleted column. If it is also current, TearDown
    // clears that pointer.
    ThumbnailViewArea* kept = cache.take(doc);
    if (kept != nullptr) TearDown(kept, true);
}

void ThumbnailsPanel::OnInteractionModeChanged(const InteractionMode& mode)
{
    setEnabled(mode.busy == 0);
    if (current != nullptr) current->SetInteractionMode(mode);
}

void ThumbnailsPanel::OnContextMenuRequested(const QPoint& pos)
{
    if (current != nullptr) menu->exec(current->mapToGlobal(pos));
}

void ThumbnailsPanel::showEvent(QShowEvent* event)
{
    LeftSidePanel::showEvent(event);
    // The link is queued, so the column moves after this event is handled.
    if (view != nullptr) emit JumpToPageRequest(view->GetCurrentPageNo());
}

}  // namespace Corvane::Qira
