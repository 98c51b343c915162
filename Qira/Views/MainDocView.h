#pragma once
// The document view of a tab: the pages of one open document, laid out one
// below the other in a single column at the view's zoom, the current page
// at the top; keys and the footer move between pages. Pages show as white
// frames (their images come with the page view's update cycle). The view
// owns its document: it ends the renderer thread before the document goes.

#include <QMetaType>
#include <QMap>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "Qira/Main/DocumentFactory.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

class ConversionDocument;
class MainDocViewOverlay;
class MainWindow;

class MainDocView : public QWidget {
    Q_OBJECT

public:
    // The view takes the document.
    static MainDocView* Create(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent);
    ~MainDocView() override;

    // The first layout: page sizes read under the document lock.
    void Initialize();

    ConversionDocument* GetDocument() const { return document; }
    quint32 GetPageCount() const { return static_cast<quint32>(pageSizes.size()); }
    quint32 GetCurrentPageNo() const { return currentPageNo; }
    Zoom GetZoom() const { return zoom; }
    QVector<double> GetZoomSteps() const;
    // 0 Single Page, 1 Single Page Continuous, 2 Two Page, 3 Two Page Continuous.
    int GetViewMode() const { return viewMode; }
    int GetRotation() const { return rotation; }

    InteractionMode GetInteractionMode() const { return interactionMode; }
    void SetInteractionMode(const InteractionMode& mode);
    bool HasInteractionMode() const { return hasInteractionMode; }
    bool IsDocumentModified() const { return false; }
    MainDocViewOverlay* GetOverlay() const { return overlay; }

    // The pages on screen and their rectangles in view coordinates.
    QMap<quint32, QRect> GetVisiblePageRects() const;

    static constexpr int kPageGap = 10;

signals:
    void CurrentPageNoChanged(quint32 pageNo);
    void PageCountChanged(quint32 count);
    void ZoomChanged(const Corvane::Qira::Zoom& zoom);
    void InteractionModeChanged(const Corvane::Qira::InteractionMode& mode);
    void FilePathChanged(Corvane::Qira::MainDocView* view, const QString& path);
    void CloseDocumentSignal(Corvane::Qira::MainDocView* view);
    void OpenFilesRequested(const Corvane::Qira::FilePathsAndSourceNames& files);
    void ShowAnnotationToolTip();
    void HideAnnotationToolTip();
    void VerticalScrollBarsValueChanged(int value);

public slots:
    void GoToPage(quint32 pageNo);
    void GoToFirstPage();
    void GoToPreviousPage();
    void GoToNextPage();
    void GoToLastPage();
    void OnZoomToScale(qreal scale);
    void OnRequestZoomIn();
    void OnRequestZoomOut();
    void OnActualSizeActionTriggered();
    void OnFitPageActionTriggered();
    void OnFitPageWidthActionTriggered();
    void RotateCW();
    void RotateCCW();
    void OnActionViewViewModeSinglePageTriggered() { SetViewMode(0); }
    void OnActionViewViewModeSinglePageContinuousTriggered() { SetViewMode(1); }
    void OnActionViewViewModeTwoPageTriggered() { SetViewMode(2); }
    void OnActionViewViewModeTwoPageContinuousTriggered() { SetViewMode(3); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MainDocView(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent);
    void SetViewMode(int mode);
    void SetZoom(int mode, double scale);
    // Pixels per PDF point at the present zoom.
    double PixelsPerPoint() const;
    QSizeF PageSizePx(quint32 pageNo) const;
    double FitScale(bool widthOnly) const;

    ConversionDocument* document;
    MainWindow* mainWindow;
    MainDocViewOverlay* overlay;
    QVector<QSizeF> pageSizes;  // points, rotation applied
    quint32 currentPageNo = 1;
    Zoom zoom;
    int viewMode = 1;
    int rotation = 0;
    InteractionMode interactionMode;
    bool hasInteractionMode = false;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::Zoom)
Q_DECLARE_METATYPE(Corvane::Qira::InteractionMode)
