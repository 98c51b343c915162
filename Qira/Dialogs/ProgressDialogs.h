#pragma once
// The compact progress panels long operations report through: a bar with a
// percentage, a message with animated dots, and Cancel and close buttons
// that ask the operation to stop. A panel is embedded by its owner (the
// document view's overlay, the opening tab) and finished with accept().
//
// The panel keeps a stack of messages, one per progress level the monitor
// opened, so that a nested operation's message gives way to its caller's
// when it ends. After a cancel the label keeps "Cancelling..." whatever the
// monitor reports.

#include <QDialog>
#include <QString>
#include <QVector>

#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/UIThemedWidget.h"

class QHBoxLayout;
class QPaintEvent;

namespace Corvane::Qira {

class ProgressDialog : public QDialog, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    ProgressDialog(const QString& message, QWidget* parent = nullptr);
    ~ProgressDialog() override;

    void SetUITheme(UITheme theme) override;

    bool IsAborted() const { return aborted; }
    const QVector<QString>& Messages() const { return messages; }
    Progress::StandardButton* CancelButton() const { return cancelButton; }
    Progress::ProgressBar* Bar() const { return bar; }
    Progress::ProgressLabel* Percentage() const { return percentage; }
    Progress::AnimatedDotsLabel* MessageLabel() const { return messageLabel; }
    Progress::CloseButton* CloseButton() const { return closeButton; }

signals:
    // Emitted once, when the user cancels.
    void Aborted();

public slots:
    void OnProgressShow();
    void OnProgressSetProgress(int value);
    void OnProgressSetMessage(const QString& text);
    void OnProgressHide();

protected:
    // Installs the layout and starts the message animation; every subclass
    // constructor calls it.
    void FinishLayout();
    // The bar's and the percentage's range.
    void SetRange(int minimum, int maximum);
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnAbort();

private:
    void SetValue(int value);
    void ShowMessage(const QString& text);

    QVector<QString> messages;
    bool aborted = false;
    Progress::StandardButton* cancelButton;
    Progress::ProgressBar* bar;
    Progress::ProgressLabel* percentage;
    Progress::AnimatedDotsLabel* messageLabel;
    Progress::CloseButton* closeButton;
    QHBoxLayout* mainLayout;
};

class ConversionProgressDialog : public ProgressDialog {
    Q_OBJECT

public:
    ConversionProgressDialog(const QString& message, bool cancellable, QWidget* parent = nullptr);

    // Connects a progress monitor's four signals to the panel (queued when
    // they come from a worker thread) and the panel's Aborted() directly to
    // the monitor's OnProcessAbort().
    static void ConnectProgressCore(ProgressDialog* panel, QObject* source);

public slots:
    void OnConversionFinished();
};

// The panel of a document being opened ("Opening...").
class ListeningProgressDialog : public ConversionProgressDialog {
    Q_OBJECT

public:
    ListeningProgressDialog(bool cancellable, QWidget* parent = nullptr);

    void SetFilePath(const QString& path) { filePath = path; }
    const QString& GetFilePath() const { return filePath; }

private:
    QString filePath;
};

class GeneralProgressDialog : public ProgressDialog {
    Q_OBJECT

public:
    GeneralProgressDialog(const QString& message, QWidget* parent = nullptr);

public slots:
    void OnProcessFinished();
};

// A panel with its own range (printing: 0 to the number of pages).
class TrivialProgressDialog : public ProgressDialog {
    Q_OBJECT

public:
    TrivialProgressDialog(int minimum, int maximum, const QString& message, QWidget* parent = nullptr);

public slots:
    void OnProcessFinished();
};

}  // namespace Corvane::Qira
