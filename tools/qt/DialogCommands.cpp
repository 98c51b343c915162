/*
 * Shows one dialog of the GUI at a time, plays scripted steps on it and prints what it holds as
 * "name: value" lines. RunDialog parses the arguments, lets the Build functions fill a Session,
 * starts a StepDriver and then calls the session's run, which blocks until the dialog closes. The
 * driver works from a timer inside that nested event loop, so it has to exist before run is
 * called. What is only valid while the dialog is up is read by sight; print reads the rest
 * afterwards, while the session still owns the objects. The progress command drives a progress
 * panel from a worker thread, and the properties command runs the document properties controller
 * on a file. Exit code 2 stands for wrong usage and makes Start print the usage text.
 */
#include "tools/qt/DialogCommands.h"
#include "tools/qt/CommandText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QFile>
#include <QDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/XmlValues.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Dialogs/AboutDialog.h"
#include "Qira/Dialogs/AddLinkDialog.h"
#include "Qira/Dialogs/AddStampDialog.h"
#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "Qira/Dialogs/DocumentInformationDialog.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/GoToPageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Dialogs/PasswordDialog.h"
#include "Qira/Dialogs/ProgressDialogs.h"
#include "Qira/Dialogs/SignaturesDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/ZoomDialogs.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/Startup.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Options/SignatureOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/Document.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "bast/Error.h"
#include "tools/qt/CommandScale.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

void Field(const char* name, const QString& value) { PrintLine(QString::fromLatin1(name) + QStringLiteral(": ") + value); }

// A text on one line: line breaks written as \n.
QString OneLine(QString text) { return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n")); }

// Prints x, y, width and height, not the right and bottom edges: a button at (10, 20) that is 80
// by 24 gives "10 20 80 24".
QString Rect(const QRect& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Size(const QSize& s) { return QStringLiteral("%1 %2").arg(s.width()).arg(s.height()); }

QString YesNo(bool v) { return v ? QStringLiteral("yes") : QStringLiteral("no"); }

// --- the steps --------------------------------------------------------------------

QAbstractButton* FindButton(QDialog* dialog, const QString& label)
{
    // The search goes through all descendants, not just direct children, and the first match wins
    // when two buttons carry the same label.
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        // isVisibleTo() asks about the button relative to the dialog, so a button hidden by the
        // dialog is skipped. A disabled button still matches, and clicking it then does nothing.
        if (!b->isVisibleTo(dialog)) continue;
        QString text = b->text();
        // The mnemonic mark is part of the text in Qt: "&Copy" has to become "Copy" before
        // "click:copy" can match it.
        text.remove(QLatin1Char('&'));
        if (text.compare(label, Qt::CaseInsensitive) == 0) return b;
    }
    // Reached only when no visible button has this label. Unlike the comparison above, this one is
    // case-sensitive, so only "click:close" in lower case gets the licensing dialog's button
    // through its getter.
    if (label == QLatin1String("close"))
        if (auto* licensing = qobject_cast<LicensingDialog*>(dialog)) return licensing->GetCloseButton();
    return nullptr;
}

// Puts a text into a widget in the way its type needs. The casts are tried in order and the first
// that fits decides. False means that the widget type is not handled or that the value cannot be
// read as a color or number; ApplyStep hands that on as a failed step.
bool SetField(QWidget* w, const QString& value)
{
    // Tested ahead of the QAbstractButton case, so the value given to a color picker is read as a
    // color and never as a checked state.
    if (auto* color = qobject_cast<ColorPickerButton*>(w)) {
        // QColor takes a color name or a "#" form, such as "red" or "#ff0000". Any other text
        // leaves it invalid and the step fails with the old color kept.
        const QColor c(value);
        if (!c.isValid()) return false;
        color->SetColor(c);
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        bool ok = false;
        // The whole text must be a number: "50" is taken, "50%" is not. setValue() then limits the
        // number to the range of the box, so an out-of-range value ends at the nearest bound and
        // still counts as done.
        const int v = value.toInt(&ok);
        if (!ok) return false;
        spin->setValue(v);
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(value);
    else if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
        bool ok = false;
        // The text is read in the C locale, with a point as the decimal mark whatever the system
        // language. The box then rounds to its own number of decimals and limits to its range.
        const double v = value.toDouble(&ok);
        if (!ok) return false;
        s->setValue(v);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An editable box takes any text, as if typed. A fixed one can only move to a row with
        // exactly this text; without such a row the selection stays as it was and the step still
        // counts as done.
        if (c->isEditable()) c->setEditText(value);
        else c->setCurrentText(value);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Only "1" and "true" check the button; any other text, "yes" included, unchecks it.
        b->setChecked(value == QLatin1String("1") || value == QLatin1String("true"));
    } else {
        return false;
    }
    return true;
}

// A list row: a combo box's row whose data is the number (else the row of
// that index), a table's row.
bool SelectField(QWidget* w, const QString& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // The null test is needed here because ApplyStep passes on the result of its field lookup
    // unchecked, and that is null for an unknown name.
    if (!ok || w == nullptr) return false;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Row data comes first, the index second. With rows whose data are 10, 20 and 30, "20"
        // selects row 1 by its data, while "2" matches no data and selects row 2 by its index.
        int row = c->findData(n);
        if (row < 0) row = n;
        // The fallback index comes straight from the script, so it is limited to the existing
        // rows; on an empty box every number fails.
        if (row < 0 || row >= c->count()) return false;
        c->setCurrentIndex(row);
        return true;
    }
    if (auto* t = qobject_cast<QTableWidget*>(w)) {
        if (n < 0 || n >= t->rowCount()) return false;
        // Qt keeps the current cell and the selection apart. Both are set, so code that reads
        // either of them sees row n.
        t->setCurrentCell(n, 0);
        t->selectRow(n);
        return true;
    }
    return false;
}

using Fields = QMap<QString, QWidget*>;

