#include "Qira/Views/MainDocViewOverlay.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

namespace Corvane::Qira {

MainDocViewOverlay::MainDocViewOverlay(QWidget* parent) : QWidget(parent)
{
    if (parent != nullptr) parent->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

MainDocViewOverlay::~MainDocViewOverlay()
{
    // The dialog goes with the overlay's children: no word back from it.
    if (dialog != nullptr) disconnect(dialog, nullptr, this, nullptr);
}

bool MainDocViewOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Only while the overlay still lies over the widget it was made for (a
    // tab page's overlay is reparented into the tab stack, which sizes it).
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setFixedSize(static_cast<QResizeEvent*>(event)->size());
    return false;
}

void MainDocViewOverlay::SetDialog(QWidget* value)
{
    if (value == nullptr) {
        // A request through a signal counts only from the shown dialog.
        QObject* from = sender();
        if (dialog != nullptr && (from == nullptr || from == dialog)) DropDialog();
        return;
    }
    if (dialog != nullptr && dialog != value) {
        disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    dialog = value;
    // A child widget, not a window of its own.
    dialog->setParent(this, Qt::Widget);
    // Sized to its contents as a shown widget is, unless its owner sized it.
    if (!dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
    Centre();
    if (auto* d = qobject_cast<QDialog*>(dialog.data())) connect(d, &QDialog::finished, this, &MainDocViewOverlay::RemoveDialog);
    connect(dialog, &QObject::destroyed, this, &MainDocViewOverlay::OnDialogDestroyed);
    dialog->show();
    show();
    raise();
}

void MainDocViewOverlay::RemoveDialog()
{
    QObject* from = sender();
    if (dialog != nullptr && (from == nullptr || from == dialog)) DropDialog();
}

void MainDocViewOverlay::OnDialogDestroyed(QObject* object)
{
    if (dialog != nullptr && dialog.data() != object) return;
    dialog = nullptr;
    hide();
}

void MainDocViewOverlay::DropDialog()
{
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    dialog->deleteLater();
    dialog = nullptr;
    hide();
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
    p.fillRect(rect(), Qt::transparent);
}

}  // namespace Corvane::Qira
