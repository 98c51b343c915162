#include "Qira/Views/MainDocView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/MainDocViewOverlay.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "Qira/Wrappers/ConversionDocument.h"

namespace Corvane::Qira {

namespace {

const QVector<double> kZoomSteps = {0.05, 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
constexpr double kMinScale = 0.05;
constexpr double kMaxScale = 64;

}  // namespace

MainDocView* MainDocView::Create(ConversionDocument* document, MainWindow* mainWindow, QWidget* parent)
{
    return new MainDocView(document, mainWindow, parent);
}

MainDocView::MainDocView(ConversionDocument* document_, MainWindow* mainWindow_, QWidget* parent)
    : QWidget(parent), document(document_), mainWindow(mainWindow_), overlay(new MainDocViewOverlay(this))
{
    qRegisterMetaType<Zoom>("Qira::Zoom");
    qRegisterMetaType<InteractionMode>("Qira::InteractionMode");
    setFocusPolicy(Qt::StrongFocus);
    overlay->hide();
    if (document != nullptr) document->setParent(nullptr);
}

MainDocView::~MainDocView()
{
    // Nothing queued for the view may arrive after it, and the renderer
    // thread must be gone before the store its pages point into.
    QCoreApplication::removePostedEvents(this);
    if (document != nullptr) {
        if (Renderer* r = document->GetRenderer()) {
            r->Stop();
            r->wait();
        }
        QCoreApplication::removePostedEvents(document);
    }
    delete overlay;
    overlay = nullptr;
    delete document;
}

void MainDocView::Initialize()
{
    static constexpr const char* fn = "Corvane::Qira::MainDocView::Initialize";
    pageSizes.clear();
    if (document == nullptr) return;
    try {
        auto lock = document->Lock();
        const quint32 n = document->GetPageCount();
        pageSizes.reserve(static_cast<int>(n));
        for (quint32 i = 1; i <= n; ++i) {
            const SizeXUS s = document->GetPage(i)->GetSize();
            pageSizes.append(QSizeF(std::max(s.width, 1.0), std::max(s.height, 1.0)));
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    }
    currentPageNo = std::clamp<quint32>(document->GetCurrentPageNo(), 1, std::max<quint32>(GetPageCount(), 1));
    emit PageCountChanged(GetPageCount());
    emit CurrentPageNoChanged(currentPageNo);
    emit ZoomChanged(zoom);
    update();
}

QVector<double> MainDocView::GetZoomSteps() const { return kZoomSteps; }

void MainDocView::SetInteractionMode(const InteractionMode& mode)
{
    interactionMode = mode;
    hasInteractionMode = true;
    emit InteractionModeChanged(mode);
}

double MainDocView::PixelsPerPoint() const { return GetContentScaleFactor() * GetLogicalDpiX() / 72.0 * zoom.scale; }

QSizeF MainDocView::PageSizePx(quint32 pageNo) const
{
    QSizeF s = pageSizes.value(static_cast<int>(pageNo) - 1);
    if (rotation % 180 != 0) s.transpose();
    return s * PixelsPerPoint();
}

QMap<quint32, QRect> MainDocView::GetVisiblePageRects() const
{
    QMap<quint32, QRect> rects;
    if (pageSizes.isEmpty()) return rects;
    const int gap = UIScaled(kPageGap);
    double y = gap;
    const bool single = viewMode == 0 || viewMode == 2;
    for (quint32 p = currentPageNo; p <= GetPageCount() && y < height(); ++p) {
        const QSizeF s = PageSizePx(p);
        const double x = std::max((width() - s.width()) / 2.0, 0.0);
        rects.insert(p, QRectF(x, y, s.width(), s.height()).toAlignedRect());
        y += s.height() + gap;
        if (single) break;
    }
    return rects;
}

void MainDocView::GoToPage(quint32 pageNo)
{
    if (pageNo < 1 || pageNo > GetPageCount() || pageNo == currentPageNo) return;
    currentPageNo = pageNo;
    if (document != nullptr) document->SetCurrentPageNo(pageNo);
    update();
    emit CurrentPageNoChanged(pageNo);
}

void MainDocView::GoToFirstPage() { GoToPage(1); }
void MainDocView::GoToPreviousPage() { GoToPage(currentPageNo - 1); }
void MainDocView::GoToNextPage() { GoToPage(currentPageNo + 1); }
void MainDocView::GoToLastPage() { GoToPage(GetPageCount()); }

void MainDocView::SetZoom(int mode, double scale)
{
    if (!std::isfinite(scale)) return;
    zoom.mode = mode;
    zoom.scale = std::clamp(scale, kMinScale, kMaxScale);
    update();
    emit ZoomChanged(zoom);
}

void MainDocView::OnZoomToScale(qreal scale) { SetZoom(3, scale); }

void MainDocView::OnRequestZoomIn()
{
    for (double s : kZoomSteps)
        if (s > zoom.scale + 1e-9) return SetZoom(3, s);
}

void MainDocView::OnRequestZoomOut()
{
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < zoom.scale - 1e-9) return SetZoom(3, *it);
}

double MainDocView::FitScale(bool widthOnly) const
{
    if (pageSizes.isEmpty() || width() <= 0 || height() <= 0) return zoom.scale;
    QSizeF s = pageSizes.value(static_cast<int>(currentPageNo) - 1);
    if (rotation % 180 != 0) s.transpose();
    const double base = GetContentScaleFactor() * GetLogicalDpiX() / 72.0;
    const int gap = 2 * UIScaled(kPageGap);
    const double sw = (width() - gap) / (s.width() * base);
    const double sh = (height() - gap) / (s.height() * base);
    return widthOnly ? sw : std::min(sw, sh);
}

void MainDocView::OnActualSizeActionTriggered() { SetZoom(0, 1.0); }
void MainDocView::OnFitPageActionTriggered() { SetZoom(1, FitScale(false)); }
void MainDocView::OnFitPageWidthActionTriggered() { SetZoom(2, FitScale(true)); }

void MainDocView::RotateCW()
{
    rotation = (rotation + 90) % 360;
    update();
}

void MainDocView::RotateCCW()
{
    rotation = (rotation + 270) % 360;
    update();
}

void MainDocView::SetViewMode(int mode)
{
    viewMode = mode;
    update();
}

void MainDocView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Down:
    case Qt::Key_Right: GoToNextPage(); break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
    case Qt::Key_Left: GoToPreviousPage(); break;
    case Qt::Key_Home: GoToFirstPage(); break;
    case Qt::Key_End: GoToLastPage(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void MainDocView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (event->modifiers() == Qt::ControlModifier) {
        if (dy > 0) OnRequestZoomIn();
        if (dy < 0) OnRequestZoomOut();
    } else if (dy < 0) {
        GoToNextPage();
    } else if (dy > 0) {
        GoToPreviousPage();
    }
    emit VerticalScrollBarsValueChanged(static_cast<int>(currentPageNo));
    event->accept();
}

void MainDocView::resizeEvent(QResizeEvent*)
{
    overlay->setGeometry(rect());
    if (zoom.mode == 1) SetZoom(1, FitScale(false));
    if (zoom.mode == 2) SetZoom(2, FitScale(true));
}

void MainDocView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(CurrentUITheme(), kMainWindowBackgroundRole));
    const auto rects = GetVisiblePageRects();
    for (auto it = rects.constBegin(); it != rects.constEnd(); ++it) p.fillRect(it.value(), Qt::white);
}

}  // namespace Corvane::Qira
