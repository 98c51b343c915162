#pragma once
// The first panel of the left dock: the thumbnail column of the current
// tab's document, following the main view's page and moving it. While a
// tab's document is busy its column is kept (hidden) and shown again when
// the tab comes back still busy. A column goes before its document: its
// queued pictures and the renderer's work for it are gone when it is
// deleted.

#include <QList>
#include <QMap>
#include <QPointer>

#include "Qira/Panels/SidePanels.h"

class QAction;

namespace Corvane::Qira {

class ThumbnailViewArea;

class ThumbnailsPanel : public LeftSidePanel {
    Q_OBJECT
public:
    class ThumbnailViewStub;

    explicit ThumbnailsPanel(LeftSidePanels* parent);
    ~ThumbnailsPanel() override;

    void SetMainDocView(MainDocView* view) override;
    void OnInteractionModeChanged(const InteractionMode& mode) override;
    void OnDocumentClosing(ConversionDocument* document) override { RemoveCachedDocument(document); }
    void RemoveCachedDocument(ConversionDocument* document);
    ThumbnailViewArea* GetThumbnailViewArea() const { return current; }
    QAction* GetReduceAction() const { return reduce; }
    QAction* GetEnlargeAction() const { return enlarge; }
    int GetCachedCount() const { return cache.size(); }

signals:
    void CurrentPageChanged(quint32 pageNo);
    void JumpToPageRequest(quint32 pageNo);

public slots:
    void OnContextMenuRequested(const QPoint& pos);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Deletes the column now: its posted events first; with stopRenderer
    // (the document is going) the renderer is stopped and waited for.
    void TearDown(ThumbnailViewArea* column, bool stopRenderer);
    void Retire(ThumbnailViewArea* column);
    void OnViewClosing(MainDocView* view);

    QPointer<MainDocView> view;
    QVBoxLayout* innerLayout;
    QMenu* menu;
    QAction* reduce;
    QAction* enlarge;
    ConversionDocument* document = nullptr;
    ThumbnailViewStub* stub;
    ThumbnailViewArea* current = nullptr;
    QMap<ConversionDocument*, ThumbnailViewArea*> cache;
    // Columns given to deleteLater, until the event loop deletes them.
    QList<QPointer<ThumbnailViewArea>> retiring;
};

class ThumbnailsPanel::ThumbnailViewStub : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ThumbnailViewStub(QWidget* parent) : QWidget(parent) {}
    void SetUITheme(UITheme) override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvane::Qira
