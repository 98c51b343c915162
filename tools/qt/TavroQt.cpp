// tavro-qt: checks of the reader program from outside (the Qt side of
// tavro-tool, which stays free of Qt).
//
//   tavro-qt options FILE [--raw]
//     the fields of an option file as loading leaves them, one "name: value"
//     a line ("Options.UI.xml" is read as the UI options, any other file as
//     the main options); --raw prints the key=value map the settings reader
//     gives. A damaged file prints the defaults; exit 0.
//   tavro-qt options FILE.wmkt [--save OUT]
//     a watermark template's fields as loading leaves them; --save writes
//     them to OUT as a template (exit 1 when that fails).
//   tavro-qt options Options.PDFSigning.Signature.xml
//     the signing options file's values, one "name: value" a line.
//   tavro-qt wm-position ANCHOR PW PH MARGIN ANGLE W H
//     where a W x H watermark turned by ANGLE degrees (counter-clockwise)
//     puts its origin corner at ANCHOR on a PW x PH page: "X Y".
//
//   tavro-qt gallery [--theme dark|light] [--scale S]
//                    [--state normal|hover|pressed|disabled] -o OUT.png
//     one of each control of the widget kit in a fixed grid, grabbed into
//     OUT.png, and one "NAME: X Y W H" line per control. The scale is used
//     as given (the screen's size does not cap it).
//   tavro-qt shot --window [--theme dark|light] [--scale S] [--open FILE...] -o OUT.png
//     the main window offscreen (tools/qt/WindowShot.h).
//   tavro-qt grab FILE -o OUT.png [--page N] [--mode 0-3] [--zoom S|actual|fit-page|fit-width]
//                 [--rotate R] [--viewport WxH] [--tool hand|select|snapshot ...]
//                 [--annots] [--hover X Y] [--click X Y] [--keys "Tab Shift+Tab Escape Delete"]
//                 [--fields] [--focus NAME]
//     the document view alone offscreen (tools/qt/PageGrab.h).
//   tavro-qt annotate FILE OUT [--page N] [--zoom Z] [--rotate R] STEPS...
//     annotation tools and edits in a main document view offscreen, undo,
//     redo and copies saved between them (tools/qt/AnnotateCommand.h).
//   tavro-qt saveas FILE OUT [--edit]
//     the document view's Save As offscreen (tools/qt/SaveCommands.h).
//   tavro-qt print FILE -o OUT.pdf [--pages A-B|--current N] [--paper letter|a4] ...
//     the print controller into a PDF file or a CUPS queue (tools/qt/PrintCommands.h).
//   tavro-qt search FILE TEXT [--case] [--words]
//     find-next once round the document (tools/qt/SearchCommands.h).
//   tavro-qt thumbs FILE -o OUT.png [--zoom Z] [--height H] [--fields]
//     the thumbnail column offscreen (tools/qt/ThumbCommands.h).
//   tavro-qt copy FILE (--pages A-B | --rect P X Y W H)...
//     the copy command's text (tools/qt/CopyCommands.h).
//   tavro-qt annot-add | annots | groups | attachments | certs ...
//     new annotations, lookups, groups, attachments and certificates
//     (tools/qt/AnnotCommands.h).
//   tavro-qt actions FILE --page N [--run K ...] [--confirm yes|no]
//     the page's link actions run through the executer (tools/qt/ActionCommands.h).
//   tavro-qt docks FILE -o OUT.png [--left ...] [--right ...]... [--theme dark|light] [--switch-theme dark|light]...
//   tavro-qt panel FILE --signatures
//     the side panel docks and the signatures panel's cards
//     (tools/qt/PanelCommands.h).
//   tavro-qt panel FILE --outline ... | --attachments ...
//   tavro-qt attach FILE (--export ROW OUT | --save-all DIR | --open ROW --answer yes|no)
//     the outline and attachments panels (tools/qt/SidePanelCommands.h).
//   tavro-qt fill FILE OUT [NAME VALUE]... [--keys TEXT] [--undo N] [--redo N] [--decline-signed]
//            [--sign NAME --p12 FILE --p12-password PW]
//   tavro-qt focus-walk FILE N
//     filling fields through their items, and the field focus walk (tools/qt/FillCommands.h).
//   tavro-qt dialog NAME ... | progress --levels SCRIPT | properties FILE
//     the reader's dialogs driven step by step (tools/qt/DialogCommands.h).
//   tavro-qt download NAME... | resource NAME | banner | notification [--host H] ...
//     downloaded content: the web-content downloader, the missing-resource
//     handler, the tool-bar banner and notification (tools/qt/WebContentCommands.h).
//   tavro-qt open | render | info | outline | signatures | save ...
//     the reader's document objects on a file (tools/qt/DocumentCommands.h).

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

