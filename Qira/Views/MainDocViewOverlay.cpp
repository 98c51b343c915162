#include "Qira/Views/MainDocViewOverlay.h"

#include <QPainter>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

MainDocViewOverlay::MainDocViewOverlay(QWidget* parent) : QWidget(parent) {}

void MainDocViewOverlay::SetDialog(QWidget* value)
{
    if (dialog != nullptr && dialog != value) {
        dialog->hide();
        dialog->deleteLater();
    }
    dialog = value;
    if (dialog == nullptr) return;
    // A child widget, not a window of its own.
    dialog->setParent(this, Qt::Widget);
    dialog->adjustSize();
    Centre();
    dialog->show();
}

void MainDocViewOverlay::Centre()
{
    if (dialog == nullptr) return;
    const QSize s = dialog->size();
    dialog->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void MainDocViewOverlay::resizeEvent(QResizeEvent*) { Centre(); }

void MainDocViewOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(CurrentUITheme(), 32));
}

}  // namespace Corvane::Qira
