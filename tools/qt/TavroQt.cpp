// tavro-qt: checks of the reader program from outside (the Qt side of
// tavro-tool, which stays free of Qt).
//
//   tavro-qt options FILE [--raw]
//     the fields of an option file as loading leaves them, one "name: value"
//     a line ("Options.UI.xml" is read as the UI options, any other file as
//     the main options); --raw prints the key=value map the settings reader
//     gives. A damaged file prints the defaults; exit 0.
//
//   tavro-qt open | render | info | outline | signatures | save ...
//     the reader's document objects on a file (tools/qt/DocumentCommands.h).

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <string>

#include "Qira/Common/XmlValues.h"
#include "tools/qt/DocumentCommands.h"
#include "Qira/Main/Application.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Options/XmlSettings.h"

using namespace Corvane::Qira;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tavro-qt options FILE [--raw]\n%s", TavroQt::kDocumentUsage);
    return 2;
}

void Line(const char* name, const QString& value)
{
    std::printf("%s: %s\n", name, value.toUtf8().constData());
}
QString Bool(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString List(const QStringList& l) { return QLatin1Char('[') + l.join(QStringLiteral("|")) + QLatin1Char(']'); }

int PrintRaw(const QString& path)
{
    QFile f(path);
    QSettings::SettingsMap map;
    if (f.open(QIODevice::ReadOnly)) ReadXmlSettings(f, map);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        std::printf("%s=%s\n", it.key().toUtf8().constData(), it.value().toString().toUtf8().constData());
    return 0;
}

int PrintUIOptions(const QString& path)
{
    CommonUIOptions& o = CommonUIOptions::GetInstance();
    o.Load(path);
    Line("UIScaleFactor", XML::DoubleToText(o.GetUIScaleFactor()));
    Line("ContentScaleFactor", XML::DoubleToText(o.GetContentScaleFactor()));
    Line("UITheme", QString::number(static_cast<int>(o.GetUITheme())));
    return 0;
}

int PrintMainOptions(const QString& path)
{
    MainUIOptions* o = MainUIOptions::GetInstance();
    o->Load(path);
    Line("ShowConversionOptionsCSVDialog", Bool(o->GetShowConversionOptionsCSVDialog()));
    Line("MainWindow/Geometry", QString::fromLatin1(o->GetMainWindowGeometry().toHex()));
    Line("MainWindow/State", QString::fromLatin1(o->GetMainWindowState().toHex()));
    Line("MainWindow/Width", QString::number(o->GetMainWindowSize().width()));
    Line("MainWindow/Height", QString::number(o->GetMainWindowSize().height()));
    Line("RecentFiles", List(o->GetRecentFiles()));
    Line("RecentSearches", List(o->GetRecentSearches()));
    Line("Conversion/OptionsCommonUnit", QString::number(GetConversionOptionsCommonUnit()));
    Line("PNIDToIgnore", o->GetPNIDToIgnore());
    Line("ReadApplyDocViewerPreferences", Bool(o->GetReadApplyDocViewerPreferences()));
    Line("UseViewerPreferencesForAllDocs", Bool(o->GetUseViewerPreferencesForAllDocs()));
    Line("ViewerPreferencesPageLayout", o->GetViewerPreferencesPageLayout());
    Line("ViewerPreferencesZoom", o->GetViewerPreferencesZoom());
    MainUIOptions::ReleaseInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) return Usage();
    if (args[1] == QLatin1String("options")) {
        if (args.size() > 4 || (args.size() == 4 && args[3] != QLatin1String("--raw"))) return Usage();
        const QString path = args[2];
        if (args.size() == 4) return PrintRaw(path);
        if (QFileInfo(path).fileName() == QLatin1String("Options.UI.xml")) return PrintUIOptions(path);
        return PrintMainOptions(path);
    }
    const int rc = TavroQt::RunDocumentCommand(args);
    if (rc == 2) return Usage();
    if (rc >= 0) return rc;
    return Usage();
}