// False when the step names nothing the dialog has.
bool ApplyStep(QDialog* dialog, const QString& step, const Fields& fields)
{
    // Keys go to the child that holds the dialog's focus. A dialog without one receives them
    // itself, which still lets keys such as Escape work.
    QWidget* focus = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
    if (step == QLatin1String("close")) {
        // Acts like the window's own close button, in contrast to "click:close", which looks for a
        // button with that label.
        dialog->close();
        return true;
    }
    // Only the first colon splits the step, so the argument may contain more of them: "type:a:b"
    // has the kind "type" and types "a:b".
    const int colon = step.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    const QString kind = step.left(colon);
    const QString arg = step.mid(colon + 1);
    if (kind == QLatin1String("type")) {
        QTest::keyClicks(focus, arg);
        return true;
    }
    if (kind == QLatin1String("key")) {
        const QKeySequence sequence = QKeySequence::fromString(arg);
        if (sequence.isEmpty()) return false;
        // A key sequence can hold several chords, and only the first is sent. Key and modifiers
        // share one integer: "Ctrl+A" is 0x04000041, which the masks below split into the key 0x41
        // and the Control modifier 0x04000000.
        const int combined = sequence[0];
        QTest::keyClick(focus, static_cast<Qt::Key>(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        return true;
    }
    if (kind == QLatin1String("click")) {
        QAbstractButton* button = FindButton(dialog, arg);
        if (button == nullptr) return false;
        button->click();
        return true;
    }
    if (kind == QLatin1String("set")) {
        // Split at the first equals sign, so the value may contain others: "set:text=a=b" writes
        // "a=b" into the field "text".
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq < 0) return false;
        // An unknown name gives a null pointer here, which fails the step instead of reaching
        // SetField.
        QWidget* w = fields.value(arg.left(eq));
        return w != nullptr && SetField(w, arg.mid(eq + 1));
    }
    if (kind == QLatin1String("select")) {
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq < 0) return false;
        return SelectField(fields.value(arg.left(eq)), arg.mid(eq + 1));
    }
    // Deletes a file from disk while the dialog is open, so a script can try how the dialog copes
    // with a file that is gone. A file that cannot be removed fails the step.
    if (kind == QLatin1String("remove")) return QFile::remove(arg);
    return false;
}

// The visible top-level dialog.
QDialog* VisibleDialog()
{
    // Looks at what Qt shows at this moment instead of at a stored pointer, because some dialogs
    // are created inside static calls or by a controller and are never handed to this code.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) return d;
    return nullptr;
}

// Plays the steps on whatever dialog is shown, one per tick.
class StepDriver {
public:
    // Keeps a copy of the field map, but the widgets in it still belong to their dialog. RunDialog
    // declares the Session first, so the driver is destroyed before the widgets are.
    StepDriver(QStringList steps, bool grab, std::function<void(QDialog*)> sight, const Fields& fields)
        : steps(std::move(steps)), grab(grab), sight(std::move(sight)), fields(fields)
    {
        // The ticks are delivered by whichever event loop is running, in practice the one inside
        // the session's run. Without a running loop no step is played.
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(10);
        // A dialog that never shows does not hold the tool.
        QTimer::singleShot(60000, &timer, [this] {
            // The minute counts from construction and covers the whole run, not just the wait for
            // the first dialog. Stop() makes the timer inactive, so a finished run gets no
            // failure, and with the timer as context the call is dropped once the driver is
            // destroyed.
            if (!timer.isActive()) return;
            failure = QStringLiteral("no dialog took the steps within a minute");
            // Rejecting the dialog lets a blocked exec() return, so that the command can report
            // the failure and end.
            if (QDialog* d = VisibleDialog()) d->reject();
            timer.stop();
        });
    }
    // Called as soon as run has returned, before the getters are printed, so no further step can
    // change what they read.
    void Stop() { timer.stop(); }
    const QString& Failure() const { return failure; }
    // A null image when no picture was asked for or when no dialog was ever seen; RunDialog treats
    // the second case as an error.
    const QImage& Grab() const { return picture; }

private:
    void Tick()
    {
        QDialog* d = VisibleDialog();
        // The steps stay queued until a dialog is there, so a slow start or a gap between two
        // dialogs loses none of them.
        if (d == nullptr) return;
        // True once for each newly seen dialog. The steps are not bound to one dialog: when a
        // second password prompt follows the first, sight runs again and the next step goes to the
        // new prompt.
        if (d != current) {
            current = d;
            d->activateWindow();
            if (sight) sight(d);
        }
        // Taken before the step, because a step that closes the dialog leaves nothing to grab
        // afterwards. The picture then shows the last state before closing.
        if (grab) picture = d->grab().toImage();
        // A script that does not close the dialog ends in a reject, as if the user cancelled. With
        // no steps at all, the first tick runs sight, takes the picture if wanted, and rejects.
        if (steps.isEmpty()) {
            d->reject();
            return;
        }
        const QString step = steps.takeFirst();
        if (!ApplyStep(d, step, fields)) {
            failure = QStringLiteral("step \"%1\" names nothing in the dialog").arg(step);
            // The remaining steps were meant for a state that was not reached. With the list
            // empty, later ticks reject any dialog still showing, while the failure text is kept
            // for RunDialog.
            steps.clear();
            d->reject();
            return;
        }
        // Replaces the earlier picture with the state after the step, as long as the dialog is
        // still up.
        if (grab && d->isVisible()) picture = d->grab().toImage();
    }

    QStringList steps;
    bool grab;
    std::function<void(QDialog*)> sight;
    Fields fields;
    // A QPointer turns null when its dialog is deleted, so a new dialog that happens to get the
    // same address is still seen as new.
    QPointer<QDialog> current;
    QTimer timer;
    QImage picture;
    QString failure;
};

// --- the dialogs --------------------------------------------------------------------

struct Options {
    QString name;
    QStringList steps;
    UITheme theme = UITheme::Dark;
    double scale = 1;
    QString out, text, title, file, open, store;
    int page = 0;
    // Tells an empty --text apart from none at all: the progress dialog uses its own message only
    // when the option was not given.
    bool hasText = false;
    // An errors value of -1 means that the option was not given, and the error dialog then shows
    // the --text message.
    int errors = -1, buttons = 3, focus = 0, width = 0, pages = 1, current = 1;
    ZoomChoice zoom{0, 1.0};
    // The maximum starts below the minimum, which stands for "no range". The progress dialog's
    // type is chosen by this test.
    int rangeMin = 0, rangeMax = -1;
};

// Reads "A,B" into two numbers: "2,1.5" gives 2 and 1.5, while "2" and "1,2,3" fail on the count
// of parts. After a failure the outputs must not be used, since a part that is no number has
// written 0.
bool ParsePair(const QString& value, double& a, double& b)
{
    const QStringList parts = value.split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    if (parts.size() != 2) return false;
    a = parts[0].toDouble(&ok1);
    b = parts[1].toDouble(&ok2);
    return ok1 && ok2;
}

