#pragma once
// The themed frame of the reader's ordinary dialogs: the window icon, a
// vertical main layout that the derived constructor fills, a row of buttons
// at the bottom, and a two-tone background from the current UI theme (the
// upper area in colour role 7, the band behind the buttons in role 9).
//
// A derived constructor fills MainLayout() first and calls AddButtonBar
// last; the dialog then keeps the size its contents ask for.

#include <QDialog>

#include "Qira/Widgets/UIThemedWidget.h"

class QPaintEvent;
class QVBoxLayout;

namespace Corvane::Qira {

class Dialog : public QDialog, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    // The height of the lower band before scaling.
    static constexpr int kButtonBandHeight = 46;
    // The upper area's and the lower band's colour roles.
    static constexpr UIColorRole kUpperRole = 7;
    static constexpr UIColorRole kBandRole = 9;

    explicit Dialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Dialog() override;

    // Appends the bottom row (left widget, a stretch, then the right-hand
    // widgets in the order given; any of them may be null) and installs the
    // main layout with a fixed size.
    void AddButtonBar(QWidget* left, QWidget* right1, QWidget* right2 = nullptr, QWidget* right3 = nullptr,
                      QWidget* right4 = nullptr);

    void SetUITheme(UITheme theme) override;

    QVBoxLayout* MainLayout() const { return mainLayout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* mainLayout;
    // Owned until AddButtonBar installs it on the dialog.
    bool layoutInstalled = false;
};

}  // namespace Corvane::Qira