#include "Qira/Common/XmlValues.h"
#include "tools/qt/ActionCommands.h"
#include "tools/qt/AnnotCommands.h"
#include "tools/qt/CommandScale.h"
#include "tools/qt/FieldCommands.h"
#include "tools/qt/FillCommands.h"
#include "tools/qt/CopyCommands.h"
#include "tools/qt/DialogCommands.h"
#include "tools/qt/DocumentCommands.h"
#include "tools/qt/AnnotateCommand.h"
#include "tools/qt/PageGrab.h"
#include "tools/qt/PanelCommands.h"
#include "tools/qt/PrintCommands.h"
#include "tools/qt/WebContentCommands.h"
#include "tools/qt/SaveCommands.h"
#include "tools/qt/SearchCommands.h"
#include "tools/qt/SidePanelCommands.h"
#include "tools/qt/ThumbCommands.h"
#include "tools/qt/WindowShot.h"
#include "Qira/Main/Application.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Options/XmlSettings.h"
#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "bast/Error.h"
#include "bast/XML.h"
#include "Qira/Widgets/WidgetGallery.h"

using namespace Corvane::Qira;

namespace {

// The commands over the reader's views, panels and dialogs.
const char* const kWindowUsage =
    "       tavro-qt options Options.PDFSigning.Signature.xml\n"
    "       tavro-qt grab FILE -o OUT.png [--page N] [--mode 0-3] [--zoom S|actual|fit-page|fit-width] [--rotate R]\n"
    "                [--viewport WxH] [--search TEXT] [--tool hand|select|snapshot [--drag X Y DX DY]\n"
    "                [--clipboard OUT2.png]] [--fields [--focus NAME]] [--annots [--hover X Y] [--click X Y]\n"
    "                [--keys KEY...]]\n"
    "       tavro-qt thumbs FILE -o OUT.png [--zoom Z] [--height H] [--fields]\n"
    "       tavro-qt print FILE -o OUT.pdf [--pages A-B|--current N] [--paper letter|a4] [--landscape] [--dpi N]\n"
    "                [--cancel-after K] [--printer NAME]\n"
    "       tavro-qt fill FILE OUT [NAME VALUE]... [--keys TEXT] [--undo N] [--redo N] [--decline-signed]\n"
    "                [--sign NAME --p12 FILE --p12-password PW]\n"
    "       tavro-qt focus-walk FILE N\n"
    "       tavro-qt docks FILE -o OUT.png [--left thumbs|outline|attachments|collapsed]\n"
    "                [--right annotations|signatures|features|collapsed]... [--theme dark|light]\n"
    "                [--switch-theme dark|light]...\n"
    "       tavro-qt panel FILE --signatures|--outline|--attachments|--annotations|--features ...\n"
    "       tavro-qt attach FILE (--export ROW OUT | --save-all DIR | --open ROW --answer yes|no)\n"
    "       tavro-qt saveas FILE OUT [--edit]\n"
    "       tavro-qt search FILE TEXT [--case] [--words]\n"
    "       tavro-qt copy FILE (--pages A-B | --rect P X Y W H)...\n"
    "       tavro-qt dialog NAME [--answer STEP]... [--theme dark|light] [--scale S] [-o OUT.png] [--text T]\n"
    "                [--errors N] [--buttons 3|11] [--focus N] [--file PATH] [--open FILE] [--pages N --current K]\n"
    "                [--zoom MODE,FACTOR] [--page N] [--store DIR]\n"
    "       tavro-qt progress --levels SCRIPT [--range MIN,MAX] [--no-cancel]\n"
    "       tavro-qt properties FILE\n";

int Usage()
{
    std::fprintf(stderr,
                 "usage: tavro-qt options FILE [--raw]\n"
                 "       tavro-qt options FILE.wmkt [--save OUT]\n"
                 "       tavro-qt wm-position ANCHOR PW PH MARGIN ANGLE W H\n"
                 "       tavro-qt gallery [--theme dark|light] [--scale S] "
                 "[--state normal|hover|pressed|disabled] -o OUT.png\n%s%s%s%s%s",
                 TavroQt::kDocumentUsage, TavroQt::kAnnotUsage, TavroQt::kFieldUsage, TavroQt::kWebContentUsage,
                 kWindowUsage);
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
    Line("UIScaleFactor", XML::DoubleToText(o.GetUIScaleFactorOption()));
    Line("ContentScaleFactor", XML::DoubleToText(o.GetContentScaleFactorOption()));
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

int Gallery(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    UITheme theme = UITheme::Dark;
    double scale = 1;
    WidgetGallery::State state = WidgetGallery::State::Normal;
    QString out;
    for (int i = 2; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return Usage();
        const QString& name = args[i];
        const QString& value = args[++i];
        if (name == QLatin1String("--theme")) {
            if (value == QLatin1String("dark")) theme = UITheme::Dark;
            else if (value == QLatin1String("light")) theme = UITheme::Light;
            else return Usage();
        } else if (name == QLatin1String("--scale")) {
            bool ok = false;
            scale = value.toDouble(&ok);
            if (!ok || !(scale >= 0.5 && scale <= 4)) return Usage();
        } else if (name == QLatin1String("--state")) {
            if (!WidgetGallery::ParseState(value, &state)) return Usage();
        } else if (name == QLatin1String("-o")) {
            out = value;
        } else {
            return Usage();
        }
    }
    if (out.isEmpty()) return Usage();
    TavroQt::UseUncappedScale(scale);
    CommonUIOptions::GetInstance().SetUITheme(theme);
    WidgetGallery gallery;
    gallery.resize(gallery.sizeHint());
    gallery.show();
    gallery.SetState(state);
    QCoreApplication::processEvents();
    if (!gallery.grab().save(out, "PNG")) {
        std::fprintf(stderr, "tavro-qt: %s: cannot write the picture\n", out.toUtf8().constData());
        return 1;
    }
    std::fputs(gallery.Geometry().toUtf8().constData(), stdout);
    return 0;
}

int PrintWatermarkTemplate(const QString& path, const QString& saveTo)
{
    WatermarkOptions o;
    o.Load(path);
    Line("Type", QString::number(o.GetType()));
    Line("ImagePath", o.GetImagePath());
    Line("ImageScale", QString::number(o.GetImageScale()));
    Line("Text", o.GetText());
    Line("Alignment", QString::number(o.GetTextAlignment()));
    Line("LineSpacing", XML::DoubleToText(o.GetLineSpacing()));
    Line("FontName", o.GetFontName());
    Line("FontSize", XML::DoubleToText(o.GetFontSize()));
    Line("Color", o.GetTextColor().name(QColor::HexArgb));
    Line("Opacity", QString::number(o.GetOpacity()));
    Line("AngleDegsCCW", QString::number(o.GetAngle()));
    Line("MarginRatio", QString::number(o.GetMarginRatio()));
    Line("Anchor", QString::number(o.GetAnchor()));
    if (!saveTo.isEmpty() && !o.Save(saveTo)) {
        std::fprintf(stderr, "tavro-qt: %s: cannot write the template\n", saveTo.toUtf8().constData());
        return 1;
    }
    return 0;
}

// The program only writes this file; the values are read here for checks.
int PrintSigningOptions(const QString& path)
{
    try {
        const Corvane::Bast::XML::Doc doc(path.toStdWString());
        const Corvane::Bast::XML::Node signature =
            doc.GetRootNode().Get(L"Options").Get(L"PDFEditing").Get(L"Signing").Get(L"Signature");
        for (const char* name : {"ImagePath", "SigningType", "IssuedTo", "IssuedBy", "SerialNo"}) {
            QString value;
            XML::GetVar(signature, QString::fromLatin1(name), value);
            Line(name, value);
        }
    } catch (const Corvane::Bast::Errors&) {
        std::fprintf(stderr, "tavro-qt: %s: not a signing options file\n", path.toUtf8().constData());
        return 1;
    }
    return 0;
}

int WatermarkPosition(const QStringList& args)
{
    if (args.size() != 9) return Usage();
    double v[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        v[i] = args[i + 2].toDouble(&ok);
        if (!ok) return Usage();
    }
    const QPointF p = AddWatermarkDialog::GetWatermarkPosition(
        static_cast<int>(v[0]), QSize(static_cast<int>(v[1]), static_cast<int>(v[2])), v[3],
        v[4] * 0.017453292519943295, QSize(static_cast<int>(v[5]), static_cast<int>(v[6])));
    std::printf("%.6f %.6f\n", p.x(), p.y());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "gallery") return Gallery(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "shot") return TavroQt::WindowShot(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "grab") return TavroQt::PageGrab(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "annotate") return TavroQt::Annotate(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "actions") return TavroQt::ActionsProgram(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "saveas") return TavroQt::SaveAs(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "print") return TavroQt::PrintCommand(argc, argv);
    for (const char* c : {"download", "resource", "banner", "notification"})
        if (argc >= 2 && std::string(argv[1]) == c) return TavroQt::WebContentCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "search") return TavroQt::RunSearchCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "thumbs") return TavroQt::ThumbCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "fields") return TavroQt::FieldItemsCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "reset") return TavroQt::FieldResetCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "submit") return TavroQt::FieldSubmitCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "field-request") return TavroQt::FieldRequestCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "copy") return TavroQt::CopyCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "docks") return TavroQt::DocksCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "panel") return TavroQt::PanelCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "attach") return TavroQt::AttachCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "focus-walk") return TavroQt::FocusWalkCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "fill") return TavroQt::FillCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "dialog") return TavroQt::DialogCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "progress") return TavroQt::ProgressCommand(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "properties") return TavroQt::PropertiesCommand(argc, argv);
    QCoreApplication app(argc, argv);
    // What these commands log (a damaged options file, for one) goes to the
    // log file without taking the standard output they print on.
    MessagesLogger::SetRedirectStdout(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) return Usage();
    if (args[1] == QLatin1String("wm-position")) return WatermarkPosition(args);
    if (args[1] == QLatin1String("options") && args[2].endsWith(QLatin1String(".wmkt"), Qt::CaseInsensitive)) {
        if (args.size() == 3) return PrintWatermarkTemplate(args[2], QString());
        if (args.size() == 5 && args[3] == QLatin1String("--save")) return PrintWatermarkTemplate(args[2], args[4]);
        return Usage();
    }
    if (args[1] == QLatin1String("options")) {
        if (args.size() > 4 || (args.size() == 4 && args[3] != QLatin1String("--raw"))) return Usage();
        const QString path = args[2];
        if (args.size() == 3 && QFileInfo(path).fileName() == QLatin1String("Options.PDFSigning.Signature.xml"))
            return PrintSigningOptions(path);
        if (args.size() == 4) return PrintRaw(path);
        if (QFileInfo(path).fileName() == QLatin1String("Options.UI.xml")) return PrintUIOptions(path);
        return PrintMainOptions(path);
    }
    const int fieldRc = TavroQt::RunFieldCommand(args);
    if (fieldRc == 2) return Usage();
    if (fieldRc >= 0) return fieldRc;
    const int annotRc = TavroQt::RunAnnotCommand(args);
    if (annotRc == 2) return Usage();
    if (annotRc >= 0) return annotRc;
    const int rc = TavroQt::RunDocumentCommand(args);
    if (rc == 2) return Usage();
    if (rc >= 0) return rc;
    return Usage();
}
