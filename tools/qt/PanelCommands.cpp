/*
 * Runs the docks and panel commands, both over a real main window that is driven without a user.
 * Each entry point hands a runner to RunProgram; the runner parses the arguments, opens the file
 * through OpenInMainWindow and then works on the window's panels and prints what they show. That
 * opening has to succeed first, since the window, its panels and the current view are used
 * straight after it. A runner answers 2 for bad arguments, and the entry point turns that into the
 * usage text. The panel command passes four of its five modes on to other functions and prints the
 * signature cards itself.
 */
#include "tools/qt/PanelCommands.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/Startup.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "tools/qt/DocumentCommands.h"
#include "tools/qt/SidePanelCommands.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

}  // namespace

// The hooks set here are not taken down on return. A caller that wants messages elsewhere has to
// install its own display after this call, since one set earlier is replaced.
bool OpenInMainWindow(MainController& controller, const QString& file)
{
    // No modal dialog offscreen: every error and message goes to standard
    // error.
    ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) { PrintError(QStringLiteral("message: ") + text); });
    // Answers false and leaves the password string untouched, so a file that asks for a password
    // gets none from here.
    SetPasswordPrompt([](const QString&, bool, QString&) { return false; });
    SetOpenErrorPrompt([](const QString& name, const Corvane::Bast::Errors&, bool) {
        PrintError(name + QStringLiteral(": could not be opened"));
    });
    // The loop ends at whichever comes first, the finishing signal or the timer.
    QEventLoop loop;
    QObject::connect(&controller, &MainController::OpeningsFinished, &loop, &QEventLoop::quit);
    // A file that never finishes opening does not hold the tool forever.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    controller.OnOpenFilesRequested({{file, QString()}});
    // Waits only while the dispatcher still counts a factory. quit() on a loop that is not running
    // has no effect, so entering the loop after the openings had already ended would sit there
    // until the two-minute timer.
    if (controller.GetDispatcher()->GetFactoryCount() > 0) loop.exec();
    controller.GetMainWindow()->show();
    // The queued start-panel choice and dock sizes.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The current view decides about success. A timeout and a refused file both end here, without
    // being told apart.
    if (controller.GetCurrentView() == nullptr) {
        PrintError(file + QStringLiteral(": no document tab"));
        return false;
    }
    return true;
}

