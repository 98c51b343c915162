#pragma once
// The main controller: owns the main window and saves the option files when
// it is destroyed. Documents, actions and the start page come with the
// reader window.

#include <QObject>
#include <QString>

#include <memory>

namespace Corvane::Qira {

class MainWindow;

class MainController : public QObject {
    Q_OBJECT

public:
    MainController();
    ~MainController() override;

    MainWindow* GetMainWindow() const { return window.get(); }

public slots:
    // The file is logged (never the password) and otherwise not opened yet.
    void OnOpenFileRequested(const QString& filePath, const QString& password);
    // Closes the main window, so that the event loop ends and shut-down runs.
    void OnTerminationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<MainWindow> window;
};

}  // namespace Corvane::Qira
