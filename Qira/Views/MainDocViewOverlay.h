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
    ~MainDocViewOverlay() override;

    // Shows dialog as a child, centred, and the overlay with it; the previous
    // dialog is hidden and deleted later. The overlay takes the dialog. With
    // none, the shown dialog goes (deleted later) and the overlay hides;
    // through a signal, only the shown dialog's own request counts. A shown
    // dialog deleted by its owner takes the overlay away with it.
    void SetDialog(QWidget* dialog);
    QWidget* GetDialog() const { return dialog; }

protected:
    // Keeps the overlay as large as its parent (never consumes the event).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The shown dialog finished: it goes and the overlay hides.
    void RemoveDialog();
    // The shown dialog was deleted: the tab is free again.
    void OnDialogDestroyed(QObject* object);

private:
    void Centre();
    void DropDialog();

    QPointer<QWidget> dialog;
};

}  // namespace Corvane::Qira