namespace {

// Coordinates are mapped to the window, so they can be compared with the grabbed picture. A widget
// of 300 x 500 at (10, 40) of the window, named "left", gives "dock left: 10 40 300 500".
QString Geometry(const char* name, const QWidget* widget, const QWidget* window)
{
    // isVisible() is also false when a parent is hidden, so the stack of a hidden dock is reported
    // as hidden too. A null widget is treated alike.
    if (widget == nullptr || !widget->isVisible()) return QStringLiteral("dock %1: hidden").arg(QLatin1String(name));
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return QStringLiteral("dock %1: %2 %3 %4 %5")
        .arg(QLatin1String(name))
        .arg(at.x())
        .arg(at.y())
        .arg(widget->width())
        .arg(widget->height());
}

// Chooses a left panel as a click on its tab would: a collapsed stack
// expands; the shown one stays.
void ChooseLeft(LeftSidePanels& dock, const QString& choice)
{
    // The click goes out only while the stack is visible, so a panel that is collapsed already is
    // left alone.
    if (choice == QLatin1String("collapsed")) {
        if (dock.GetPanelStack()->isVisible()) dock.OnCollapseClicked();
        return;
    }
    // Thumbnails take whatever is left over; RunDocks lets only the four known words through.
    const int index = choice == QLatin1String("outline")       ? LeftSidePanels::kOutline
                      : choice == QLatin1String("attachments") ? LeftSidePanels::kAttachments
                                                               : LeftSidePanels::kThumbnails;
    // isHidden() looks at the stack's own flag and not at its parents, so this asks whether the
    // stack itself was collapsed.
    if (dock.GetPanelStack()->isHidden() || dock.GetPanelStack()->currentIndex() != index)
        dock.SetCurrentStackIndex(index);
}

// Same idea as ChooseLeft, but the tab is asked for through the panels' SetCurrentTab instead of a
// call on the dock.
void ChooseRight(RightSidePanels& dock, const QString& choice)
{
    ConversionPanels* panels = dock.GetConversionPanels();
    if (choice == QLatin1String("collapsed")) {
        // Choosing the selected tab again hides the stack.
        if (panels->GetPanelStack()->isVisible()) emit panels->SetCurrentTab(panels->GetPanelStack()->currentIndex());
        return;
    }
    // Tab positions: annotations 0, signatures 1, features 2.
    const int index = choice == QLatin1String("signatures") ? 1 : (choice == QLatin1String("features") ? 2 : 0);
    // Asking for the tab that is already shown would hide the stack, which the branch above relies
    // on, so that case is skipped here.
    if (panels->GetPanelStack()->isHidden() || panels->GetPanelStack()->currentIndex() != index)
        emit panels->SetCurrentTab(index);
}

int RunDocks(Application&, const QStringList& args)
{
    QString file, out, left;
    // The right dock's steps in order: a panel, "collapsed", or a live theme
    // switch ("theme:dark", "theme:light") as the footer's button makes it.
    QStringList rightSteps;
    UITheme theme = UITheme::Dark;
    // These words are checked while parsing. An unknown one, as in "--left foo", matches no branch
    // and ends in the usage error.
    static const QStringList lefts = {QStringLiteral("thumbs"), QStringLiteral("outline"), QStringLiteral("attachments"),
                                      QStringLiteral("collapsed")};
    static const QStringList rights = {QStringLiteral("annotations"), QStringLiteral("signatures"),
                                       QStringLiteral("features"), QStringLiteral("collapsed")};
    // Starts behind the program name and the command word.
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option counts only with a word after it, so a trailing "-o" is a usage error.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("-o") && hasValue) out = args[++i];
        else if (a == QLatin1String("--left") && hasValue && lefts.contains(args[i + 1])) left = args[++i];
        else if (a == QLatin1String("--right") && hasValue && rights.contains(args[i + 1])) rightSteps << args[++i];
        else if (a == QLatin1String("--switch-theme") && hasValue &&
                 (args[i + 1] == QLatin1String("dark") || args[i + 1] == QLatin1String("light")))
            rightSteps << QStringLiteral("theme:") + args[++i];
        else if (a == QLatin1String("--theme") && hasValue && args[i + 1] == QLatin1String("light"))
            theme = UITheme::Light, ++i;
        else if (a == QLatin1String("--theme") && hasValue && args[i + 1] == QLatin1String("dark")) ++i;
        else if (!a.startsWith(QLatin1Char('-')) && file.isEmpty()) file = a;
        else return 2;
    }
    if (file.isEmpty() || out.isEmpty()) return 2;
    // Set before the controller exists, so that code reading the option while the window is built
    // already finds the chosen theme.
    CommonUIOptions::GetInstance().SetUITheme(theme);
    MainController controller;
    if (!OpenInMainWindow(controller, file)) return 1;
    MainWindow* window = controller.GetMainWindow();
    window->ApplyUITheme(theme);
    if (!left.isEmpty()) ChooseLeft(*window->GetLeftSidePanels(), left);
    // Steps run in the order given and are settled one by one, because ChooseRight decides by the
    // visibility and index that the step before may still be changing.
    for (const QString& step : rightSteps) {
        if (step.startsWith(QLatin1String("theme:")))
            controller.OnChangeUITheme(step == QLatin1String("theme:light") ? UITheme::Light : UITheme::Dark);
        else
            ChooseRight(*window->GetRightSidePanels(), step);
        SettleEvents();
    }
    // Needed even without a right step: the choice on the left has to take effect before the grab.
    SettleEvents();
    // The picture is taken before any geometry line is printed, so a failed write leaves standard
    // output without results.
    if (!window->grab().save(out, "PNG")) {
        PrintError(out + QStringLiteral(": cannot write the picture"));
        return 1;
    }
    LeftSidePanels* l = window->GetLeftSidePanels();
    RightSidePanels* r = window->GetRightSidePanels();
    PrintLine(Geometry("left", l, window));
    PrintLine(Geometry("left-tabs", l->GetTabBar(), window));
    PrintLine(Geometry("left-stack", l->GetPanelStack(), window));
    PrintLine(Geometry("right", r, window));
    PrintLine(Geometry("right-tabs", r->GetConversionPanels()->GetTabBar(), window));
    PrintLine(Geometry("right-stack", r->GetConversionPanels()->GetPanelStack(), window));
    std::fflush(stdout);
    window->close();
    return 0;
}

