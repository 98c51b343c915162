#pragma once
// The main window: titled with the program's name, filled with the theme's
// window colour; it remembers its geometry and the recent files on close.

#include <QMainWindow>

#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The largest side of a window when no screen tells its work area.
    static constexpr int kMaxWindowSide = 8192;

    explicit MainWindow(QWidget* parent = nullptr);

    // Applies the current theme's colours.
    void ApplyTheme();
    // A theme change (stored in the options first): the window's colours,
    // then every themed descendant, depth first.
    void ApplyUITheme(UITheme theme);

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace Corvane::Qira