// Expects the program, the command and the dialog name first, then strict pairs of option and
// value. It stops at the first error, and RunDialog then drops the half-filled options.
bool Parse(const QStringList& args, Options& o)
{
    if (args.size() < 3) return false;
    o.name = args[2];
    for (int i = 3; i < args.size(); ++i) {
        const QString& name = args[i];
        // Every option here takes a value, so a name at the end of the line is an error.
        if (i + 1 >= args.size()) return false;
        const QString& value = args[++i];
        bool ok = true;
        // The only option that adds up: each --answer appends a step, and they are played in this
        // order. For the others, the last one given counts.
        if (name == QLatin1String("--answer")) o.steps << value;
        else if (name == QLatin1String("--theme")) {
            if (value == QLatin1String("dark")) o.theme = UITheme::Dark;
            else if (value == QLatin1String("light")) o.theme = UITheme::Light;
            else return false;
        } else if (name == QLatin1String("--scale")) {
            o.scale = value.toDouble(&ok);
            // Text that is no number fails through ok; the bounds 0.5 and 4 are themselves
            // allowed.
            ok = ok && o.scale >= 0.5 && o.scale <= 4;
        } else if (name == QLatin1String("-o")) o.out = value;
        else if (name == QLatin1String("--text")) {
            o.text = value;
            o.hasText = true;
        } else if (name == QLatin1String("--title")) o.title = value;
        else if (name == QLatin1String("--file")) o.file = value;
        else if (name == QLatin1String("--open")) o.open = value;
        else if (name == QLatin1String("--store")) o.store = value;
        else if (name == QLatin1String("--page")) {
            o.page = value.toInt(&ok);
            // Page numbers start at 1, which leaves the default 0 free to mean that no page was
            // asked for.
            ok = ok && o.page >= 1;
        }
        else if (name == QLatin1String("--errors")) {
            o.errors = value.toInt(&ok);
            ok = ok && o.errors >= 1 && o.errors <= 1000000;
        } else if (name == QLatin1String("--buttons")) o.buttons = value.toInt(&ok);
        else if (name == QLatin1String("--focus")) o.focus = value.toInt(&ok);
        else if (name == QLatin1String("--width")) o.width = value.toInt(&ok);
        else if (name == QLatin1String("--pages")) o.pages = value.toInt(&ok);
        else if (name == QLatin1String("--current")) o.current = value.toInt(&ok);
        else if (name == QLatin1String("--zoom")) {
            double mode = 0;
            // The mode is parsed as a floating-point number, checked, and then cut to an integer:
            // "2,1.5" gives mode 2 and factor 1.5. The check comes before the cast, so only values
            // from 0 to 3 are stored by a successful parse.
            ok = ParsePair(value, mode, o.zoom.scale) && mode >= 0 && mode <= 3;
            o.zoom.mode = static_cast<int>(mode);
        } else if (name == QLatin1String("--range")) {
            double a = 0, b = 0;
            ok = ParsePair(value, a, b);
            // Fractions are cut off, so "0,9.7" becomes 0 to 9. A maximum below the minimum is
            // accepted and has the same effect as giving no range.
            o.rangeMin = static_cast<int>(a);
            o.rangeMax = static_cast<int>(b);
        } else return false;
        if (!ok) return false;
    }
    return true;
}

// What one dialog of the command is: how it runs, what its getters print,
// what is read when it shows, and its named fields.
struct Session {
    // Blocks until the dialog is done; its return value is printed as the "result" line.
    std::function<int()> run;
    // Called after run and may be empty, as it is for dialogs that no longer exist by then.
    std::function<void()> print;
    // Called from the driver's tick once for each dialog seen, before any step is played on it. It
    // may be empty too.
    std::function<void(QDialog*)> sight;
    Fields fields;
    // Owns what the functions above refer to by plain pointer, such as dialogs and opened
    // documents. They have to live until print has returned.
    std::vector<std::shared_ptr<QObject>> keep;
};

void PrintFrame(QDialog* d)
{
    Field("title", d->windowTitle());
    Field("help-button", YesNo(d->windowFlags() & Qt::WindowContextHelpButtonHint));
    Field("size", Size(d->size()));
}

// Creates an object that the session owns and returns a borrowed pointer to it. D has to derive
// from QObject to fit the list, and the pointer must not be deleted by the caller or used after
// the session is gone.
template <typename D, typename... Args>
D* Make(Session& s, Args&&... args)
{
    auto d = std::make_shared<D>(std::forward<Args>(args)...);
    s.keep.push_back(d);
    return d.get();
}

// The main view's zoom steps.
const QVector<double> kMainViewSteps{0.05, 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};

// These dialogs are shown by static calls that create and destroy them internally, so there is no
// pointer to keep and there are no named fields. Their content can only be read in sight. False
// means that the name belongs to another group, and RunDialog tries the next builder.
bool BuildMessages(const Options& o, Session& s)
{
    if (o.name == QLatin1String("error")) {
        Corvane::Bast::Errors errors;
        if (o.errors > 0) {
            // One record serves as a pattern and only its data differs: --errors 3 gives three
            // copies with "record 1", "record 2" and "record 3". Without the option the list stays
            // empty.
            const Corvane::Bast::Errors one(ToErrorInfo(ERR_WRONG_PARAM), "TavroQt::DialogCommand", 1, L"record");
            for (int i = 0; i < o.errors; ++i) {
                errors.push_back(one.front());
                errors.back().Data1 = L"record " + std::to_wstring(i + 1);
            }
        }
        // An error list shows one sentence; --errors N gives the dialog the
        // long text of its N records (one line each) instead, as a message.
        s.run = [o, errors] {
            if (errors.empty()) ErrorMessageDialog::ShowMessage(o.text, nullptr);
            else ErrorMessageDialog::ShowMessage(WStringToQString(errors.ToString(false)), nullptr);
            return 0;
        };
        s.sight = [](QDialog* d) {
            // Another dialog may be the one on screen, so the type is tested before its getters
            // are used.
            auto* e = qobject_cast<ErrorMessageDialog*>(d);
            if (e == nullptr) return;
            PrintFrame(d);
            // Counts the parts between line breaks: a text without a break is 1 line, and a break
            // at the very end adds one more.
            Field("text-lines", QString::number(e->GetText().split(QLatin1Char('\n')).size()));
            // Given in global coordinates, like the screen area printed below, so the output shows
            // whether the buttons of a very long message still lie on the screen.
            Field("ok", Rect(QRect(e->OkButton()->mapToGlobal(QPoint(0, 0)), e->OkButton()->size())));
            Field("copy", Rect(QRect(e->CopyButton()->mapToGlobal(QPoint(0, 0)), e->CopyButton()->size())));
            if (const QScreen* screen = d->screen()) Field("screen", Rect(screen->availableGeometry()));
        };
        s.print = [] {
            // RunDialog empties the clipboard before the dialog starts, so text found here was put
            // there during the run, for example by the copy button.
            const QString copied = QGuiApplication::clipboard()->text();
            if (!copied.isEmpty()) Field("clipboard-lines", QString::number(copied.split(QLatin1Char('\n')).size()));
        };
        return true;
    }
    if (o.name == QLatin1String("info")) {
        s.run = [o] {
            InfoMessageDialog::ShowInfo(o.text, nullptr, o.width);
            return 0;
        };
        s.sight = [](QDialog* d) {
            PrintFrame(d);
            if (auto* i = qobject_cast<InfoMessageDialog*>(d)) Field("text", OneLine(i->TextLabel()->text()));
        };
        return true;
    }
    if (o.name == QLatin1String("question")) {
        // The answer that Ask() returns becomes the command's result line.
        s.run = [o] { return QuestionMessageDialog::Ask(o.text, o.buttons, o.focus, o.title, nullptr, o.width); };
        s.sight = [](QDialog* d) {
            PrintFrame(d);
            if (auto* q = qobject_cast<QuestionMessageDialog*>(d)) Field("text", OneLine(q->TextLabel()->text()));
        };
        return true;
    }
    return false;
}

