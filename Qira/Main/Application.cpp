#include "Qira/Main/Application.h"

#include <QMetaObject>
#include <QMetaType>
#include <QThread>

#include <exception>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/Product.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/XmlSettings.h"
#include "Qira/Wrappers/PdfFont.h"
#include "bast/Error.h"
#include "bast/Product.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kNotify = "Corvane::Qira::Application::notify";

Application::ErrorPresenter& Presenter()
{
    static Application::ErrorPresenter presenter;
    return presenter;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The value types that travel in queued signals so far; the document
    // types join with the document wrappers.
    qRegisterMetaType<Bast::Errors>("Corvane::Bast::Errors");
    qRegisterMetaType<Bast::Errors>("BastErrors");
    qRegisterMetaType<UITheme>("Qira::UITheme");
    PdfFont::RegisterMetaTypes();

    setApplicationName(QString::fromUtf8(kProductName));
    setApplicationVersion(QStringLiteral("%1").arg(kApplicationVersion));
    setOrganizationName(QString::fromUtf8(Bast::kOrganisationLegalName));
    settingsFormat = Qira::GetXmlSettingsFormat();
}

Application::~Application() = default;

Application* Application::GetInstance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::SetErrorPresenter(ErrorPresenter presenter) { Presenter() = std::move(presenter); }

void Application::Present(const QString& text)
{
    auto show = [text]() {
        if (Presenter()) Presenter()(text);
        else ErrorMessageDialog::ShowMessage(text, nullptr);
    };
    if (QThread::currentThread() == thread()) show();
    else QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Bast::Errors& e) {
        const QString text = ErrorsToQString(e);
        LogMessage(LOG_AT(kNotify), text);
        Present(text);
    } catch (const std::exception&) {
        const QString text = ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), kNotify, __LINE__));
        LogMessage(LOG_AT(kNotify), text);
        Present(text);
    } catch (...) {
        LogMessage(LOG_AT(kNotify), QStringLiteral("NOTIFY: Some unknown error has been detected"));
        Present(QStringLiteral("Unknown error has been detected"));
    }
    return false;
}

}  // namespace Corvane::Qira
