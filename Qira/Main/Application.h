#pragma once
// The program's Qt application object: registers the value types of queued
// signals, names the application and registers the XML settings format.
// Exceptions that escape an event handler or slot are logged and shown to the
// user instead of ending the process; off the GUI thread the dialog is queued
// to the GUI thread.

#include <QApplication>
#include <QSettings>

#include <functional>

namespace Corvane::Bast {
class Errors;
}

namespace Corvane::Qira {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* GetInstance();
    QSettings::Format GetXmlSettingsFormat() const { return settingsFormat; }

    bool notify(QObject* receiver, QEvent* event) override;

    // What shows a caught error to the user (the error dialog by default;
    // tests record the texts instead). Called on the GUI thread.
    using ErrorPresenter = std::function<void(const QString& text)>;
    static void SetErrorPresenter(ErrorPresenter presenter);

private:
    void Present(const QString& text, const Bast::Errors* errors = nullptr);

    QSettings::Format settingsFormat;
};

}  // namespace Corvane::Qira