// Opens FILE in the main window; the steps answer its password prompts.
bool BuildOpening(const Options& o, Session& s)
{
    auto controller = std::make_shared<MainController>();
    s.keep.push_back(controller);
    // Shared by sight and print, which both run after this function has returned, so a local
    // variable would not do.
    auto prompts = std::make_shared<int>(0);
    s.run = [controller, file = o.open] {
        QEventLoop loop;
        // Connected before the files are requested, so the signal cannot be missed.
        QObject::connect(controller.get(), &MainController::OpeningsFinished, &loop, &QEventLoop::quit);
        // Limits the wait to two minutes if the signal never comes. The loop is the context
        // object, so the timer's call is dropped when run returns earlier.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        controller->OnOpenFilesRequested({{file, QString()}});
        // quit() has no effect on a loop that is not running yet. Had the opening already finished
        // during the request, exec() would miss the signal and wait for the time limit, so it is
        // entered only while the dispatcher still counts factories.
        if (controller->GetDispatcher()->GetFactoryCount() > 0) loop.exec();
        return 0;
    };
    s.sight = [prompts](QDialog* d) {
        if (auto* p = qobject_cast<Corvane::Qira::PasswordDialog*>(d)) {
            // Sight runs once per dialog, so this counts prompts that appeared, not the steps
            // typed into them.
            ++*prompts;
            Field("file-label", p->FileNameLabel()->text());
            Field("wrong-note", p->IsPasswordWrongNoteShown() ? QStringLiteral("shown") : QStringLiteral("hidden"));
        }
    };
    s.print = [controller, prompts] {
        MainTabWidget* tabs = controller->GetMainWindow()->GetMainTabWidget();
        int documents = 0;
        // Only tabs that hold a document view count; tabs with other content are passed over.
        for (int i = 0; i < tabs->GetTabCount(); ++i)
            if (qobject_cast<MainDocView*>(tabs->GetWidget(i)) != nullptr) ++documents;
        Field("prompts", QString::number(*prompts));
        Field("documents", QString::number(documents));
        // Comes last, after the tabs have been counted.
        controller->GetMainWindow()->close();
    };
    return true;
}

bool BuildPrompts(const Options& o, Session& s)
{
    if (o.name == QLatin1String("password")) {
        // With --open the prompt comes from really opening the file. Otherwise the dialog is shown
        // alone, and --file is just the path it displays.
        if (!o.open.isEmpty()) return BuildOpening(o, s);
        auto* d = Make<Corvane::Qira::PasswordDialog>(s, o.file, nullptr);
        s.fields.insert(QStringLiteral("password"), d->PasswordField());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            Field("path", d->GetFilePath());
            Field("file-label", d->FileNameLabel()->text());
            // The password itself is never printed.
            Field("password-length", QString::number(d->GetPassword().size()));
            // Cleared after the length has been read and printed above.
            d->ClearPassword();
        };
        return true;
    }
    if (o.name == QLatin1String("goto")) {
        auto* d = Make<GoToPageDialog>(s, o.pages, o.current, nullptr);
        s.fields.insert(QStringLiteral("page"), d->PageField());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            Field("page", QString::number(d->GetPageNumber()));
            // Shows which part of the page field is selected, and so what the next typed key would
            // replace.
            Field("selected", d->PageField()->selectedText());
        };
        return true;
    }
    if (o.name == QLatin1String("pagerange")) {
        auto* d = Make<SelectPageRangeDialog>(s, nullptr);
        s.fields.insert(QStringLiteral("range"), d->RangeField());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            Field("range", d->GetRange());
        };
        return true;
    }
    if (o.name == QLatin1String("zoom")) {
        auto* d = Make<ZoomToDialog>(s, kMainViewSteps, o.zoom, nullptr);
        s.fields.insert(QStringLiteral("zoom"), d->Combo());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            // Fifteen significant digits keep decimal factors readable: 0.1 prints as "0.1",
            // without the trailing digits of its binary form.
            Field("zoom", QStringLiteral("%1,%2").arg(d->GetZoom().mode).arg(d->GetZoom().scale, 0, 'g', 15));
            Field("text", d->Combo()->currentText());
        };
        return true;
    }
    return false;
}

// Reads the options object and not the dialog's boxes, so the lines tell what was really stored
// when the dialog closed.
void PrintOptions()
{
    const MainUIOptions* m = MainUIOptions::GetInstance();
    Field("ReadApplyDocViewerPreferences", m->GetReadApplyDocViewerPreferences() ? "true" : "false");
    Field("UseViewerPreferencesForAllDocs", m->GetUseViewerPreferencesForAllDocs() ? "true" : "false");
    Field("ViewerPreferencesPageLayout", m->GetViewerPreferencesPageLayout());
    Field("ViewerPreferencesZoom", m->GetViewerPreferencesZoom());
}

