#pragma once
// The layer over a document tab on which the dialogs of long operations
// (the "Opening..." progress of a file still being opened) are shown,
// centred inside the tab rather than as windows of their own.

#include <QPointer>
#include <QWidget>

namespace Corvane::Qira {

class MainDocViewOverlay : public QWidget {
    Q_OBJECT

public:
    explicit MainDocViewOverlay(QWidget* parent = nullptr);

    // Shows dialog (null: none) as a child, centred; the previous dialog is
    // hidden and deleted later. The overlay takes the dialog.
    void SetDialog(QWidget* dialog);
    QWidget* GetDialog() const { return dialog; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Centre();

    QPointer<QWidget> dialog;
};

}  // namespace Corvane::Qira
