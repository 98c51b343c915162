#include "Qira/Main/Application.h"

#include <QMetaObject>
#include <QMetaType>
#include <QThread>

#include <exception>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/Product.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/XmlSettings.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/QiraGeometry.h"
#include "varn/dal/Document.h"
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

// Registers T under name as signal signatures spell it.
template <class T>
int RegisterValueType(const char* name)
{
    return qRegisterMetaType<T>(QMetaObject::normalizedType(name).constData());
}

// Registers T under its qualified name, then alias as another name of it.
template <class T>
void RegisterAlias(const char* qualified, const char* alias)
{
    const int id = RegisterValueType<T>(qualified);
    const QByteArray name = QMetaObject::normalizedType(alias);
    if (QMetaType::type(name.constData()) == QMetaType::UnknownType) QMetaType::registerNormalizedTypedef(name, id);
}

// The value types that travel in queued signals between the program's
// threads, under the names their signals use. A type with a declared
// meta-type is first known under its qualified name, so that the short
// names are aliases of it.
void RegisterQueuedValueTypes()
{
    RegisterValueType<std::shared_ptr<RenderingJob>>("std::shared_ptr<Corvane::Qira::RenderingJob>");
    RegisterAlias<Bast::Errors>("Corvane::Bast::Errors", "BastErrors");
    RegisterValueType<OffsetXUS>("QiraOffsetXUS");
    RegisterValueType<SizeXUS>("QiraSizeXUS");
    RegisterValueType<PointXUS>("QiraPointXUS");
    RegisterValueType<VectorXUS>("QiraVectorXUS");
    RegisterValueType<RectXUS>("QiraRectXUS");
    RegisterValueType<RectAltXUS>("QiraRectAltXUS");
    RegisterValueType<PositionXUS>("QiraPositionXUS");
    RegisterAlias<Varn::DAL::Document::Ptr>("Corvane::Varn::DAL::Document::Ptr", "VarnDALDocumentPtr");
    PdfFont::RegisterMetaTypes();
    RegisterValueType<DashPattern>("Qira::DashPattern");
    RegisterValueType<PDFActionPtr>("QiraPDFActionPtr");
    RegisterValueType<InteractionMode>("Qira::InteractionMode");
    RegisterValueType<Zoom>("Qira::Zoom");
    RegisterValueType<QVector<QImage>>("QVector<QImage>");
    RegisterAlias<ImageVector>("QVector<QVector<QImage> >", "Qira::ImageVector");
    RegisterValueType<UITheme>("Qira::UITheme");
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    RegisterQueuedValueTypes();

    setApplicationName(QString::fromUtf8(kProductName));
    setApplicationVersion(QStringLiteral("%1").arg(kApplicationVersion));
    setOrganizationName(QString::fromUtf8(Bast::kOrganisationLegalName));
    settingsFormat = Qira::GetXmlSettingsFormat();
}

Application::~Application() = default;

Application* Application::GetInstance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::SetErrorPresenter(ErrorPresenter presenter) { Presenter() = std::move(presenter); }

void Application::Present(const QString& text, const Bast::Errors* errors)
{
    // An error list gets the error dialog, which puts it in words; anything
    // else the message dialog.
    std::shared_ptr<const Bast::Errors> kept = errors != nullptr ? std::make_shared<const Bast::Errors>(*errors) : nullptr;
    auto show = [text, kept]() {
        if (Presenter()) Presenter()(text);
        else if (kept) ErrorMessageDialog::ShowError(*kept, nullptr);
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
        Present(text, &e);
    } catch (const std::exception&) {
        const Bast::Errors unknown(ToErrorInfo(ERR_UNKNOWN), kNotify, __LINE__, std::wstring(), std::wstring(),
                                   std::wstring(), std::wstring());
        const QString text = ErrorsToQString(unknown);
        LogMessage(LOG_AT(kNotify), text);
        Present(text, &unknown);
    } catch (...) {
        LogMessage(LOG_AT(kNotify), QStringLiteral("NOTIFY: Some unknown error has been detected"));
        Present(QStringLiteral("Unknown error has been detected"));
    }
    return false;
}

}  // namespace Corvane::Qira