bool BuildDocumentInformation(const Options& o, Session& s)
{
    auto* d = Make<DocumentInformationDialog>(s, nullptr);
    DocumentProperties properties;
    if (!o.open.isEmpty()) {
        PdfDocument* document = nullptr;
        try {
            // The constructor reports failure by throwing, so an unreadable file or a needed
            // password ends in the handler below and not in a null pointer.
            document = new PdfDocument(o.open, QString(), nullptr);
        } catch (const Corvane::Bast::Errors& e) {
            std::fprintf(stderr, "tavro-qt: %s: %s\n", o.open.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
            // RunDialog goes on to BuildEditing after this false, which does not know the name
            // "docinfo" either, so the command ends with exit code 1.
            return false;
        }
        std::shared_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
        // The view is needed only for this reading. The properties are plain values that run
        // captures by copy, so the view may go when this block ends.
        if (!DocumentPropertiesEditingController::ReadProperties(view.get(), properties)) return false;
    } else if (o.hasText) {
        properties.insert(QStringLiteral("Title"), o.text);
    }
    s.run = [d, properties] { return d->ShowProperties(properties); };
    s.print = [d] {
        PrintFrame(d);
        Field("Title", d->TitleField()->text());
        Field("Author", d->AuthorField()->text());
        Field("Subject", d->SubjectField()->text());
        Field("Keywords", OneLine(d->KeywordsField()->toPlainText()));
        // Says "yes" only if both the title and the keywords fields are read-only.
        Field("read-only", YesNo(d->TitleField()->isReadOnly() && d->KeywordsField()->isReadOnly()));
    };
    return true;
}

bool BuildOthers(const Options& o, Session& s)
{
    if (o.name == QLatin1String("docinfo")) return BuildDocumentInformation(o, s);
    if (o.name == QLatin1String("progress")) {
        ProgressDialog* d = nullptr;
        const QString message = o.hasText ? o.text : QStringLiteral("Converting");
        // A range such as 0,100 picks the dialog with fixed bounds. The default 0 to -1 fails the
        // test and picks the conversion dialog, where --buttons 0 turns the cancel button off.
        if (o.rangeMax >= o.rangeMin) d = Make<TrivialProgressDialog>(s, o.rangeMin, o.rangeMax, message, nullptr);
        else d = Make<ConversionProgressDialog>(s, message, o.buttons != 0, nullptr);
        // On the heap because both the connection and print use it after this function has
        // returned.
        auto aborted = std::make_shared<int>(0);
        QObject::connect(d, &ProgressDialog::Aborted, [aborted] { ++*aborted; });
        s.run = [d] { return d->exec(); };
        s.print = [d, aborted] {
            Field("size", Size(d->size()));
            Field("message", d->MessageLabel()->BaseText());
            Field("bar", QStringLiteral("%1 of %2..%3").arg(d->Bar()->value()).arg(d->Bar()->minimum()).arg(d->Bar()->maximum()));
            // The dialog is closed by now, so isVisible() would be false for every child.
            // isVisibleTo() tells whether the button shows when the dialog does.
            Field("cancel", d->CancelButton()->isVisibleTo(d) ? "shown" : "hidden");
            Field("aborted", QString::number(*aborted));
        };
        return true;
    }
    if (o.name == QLatin1String("options")) {
        auto* d = Make<OptionsDialog>(s, nullptr);
        // These names are what "set:" and "select:" steps use; "set:read=1", for example, checks
        // the first button.
        s.fields.insert(QStringLiteral("read"), d->ReadButton());
        s.fields.insert(QStringLiteral("default"), d->DefaultButton());
        s.fields.insert(QStringLiteral("layout"), d->PageLayoutBox());
        s.fields.insert(QStringLiteral("zoom"), d->ZoomBox());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            Field("boxes-enabled", YesNo(d->ZoomBox()->isEnabled() && d->PageLayoutBox()->isEnabled()));
            PrintOptions();
        };
        return true;
    }
    if (o.name == QLatin1String("uiscale")) {
        auto* d = Make<AdvancedUIOptionsDialog>(s, nullptr);
        s.fields.insert(QStringLiteral("ui"), d->UIScaleBox());
        s.fields.insert(QStringLiteral("content"), d->ContentScaleBox());
        s.run = [d] { return d->exec(); };
        s.print = [d] {
            PrintFrame(d);
            const CommonUIOptions& ui = CommonUIOptions::GetInstance();
            Field("UIScaleFactor", XML::DoubleToText(ui.GetUIScaleFactorOption()));
            Field("ContentScaleFactor", XML::DoubleToText(ui.GetContentScaleFactorOption()));
        };
        return true;
    }
    if (o.name == QLatin1String("about")) {
        auto* d = Make<AboutDialog>(s, nullptr);
        s.run = [d] { return d->exec(); };
        // Sizes and positions are settled by the layout once the dialog is shown, so they are read
        // here and not in print.
        s.sight = [](QDialog* d) {
            auto* a = qobject_cast<AboutDialog*>(d);
            if (a == nullptr) return;
            PrintFrame(d);
            Field("version", a->VersionLabel()->text());
            // The version label's tooltip holds one library per line, and each gets an output line
            // of its own.
            for (const QString& line : a->VersionLabel()->toolTip().split(QLatin1Char('\n'))) Field("library", line);
            Field("icon", Size(a->GetIconLogo()->GetIcon()->size()));
            Field("logo", Size(a->GetLogo()->size()));
            const QMargins m = a->MainLayout()->contentsMargins();
            Field("margins", QStringLiteral("%1 %2 %3 %4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()));
            Field("name-font", QString::number(a->GetIconLogo()->GetLabel()->font().pixelSize()));
            // Relative to the button's parent widget, unlike the global positions printed for the
            // error dialog.
            Field("close", Rect(a->GetCloseButton()->geometry()));
        };
        return true;
    }
    return false;
}

// --- the editing dialogs ---------------------------------------------------------------

QString PlainNumber(double v) { return QString::number(v, 'g', 15); }

// Turns the exception of a failed opening into a message on stderr and a null pointer, which the
// callers test before they go on.
std::shared_ptr<PdfDocument> OpenDocument(const QString& path)
{
    try {
        return std::make_shared<PdfDocument>(path, QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", path.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return nullptr;
    }
}

// OUT.png -> OUT-preview.png
QString PreviewPath(const QString& out)
{
    QString base = out;
    // The ending is matched in any case: "shot.PNG" and "shot" both become "shot-preview.png".
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    return base + QStringLiteral("-preview.png");
}

// Needs no document: the dialog gets just a page count, taken from --pages.
bool BuildLink(const Options& o, Session& s)
{
    auto* d = Make<AddLinkDialog>(s, o.pages, nullptr);
    s.fields.insert(QStringLiteral("url"), d->UrlField());
    s.fields.insert(QStringLiteral("url-choice"), d->UrlChoice());
    s.fields.insert(QStringLiteral("page-choice"), d->PageChoice());
    s.fields.insert(QStringLiteral("page"), d->PageBox());
    s.fields.insert(QStringLiteral("fitting"), d->FittingBox());
    s.fields.insert(QStringLiteral("zoom"), d->ZoomBox());
    s.run = [d] { return d->exec(); };
    // Read while the dialog is up, because this is where it was placed on the screen before any
    // step ran.
    s.sight = [](QDialog* d) { Field("position", QStringLiteral("%1 %2").arg(d->x()).arg(d->y())); };
    s.print = [d] {
        PrintFrame(d);
        Field("IsGoToUrl", YesNo(d->IsGoToUrl()));
        Field("IsGoToPage", YesNo(d->IsGoToPage()));
        // The address is asked for only when the link goes to one; the other getters are read in
        // either case.
        if (d->IsGoToUrl()) Field("GetDestUrl", d->GetDestUrl());
        Field("GetPageNumber", QString::number(d->GetPageNumber()));
        Field("GetFitting", QString::number(d->GetFitting()));
        Field("GetZoom", PlainNumber(d->GetZoom()));
        Field("zoom-text", d->ZoomBox()->text());
        Field("ok-enabled", YesNo(d->OkButton()->isEnabled()));
        Field("ok-tooltip", d->OkButton()->toolTip());
        Field("page-enabled", YesNo(d->PageBox()->isEnabled()));
        Field("zoom-enabled", YesNo(d->ZoomBox()->isEnabled()));
    };
    return true;
}

bool BuildStamp(const Options&, Session& s)
{
    auto* d = Make<AddStampDialog>(s, nullptr);
    s.fields.insert(QStringLiteral("stamp"), d->StampBox());
    s.run = [d] { return d->exec(); };
    s.sight = [](QDialog* d) { Field("position", QStringLiteral("%1 %2").arg(d->x()).arg(d->y())); };
    s.print = [d] {
        PrintFrame(d);
        Field("GetStampType", QString::number(d->GetStampType()));
        Field("stamp", d->StampBox()->currentText());
        Field("rows", QString::number(d->StampBox()->count()));
    };
    return true;
}

bool BuildWatermark(const Options& o, Session& s)
{
    std::shared_ptr<PdfDocument> document;
    if (!o.open.isEmpty()) {
        document = OpenDocument(o.open);
        if (!document) return false;
        // The dialog receives a plain pointer to the document, so the session has to keep it alive
        // until the dialog is finished with it.
        s.keep.push_back(document);
        if (o.page > 0) {
            // Parse lets through only 0 or a page from 1 up, so the cast to unsigned cannot wrap.
            // A page past the end fails the command before the dialog is built.
            if (static_cast<quint32>(o.page) > document->GetPageCount()) return false;
            document->SetCurrentPageNo(static_cast<quint32>(o.page));
        }
    }
    auto* d = Make<AddWatermarkDialog>(s, document.get(), nullptr);
    const struct {
        const char* name;
        QWidget* widget;
    } fields[] = {
        {"image-choice", d->ImageChoice()}, {"text-choice", d->TextChoice()}, {"text", d->TextField()},
        {"scale", d->ScaleBox()},           {"alignment", d->AlignmentBox()}, {"spacing", d->SpacingBox()},
        {"font", d->FontBox()},             {"size", d->SizeBox()},           {"color", d->ColorButton()},
        {"opacity", d->OpacityBox()},       {"rotation", d->RotationBox()},   {"margin", d->MarginBox()},
        {"anchor", d->AnchorBox()},         {"first", d->FirstPageBox()},     {"last", d->LastPageBox()},
    };
    // Makes each widget reachable by its name in the table, so "set:opacity=50" finds the opacity
    // box.
    for (const auto& f : fields) s.fields.insert(QString::fromLatin1(f.name), f.widget);
    s.run = [d] { return d->exec(); };
    s.print = [d, out = o.out] {
        PrintFrame(d);
        Field("IsImageWatermark", YesNo(d->IsImageWatermark()));
        Field("IsTextWatermark", YesNo(d->IsTextWatermark()));
        Field("GetImagePath", d->GetImagePath());
        Field("GetImageScale", PlainNumber(d->GetImageScale()));
        Field("GetText", OneLine(d->GetText()));
        Field("GetTextAlignment", QString::number(d->GetTextAlignment()));
        Field("GetLineSpacing", PlainNumber(d->GetLineSpacing()));
        const PdfFont::ConstPtr font = d->GetFont();
        // The font pointer can be null, in which case an empty value is printed.
        Field("GetFont", font ? font->GetName() : QString());
        Field("GetFontSize", PlainNumber(d->GetFontSize()));
        Field("GetTextColor", d->GetTextColor().name(QColor::HexArgb));
        Field("GetOpacity", PlainNumber(d->GetOpacity()));
        Field("GetRotation", QString::number(d->GetRotation()));
        Field("GetMargin", PlainNumber(d->GetMargin()));
        Field("GetAnchor", QString::number(d->GetAnchor()));
        Field("GetFirstPage", QString::number(d->GetFirstPage()));
        Field("GetLastPage", QString::number(d->GetLastPage()));
        Field("ok-enabled", YesNo(d->OkButton()->isEnabled()));
        Field("preview", Size(d->PreviewPixmap().size()));
        const QRectF placed = d->PreviewPlacement();
        // The line is left out when the preview places nothing.
        if (!placed.isEmpty())
            PrintLine(QStringLiteral("placed %1 %2 %3 %4")
                      .arg(PlainNumber(placed.x()), PlainNumber(placed.y()), PlainNumber(placed.width()), PlainNumber(placed.height())));
        // Taken from the shared options, so it can be compared with the dialog's own values above
        // to see what was stored.
        const WatermarkOptions& global = WatermarkOptions::GetInstance();
        Field("options-type", QString::number(global.GetType()));
        Field("options-opacity", QString::number(global.GetOpacity()));
        // The preview is an extra picture next to the one of the dialog. If it cannot be written,
        // this is reported on stderr but the exit code does not change.
        if (!out.isEmpty() && !d->PreviewPixmap().save(PreviewPath(out)))
            std::fprintf(stderr, "tavro-qt: %s: cannot write the preview\n", PreviewPath(out).toUtf8().constData());
    };
    return true;
}

bool BuildSignatures(const Options& o, Session& s)
{
    // The certificate folder has to be named on the command line; without it the command fails.
    if (o.store.isEmpty()) return false;
    // Works on a copy of the current settings, so the ones not changed here stay as they were.
    // This has to be done before any certificates are listed.
    Corvane::Varn::COS::CertStoreSettings settings = Corvane::Varn::COS::GetCertStoreSettings();
    // Made absolute, so it no longer depends on the working directory: run in /work, "--store
    // certs" becomes "/work/certs/".
    settings.personalFolder = QDir(o.store).absolutePath().toStdWString() + L"/";
    Corvane::Varn::COS::SetCertStoreSettings(settings);
    std::shared_ptr<PdfDocument> document;
    QVector<CertificateInfo> certificates;
    if (!o.open.isEmpty()) {
        document = OpenDocument(o.open);
        if (!document) return false;
        s.keep.push_back(document);
    }
    try {
        if (document) {
            // With a document the list comes from that document; without one it comes from the
            // static listing. Both can throw, and both end in the handler below.
            certificates = document->GetCertificates();
        } else {
            std::vector<CertificateInfo> list;
            Corvane::Varn::DAL::Document::ListCertificates(list);
            certificates = QVector<CertificateInfo>(list.begin(), list.end());
        }
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s\n", ErrorsToQString(e).toUtf8().constData());
        return false;
    }
    // A failed check is shown by the error dialog as well.
    PdfDocument::SetCheckCertificateErrorPresenter(
        [](const Corvane::Bast::Errors& e) { Field("error", OneLine(ErrorsToQString(e))); });
    auto* d = Make<SignaturesDialog>(s, certificates, document.get(), nullptr);
    s.fields.insert(QStringLiteral("table"), d->Table());
    s.fields.insert(QStringLiteral("default"), d->DefaultCheckBox());
    auto result = std::make_shared<int>(0);
    s.run = [d, result] { return *result = d->ChooseCertificate(); };
    s.sight = [](QDialog* dialog) {
        auto* d = qobject_cast<SignaturesDialog*>(dialog);
        if (d == nullptr) return;
        // Rows are printed in table order from 0, the same index that a "select:table=N" step
        // uses.
        for (int row = 0; row < d->Table()->rowCount(); ++row)
            Field("row", d->Table()->item(row, 0)->text() + QStringLiteral(" | ") + d->Table()->item(row, 1)->text());
        // Sight runs before the first step, so this is the button's starting state; "sign-enabled"
        // in print gives the state at the end.
        Field("sign-enabled-at-first", YesNo(d->SignButton()->isEnabled()));
    };
    s.print = [d] {
        PrintFrame(d);
        const CertificateInfo chosen = d->GetSelectedCertificate();
        // The id is a run of raw bytes, so it is printed in hexadecimal to stay readable on one
        // line.
        Field("selected", QString::fromLatin1(QByteArray(chosen.id.data(), int(chosen.id.size())).toHex()));
        Field("sign-enabled", YesNo(d->SignButton()->isEnabled()));
        const QString path = SignatureOptions::GetDefaultPath();
        // The path is printed only if the file exists; an empty value therefore means that no
        // default was saved there.
        Field("options-file", QFileInfo::exists(path) ? path : QString());
        // The presenter is set for the whole class, not for this dialog, so it is taken out again
        // once the run is over.
        PdfDocument::SetCheckCertificateErrorPresenter({});
    };
    return true;
}

bool BuildEditing(const Options& o, Session& s)
{
    if (o.name == QLatin1String("link")) return BuildLink(o, s);
    if (o.name == QLatin1String("stamp")) return BuildStamp(o, s);
    if (o.name == QLatin1String("watermark")) return BuildWatermark(o, s);
    if (o.name == QLatin1String("signatures")) return BuildSignatures(o, s);
    return false;
}

// Returns 2 for wrong usage, 1 when the dialog cannot be built, a step fails or the picture cannot
// be written, and 0 otherwise. What the user chose in the dialog is printed as "result" and does
// not affect the exit code.
int RunDialog(Application&, const QStringList& args)
{
    Options o;
    if (!Parse(args, o)) return 2;
    // Scale and theme are set before any builder runs, because the builders already create the
    // widgets.
    UseUncappedScale(o.scale);
    CommonUIOptions::GetInstance().SetUITheme(o.theme);
    // Messages that the dialog raises are printed as lines, so they open no window of their own
    // that would take the steps. For "info" and "error" that window is the very thing to show, so
    // each keeps its real display.
    if (o.name != QLatin1String("info"))
        InfoMessageDialog::SetDisplay([](const QString& text, QWidget*) { Field("notice", OneLine(text)); });
    if (o.name != QLatin1String("error"))
        ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) { Field("error", OneLine(text)); });
    QGuiApplication::clipboard()->clear();
    // --file answers the file choosers (a save to an existing file asks nothing).
    if (!o.file.isEmpty()) {
        // The file is captured by value, and both choosers answer with it at once, whatever
        // caption or filter they are given.
        SetOpenFileNameFunction([file = o.file](QWidget*, const QString&, const QString&) { return file; });
        SetSaveFileNameFunction([file = o.file](QWidget*, const QString&, const QString&) { return file; });
    }

    int rc = 0;
    {
        static const QStringList names{"error", "info", "question", "progress", "password", "docinfo",
                                       "goto", "pagerange", "zoom", "options", "uiscale", "about",
                                       "link", "stamp", "watermark", "signatures"};
        // Checked before building, so that an unknown name counts as wrong usage, while a known
        // one that cannot be built gives 1.
        if (!names.contains(o.name)) return 2;
        Session s;
        // The first builder that returns true has filled the session and the rest are not called.
        if (!BuildMessages(o, s) && !BuildPrompts(o, s) && !BuildOthers(o, s) && !BuildEditing(o, s)) return 1;
        // Has to come before run, which does not return until the dialog closes. Pictures are
        // taken only if an output file was named.
        StepDriver driver(o.steps, !o.out.isEmpty(), s.sight, s.fields);
        const int result = s.run();
        driver.Stop();
        if (s.print) s.print();
        Field("result", QString::number(result));
        // A failed step still leaves the values printed above, so the output shows how far the
        // dialog got.
        if (!driver.Failure().isEmpty()) {
            std::fprintf(stderr, "tavro-qt: %s\n", driver.Failure().toUtf8().constData());
            rc = 1;
        }
        // The picture is null when no dialog was ever seen, so that case is reported like a file
        // that cannot be written.
        if (!o.out.isEmpty() && (driver.Grab().isNull() || !driver.Grab().save(o.out))) {
            std::fprintf(stderr, "tavro-qt: %s: cannot write the picture\n", o.out.toUtf8().constData());
            rc = 1;
        }
    }
    // Done after the block above has destroyed the driver and the session, so messages raised
    // while the dialogs are torn down still go to the printing functions.
    InfoMessageDialog::SetDisplay({});
    ErrorMessageDialog::SetDisplay({});
    SetOpenFileNameFunction({});
    SetSaveFileNameFunction({});
    return rc;
}

// --- progress -----------------------------------------------------------------------

int RunProgress(Application&, const QStringList& args)
{
    QString script;
    bool cancellable = true;
    int low = 0, high = -1;
    // Options start at index 2, as this command takes no dialog name. An option that lacks its
    // value matches no branch and ends as wrong usage.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-cancel")) {
            cancellable = false;
        } else if (args[i] == QLatin1String("--levels") && i + 1 < args.size()) {
            script = args[++i];
        } else if (args[i] == QLatin1String("--range") && i + 1 < args.size()) {
            double a = 0, b = 0;
            if (!ParsePair(args[++i], a, b)) return 2;
            low = static_cast<int>(a);
            high = static_cast<int>(b);
        } else {
            return 2;
        }
    }
    // The script is the one thing that must be given.
    if (script.isEmpty()) return 2;
    std::unique_ptr<ProgressDialog> panel;
    // The same choice as for the progress dialog above: a range with its maximum not below its
    // minimum gives fixed bounds, and --no-cancel matters only for the other type.
    if (high >= low) panel = std::make_unique<TrivialProgressDialog>(low, high, QStringLiteral("Printing"), nullptr);
    else panel = std::make_unique<ConversionProgressDialog>(QStringLiteral("Converting"), cancellable, nullptr);
    ProgressMonitorMorx monitor(1);
    ConversionProgressDialog::ConnectProgressCore(panel.get(), &monitor);
    int aborted = 0;
    QObject::connect(panel.get(), &ProgressDialog::Aborted, [&aborted] { ++aborted; });
    // Shown without blocking; the event loop further down keeps it alive while the worker runs.
    panel->show();

    bool bad = false;
    // The signals come from a second thread, as they do when real work reports its progress.
    // Capturing locals by reference is fine here because this function waits for the thread before
    // it returns.
    QThread* worker = QThread::create([&] {
        // Steps are parted by semicolons, with empty ones dropped and blanks trimmed: "show; set
        // 40;;hide" gives three steps, and "set 40" emits 40.
        for (const QString& raw : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString step = raw.trimmed();
            if (step == QLatin1String("show")) emit monitor.ProgressShow();
            else if (step == QLatin1String("hide")) emit monitor.ProgressHide();
            else if (step.startsWith(QLatin1String("set "))) emit monitor.ProgressSetProgress(step.mid(4).toInt());
            else if (step.startsWith(QLatin1String("msg "))) emit monitor.ProgressSetMessage(step.mid(4));
            else if (step == QLatin1String("abort")) {
                // The user presses Cancel twice.
                QMetaObject::invokeMethod(
                    panel.get(),
                    [&] {
                        panel->CancelButton()->click();
                        panel->CancelButton()->click();
                    },
                    Qt::BlockingQueuedConnection);
            } else {
                // Written by the worker and read only after wait() below, so the two threads do
                // not touch it at the same time. The lines printed for earlier steps remain.
                bad = true;
                break;
            }
            // Runs after the signals above reached the panel.
            QMetaObject::invokeMethod(
                panel.get(),
                [&, step] {
                    PrintLine(QStringLiteral("%1 | label: %2 | bar: %3")
                              .arg(step, panel->MessageLabel()->BaseText())
                              .arg(panel->Bar()->value()));
                },
                Qt::BlockingQueuedConnection);
        }
    });
    QEventLoop loop;
    // Connected before the thread starts, so that even a very short script cannot finish
    // unnoticed.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The GUI thread has to run a loop here. If it went straight to wait(), the worker's blocking
    // calls would never be served and both threads would hang.
    loop.exec();
    // The finished signal comes shortly before the thread has really ended, and a running QThread
    // must not be deleted.
    worker->wait();
    delete worker;
    Field("aborted", QString::number(aborted));
    Field("monitor-aborted", YesNo(monitor.IsAborted()));
    Field("cancel", panel->CancelButton()->isVisibleTo(panel.get()) ? "shown" : "hidden");
    return bad ? 2 : 0;
}