// The mode word is looked for anywhere in the arguments and in a fixed order, so with two of them
// the one tested first takes the call. Features is the mode that needs neither a file nor a
// controller.
int RunPanel(Application&, const QStringList& args)
{
    if (args.contains(QStringLiteral("--outline"))) {
        MainController controller;
        return OutlinePanelCommand(controller, args);
    }
    if (args.contains(QStringLiteral("--features"))) return FeaturesPanelCommand(args);
    if (args.contains(QStringLiteral("--annotations"))) {
        MainController controller;
        return AnnotationsPanelCommand(controller, args);
    }
    if (args.contains(QStringLiteral("--attachments"))) {
        MainController controller;
        return AttachmentsPanelCommand(controller, args);
    }
    // Signatures takes exactly one shape: program, "panel", FILE, "--signatures", which makes four
    // arguments.
    if (args.size() != 4 || args[3] != QLatin1String("--signatures")) return 2;
    MainController controller;
    if (!OpenInMainWindow(controller, args[2])) return 1;
    MainWindow* window = controller.GetMainWindow();
    SigCardsContainerWidget* column = window->GetRightSidePanels()->GetPDFDigitalSignaturesPanel()->GetCardColumn();
    // Without a card column nothing is printed and the result is still 0.
    if (column != nullptr)
        for (SignatureCardWidget* card : column->GetCards()) {
            const SignatureInfo& record = card->GetRecord();
            const QString signer = card->GetTop()->GetSignerText();
            // "modified: yes" says no more than that the signature does not cover the whole
            // document. The last three values go in through a single arg() call, which fills them
            // in one pass, so a signer name containing "%4" is not filled in again.
            PrintLine(QStringLiteral("%1: %2 signer: %3 time: %4 modified: %5")
                      .arg(card->GetFieldName())
                      .arg(card->GetTop()->GetStatus())
                      .arg(signer.isEmpty() ? QStringLiteral("-") : signer,
                           SigningTimeIso(record.hasSigningTime, record.signingTime),
                           record.coversWholeDocument ? QStringLiteral("no") : QStringLiteral("yes")));
            // A text may hold several lines; they are split so that each one gets the indent, and
            // empty ones are dropped.
            for (const QString& text : card->GetBottom()->GetTexts())
                for (const QString& line : text.split(QLatin1Char('\n')))
                    if (!line.isEmpty()) PrintLine(QStringLiteral("  ") + line);
        }
    std::fflush(stdout);
    window->close();
    return 0;
}

}  // namespace

int DocksCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunDocks});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt docks FILE -o OUT.png [--left thumbs|outline|attachments|collapsed] "
                             "[--right annotations|signatures|features|collapsed]... [--theme dark|light] "
                             "[--switch-theme dark|light]...\n");
    return rc;
}

// The outline and annotations modes also answer 2 for a row that does not exist, so the usage text
// can follow rows that were already printed.
int PanelCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunPanel});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt panel FILE (--signatures | --outline [--expand all|I.J...] [--click I.J...] |\n"
                             "                 --attachments [--sort COLUMN asc|desc] |\n"
                             "                 --annotations [--request reply|delete|text|review|mark ROW [ARG]])\n"
                             "       tavro-qt panel --features --content DIR [--theme dark|light]\n");
    return rc;
}

}  // namespace TavroQt
