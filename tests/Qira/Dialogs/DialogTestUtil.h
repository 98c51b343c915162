#pragma once
// What the dialog tests share: running a modal dialog while a step acts on
// it from inside its event loop, and the colours of a dialog's two bands.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "../Widgets/WidgetTestUtil.h"

namespace Tavro::Test {

// The visible top-level dialog (the one a free function opened).
inline QDialog* VisibleDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) return d;
    return nullptr;
}

// Runs run() (which enters a modal loop) while act is called once with the
// dialog shown. When act leaves the dialog open it is rejected, so a fault
// fails the test instead of hanging it.
template <typename Run>
auto WhileModal(const std::function<void(QDialog*)>& act, Run run)
{
    QTimer::singleShot(0, [act] {
        QDialog* d = VisibleDialog();
        if (d == nullptr) {
            ADD_FAILURE() << "no dialog shown";
            return;
        }
        act(d);
        if (d->isVisible()) d->reject();
    });
    return run();
}

}  // namespace Tavro::Test