// --- properties -----------------------------------------------------------------------

int RunProperties(Application&, const QStringList& args)
{
    // Exactly the program, the command and the file; anything more or less is wrong usage.
    if (args.size() != 3) return 2;
    PdfDocument* document = nullptr;
    try {
        document = new PdfDocument(args[2], QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", args[2].toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) { Field("error", OneLine(text)); });
    bool shown = false;
    // Takes the place of the real dialog: the controller hands its properties to this function,
    // which prints them and notes that it was reached.
    DocumentPropertiesEditingController::SetDisplay([&shown](const DocumentProperties& p, QWidget*) {
        shown = true;
        // A property that the document lacks gives an empty value, so all four lines appear every
        // time.
        for (const char* key : {"Title", "Author", "Subject", "Keywords"})
            Field(key, p.value(QString::fromLatin1(key)));
    });
    DocumentPropertiesEditingController controller(nullptr);
    controller.SetDocView(view.get());
    controller.DoPropertiesEditing();
    // Tells whether the editing left an entry behind in the undo stack; it has to be read while
    // the view still exists.
    Field("clean", YesNo(view->GetUndoStack()->IsClean()));
    view.reset();
    // The display function refers to a local variable of this function, so it must not stay set
    // after the return.
    DocumentPropertiesEditingController::SetDisplay({});
    ErrorMessageDialog::SetDisplay({});
    // Fails when the controller never got as far as showing the properties.
    return shown ? 0 : 1;
}

// Common frame of the commands: it starts the application through RunProgram, which calls run with
// the arguments, and adds the usage text on stderr when the code is 2.
int Start(int argc, char** argv, std::function<int(Application&, const QStringList&)> run, const char* usage)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), std::move(run)});
    if (rc == 2) std::fputs(usage, stderr);
    return rc;
}

}  // namespace

int DialogCommand(int argc, char** argv)
{
    // The arguments are passed on whole, so in RunDialog index 1 is the command word and index 2
    // the name of the dialog.
    return Start(argc, argv, RunDialog,
                 "usage: tavro-qt dialog error|info|question|progress|password|docinfo|goto|pagerange|zoom|options|"
                 "uiscale|about|link|stamp|watermark|signatures [--answer STEP]... [--theme dark|light] [--scale S] [-o OUT.png] [--text T] "
                 "[--errors N] [--buttons N] [--focus N] [--title T] [--width W] [--file PATH] [--open FILE] "
                 "[--pages N --current K] [--zoom MODE,FACTOR] [--range MIN,MAX] [--page N] [--store DIR]\n");
}

int ProgressCommand(int argc, char** argv)
{
    return Start(argc, argv, RunProgress, "usage: tavro-qt progress --levels SCRIPT [--range MIN,MAX] [--no-cancel]\n");
}

int PropertiesCommand(int argc, char** argv)
{
    return Start(argc, argv, RunProperties, "usage: tavro-qt properties FILE\n");
}

}  // namespace TavroQt
