/*
 * Drives form fields in the main document view as a user would and reports the outcome on standard
 * output. A fill run parses its arguments, opens the file, sets the named fields, optionally types
 * keys, replays undo and redo, then either saves to the output path or signs a field there. A
 * focus walk presses Tab repeatedly and prints where the focus lands. Both send keys through the
 * same helper, which needs a shown window and the controller installed as event filter first.
 * Dialogs are answered by process-wide callbacks, swapped in before a step and put back after it.
 */
#include "tools/qt/FillCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/Dialogs/SigningCertificateDialog.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "tools/qt/PanelCommands.h"
#include "tools/qt/ViewSession.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/cos/sign/OpenSSLSupport.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

// One key pressed and released through the window system, as a user's
// key arrives: at the window, then the controller's key filter (Tab walks
// the form fields), the view and the focused field's editor.
void PressKey(MainDocView& view, int key, const QString& text)
{
    // The window-system path needs a native window and either a named key or one printable ASCII
    // character. An accented letter arrives with key 0 and fails the range test, so it is sent as
    // plain key events further down.
    QWindow* window = view.window()->windowHandle();
    const bool ascii = text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7f;
    if (window != nullptr && (key != 0 || ascii)) {
        // A named key wins over the text: Space is sent as its key code, and the character is read
        // only when key is 0.
        if (key != 0) QTest::keyClick(window, Qt::Key(key));
        else QTest::keyClick(window, text[0].toLatin1());
        QCoreApplication::processEvents();
        return;
    }
    // Other text goes straight to the focused widget.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // The focus widget is looked up again for the release, because handling the press may have
        // moved the focus. With no focus at all, the graphics view receives the event.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = view.GetGraphicsView();
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &e);
    }
    QCoreApplication::processEvents();
}

// Types keys into the view: Tab first (the walk goes to the first field),
// then every character, a tab (or the two characters "\t") pressing Tab,
// which moves to the next field; the last field's typing is handed in as
// leaving it does.
void TypeKeys(MainController& controller, MainDocView& view, const QString& keys)
{
    // The controller must be filtering application events before the first Tab, or Tab would not
    // walk the form fields. The filter stays installed until all typing is done.
    QApplication::instance()->installEventFilter(&controller);
    QWidget* window = view.window();
    window->show();
    QApplication::setActiveWindow(window);
    view.GetGraphicsView()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    PressKey(view, Qt::Key_Tab, QStringLiteral("\t"));
    for (int i = 0; i < keys.size(); ++i) {
        const QChar c = keys[i];
        // With keys "ab\tc" the presses are Tab, a, b, Tab, c. A backslash followed by anything
        // other than t, or at the end of the text, is typed as itself, since mid() past the end
        // gives an empty string.
        if (c == QLatin1Char('\t') || (c == QLatin1Char('\\') && keys.mid(i + 1, 1) == QLatin1String("t"))) {
            // Steps over the t of the two-character form, so it is not typed into the next field.
            if (c == QLatin1Char('\\')) ++i;
            PressKey(view, Qt::Key_Tab, QStringLiteral("\t"));
            // Leaving a field may change the page, so the view has to settle before more
            // characters are sent.
            SettleView(view);
            continue;
        }
        PressKey(view, c == QLatin1Char(' ') ? int(Qt::Key_Space) : 0, QString(c));
    }
    // No Tab follows the last character, so without this the final field's text would stay in its
    // editor and miss the undo stack and the save.
    view.GetFormFieldsController()->CommitFocusedEditor();
    QCoreApplication::processEvents();
    QApplication::instance()->removeEventFilter(&controller);
}

// For one run, a personal certificate store holding only the certificate
// and key of a password-protected PKCS#12 file: the store takes files
// without a password, so the key is wrapped again without one, in a private
// folder (0700, the file 0600) that goes when the run ends. The settings
// before are restored then.
class RunCertificateStore {
public:
    RunCertificateStore() : previous(Corvane::Varn::COS::GetCertStoreSettings()) {}
    ~RunCertificateStore()
    {
        // The destructor body runs before the members are destroyed, so the settings stop pointing
        // at the temporary folder before that folder is deleted. A failed Install changed nothing,
        // hence the flag.
        if (installed) Corvane::Varn::COS::SetCertStoreSettings(previous);
    }
    // False, with the reason on standard error, when the file cannot be read
    // with the password.
    bool Install(const QString& p12Path, const QString& password)
    {
        namespace COS = Corvane::Varn::COS;
        QFile in(p12Path);
        // The size limit of 1048576 bytes is checked before readAll, so a huge file is refused
        // without being loaded.
        if (!folder.isValid() || !in.open(QIODevice::ReadOnly) || in.size() > (1 << 20)) {
            std::fprintf(stderr, "tavro-qt: %s: cannot be read\n", p12Path.toUtf8().constData());
            return false;
        }
        const QByteArray bytes = in.readAll();
        // d2i_PKCS12 advances the pointer it is given, so it gets this separate one rather than
        // the array's own. It returns null for bytes it cannot parse.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        COS::SignDetail::Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, long(bytes.size())));
        COS::SignDetail::Pkcs12Ptr plain;
        bool wrongPassword = false;
        try {
            if (p12 == nullptr) throw std::runtime_error("not a PKCS#12 file");
            const COS::SignDetail::SecretString secret(password.toStdWString());
            COS::SignDetail::SigningCredentials c = COS::SignDetail::LoadPkcs12(p12.get(), secret, true, "TavroQt::RunCertificateStore");
            // The key, its certificate and the extra certificates all go into the new container,
            // so the chain stays available for signing.
            plain.reset(PKCS12_create("", "signer", c.key.get(), c.cert.get(), c.extra.get(), 0, 0, 0, 0, 0));
        } catch (const Corvane::Bast::Errors& e) {
            // Every failure in the block leaves plain null and is reported once below; the flag
            // just selects the wording.
            wrongPassword = COS::IsWrongPkcs12Password(e);
        } catch (...) {
        }
        // Given a null output pointer, i2d_PKCS12 allocates the buffer itself, which is why it is
        // released with OPENSSL_free. A null container gives -1 and takes the error branch.
        unsigned char* der = nullptr;
        const int length = plain ? i2d_PKCS12(plain.get(), &der) : -1;
        if (length <= 0) {
            if (wrongPassword)
                std::fprintf(stderr, "tavro-qt: the password of %s is not correct\n", p12Path.toUtf8().constData());
            else
                std::fprintf(stderr, "tavro-qt: %s is not a PKCS#12 file with a key and its certificate\n",
                             p12Path.toUtf8().constData());
            return false;
        }
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("signer.p12")));
        // O_EXCL and O_NOFOLLOW make the open fail if the name already exists or is a link, so the
        // key goes into a newly created file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A short write counts as failure, and so does a failing close, which can report a delayed
        // write error.
        bool written = fd >= 0 && ::write(fd, der, std::size_t(length)) == length;
        if (fd >= 0 && ::close(fd) != 0) written = false;
        OPENSSL_free(der);
        if (!written) return false;
        // Starts from the saved settings so that the personal folder is the one value that differs
        // during the run.
        COS::CertStoreSettings settings = previous;
        settings.personalFolder = folder.path().toStdWString() + L"/";
        COS::SetCertStoreSettings(settings);
        installed = true;
        return true;
    }

private:
    Corvane::Varn::COS::CertStoreSettings previous;
    QTemporaryDir folder;
    bool installed = false;
};

// Clicks the empty signature field name: the question is answered by the
// asker, the certificate chooser takes the store's only certificate, and
// the view signs and saves. True when the field shows signed afterwards.
bool SignField(MainDocView& view, const QString& name)
{
    // The cast gives null both for an unknown name and for a field of another type, so both get
    // the same message.
    auto* item = qobject_cast<SignatureFormFieldMainViewItem*>(FindItem(view, name));
    if (item == nullptr) {
        std::fprintf(stderr, "tavro-qt: no signature field item named %s\n", name.toUtf8().constData());
        return false;
    }
    // The chooser is installed just for the click, which is expected to ask for a certificate
    // before control returns here. Certificates with a reason in unusable are passed over; if none
    // is left, the chooser returns false and chosen is untouched.
    const auto oldChooser = SetSigningCertificateChooser(
        [](const QVector<CertificateInfo>& certificates, QWidget*, CertificateInfo& chosen) {
            // The first certificate that can sign, as a user would pick it.
            for (const CertificateInfo& c : certificates)
                if (c.unusable.empty()) {
                    chosen = c;
                    return true;
                }
            if (certificates.isEmpty()) std::fprintf(stderr, "tavro-qt: the certificate store holds no certificate\n");
            return false;
        });
    ClickWidget(item->GetWidgetItem());
    QCoreApplication::processEvents();
    SetSigningCertificateChooser(oldChooser);
    SettleView(view);
    // The item is found again by name, so the result does not depend on the earlier pointer
    // surviving the signing and saving.
    auto* again = qobject_cast<SignatureFormFieldMainViewItem*>(FindItem(view, name));
    return again != nullptr && again->GetWidgetItem()->IsSigned();
}

// Returns 2 for bad arguments, 1 when a step fails and 0 on success. Arguments are fully checked
// before any file is touched.
int RunFill(Application&, const QStringList& args)
{
    // Holds the positional arguments: input at 0, output at 1, then name and value pairs from 2
    // on.
    QStringList free;
    int undo = 0, redo = 0;
    bool decline = false;
    QString keys, signName, p12, p12Password;
    bool typing = false;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        // An option that comes last without its value fails its own test, reaches the "--" check
        // and ends in 2. A value is taken as it stands, even if it begins with dashes.
        if (a == QLatin1String("--sign") && i + 1 < args.size()) signName = args[++i];
        else if (a == QLatin1String("--p12") && i + 1 < args.size()) p12 = args[++i];
        else if (a == QLatin1String("--p12-password") && i + 1 < args.size()) p12Password = args[++i];
        else if (a == QLatin1String("--keys") && i + 1 < args.size()) {
            // The flag is separate from the text, so an empty --keys still counts as typing and
            // still focuses the first field.
            keys = args[++i];
            typing = true;
        } else if (a == QLatin1String("--undo") && i + 1 < args.size()) undo = args[++i].toInt(&ok);
        else if (a == QLatin1String("--redo") && i + 1 < args.size()) redo = args[++i].toInt(&ok);
        else if (a == QLatin1String("--decline-signed")) decline = true;
        else if (a.startsWith(QLatin1String("--"))) return 2;
        else free << a;
        if (!ok || undo < 0 || redo < 0) return 2;
    }
    const bool signing = !signName.isEmpty();
    // The count must be even: FILE OUT NAME is 3 and is refused. FILE OUT alone is accepted when
    // keys or a signature give the run something to do.
    if (free.size() < 2 || free.size() % 2 != 0 || (free.size() == 2 && !typing && !signing)) return 2;
    // --sign and --p12 must come together; either one alone is refused.
    if (signing != !p12.isEmpty()) return 2;
    const QString out = free[1];
    // Signing saves the document where it is: the file is copied to OUT
    // first (a fresh file renamed into place) and OUT is opened.
    RunCertificateStore store;
    if (signing) {
        // Done before the copy, so a wrong password leaves an existing OUT as it was.
        if (!store.Install(p12, p12Password)) return 1;
        const QString temp = out + QStringLiteral(".part");
        // QFile::copy refuses to overwrite, so a leftover from an interrupted run has to go first.
        // The rename then replaces OUT in one step, because both names are in the same folder.
        QFile::remove(temp);
        if (!QFile::copy(free[0], temp) || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(out).constData()) != 0) {
            QFile::remove(temp);
            std::fprintf(stderr, "tavro-qt: %s: cannot be written\n", out.toUtf8().constData());
            return 1;
        }
        // QFile::copy carries over the source's permissions; a read-only input would otherwise
        // give an OUT that cannot be saved in place.
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Declared after the store, so it is destroyed first and the certificate settings outlast the
    // controller.
    MainController controller;
    if (!OpenInMainWindow(controller, signing ? out : free[0])) return 1;
    MainDocView* view = controller.GetCurrentView();
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    if (!SettleView(*view)) return 1;
    // Answers questions raised while filling, typing, undoing and redoing; the previous asker
    // returns once those are over.
    const auto oldAsker = QuestionMessageDialog::SetAsker([decline](const QString&, int, int, const QString&, QWidget*) {
        return int(decline ? QuestionMessageDialog::No : QuestionMessageDialog::Yes);
    });
    int rc = 0;
    for (int i = 2; i + 1 < free.size() && rc == 0; i += 2) {
        // A radio group's value picks the button whose on state it names.
        const QString value = free[i + 1];
        // Buttons of one radio group share a name, so the predicate also compares the export
        // value. Other field types pass on the name alone.
        AcroFormFieldItem* item = FindItem(*view, free[i], [&value](AcroFormFieldItem* candidate) {
            const auto radio = std::dynamic_pointer_cast<RadioButtonAcroForm>(candidate->GetField());
            return !radio || radio->GetExportValue() == value;
        });
        if (item == nullptr) {
            std::fprintf(stderr, "tavro-qt: no field item named %s\n", free[i].toUtf8().constData());
            rc = 1;
        } else if (!FillItem(*view, item, free[i + 1])) {
            rc = 1;
        }
    }
    if (rc == 0 && typing) TypeKeys(controller, *view, keys);
    UndoStack* stack = view->GetUndoStack();
    // Undo runs before redo: --undo 2 --redo 1 takes two steps back and one forward, a net single
    // step back if the stack holds enough.
    for (int i = 0; i < undo; ++i) stack->Undo();
    for (int i = 0; i < redo; ++i) stack->Redo();
    QCoreApplication::processEvents();
    QuestionMessageDialog::SetAsker(oldAsker);
    // The index is zero-based, so an index of 2 prints 3 and -1 prints 0. The line is printed even
    // after a failed fill.
    std::printf("undo steps %d\n", stack->GetIndex() + 1);
    std::fflush(stdout);
    if (rc == 0 && signing) {
        // The signing question as the fill's; what the view would show goes
        // to standard error.
        const auto signAsker = QuestionMessageDialog::SetAsker([decline](const QString&, int, int, const QString&, QWidget*) {
            return int(decline ? QuestionMessageDialog::No : QuestionMessageDialog::Yes);
        });
        ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) {
            std::fprintf(stderr, "tavro-qt: %s\n", text.toUtf8().constData());
        });
        const bool done = SignField(*view, signName);
        // Clears the replacement display, so later errors no longer go through this lambda.
        ErrorMessageDialog::SetDisplay({});
        QuestionMessageDialog::SetAsker(signAsker);
        const auto* panel = controller.GetMainWindow()->GetRightSidePanels() != nullptr
                                ? controller.GetMainWindow()->GetRightSidePanels()->GetPDFDigitalSignaturesPanel()
                                : nullptr;
        // A missing side panel, signatures panel or card column counts as 0 cards rather than as a
        // failure.
        const int cards = panel != nullptr && panel->GetCardColumn() != nullptr ? panel->GetCardColumn()->GetCards().size() : 0;
        std::printf("%s %s\ncards %d\n", done ? "signed" : "not signed", signName.toUtf8().constData(), cards);
        std::fflush(stdout);
        if (!done) rc = 1;
    } else if (rc == 0) {
        const auto oldSave = SetSaveFileNameFunction([out](QWidget*, const QString&, const QString&) { return out; });
        if (!view->SaveAs()) rc = 1;
        SetSaveFileNameFunction(oldSave);
    }
    controller.GetMainWindow()->close();
    return rc;
}

// Prints one line per Tab press: page number, the field's index on that page, and its name.
int RunFocusWalk(Application&, const QStringList& args)
{
    bool ok = false;
    // With any other argument count ok stays false, so a missing or extra argument ends in 2 just
    // as a non-numeric step count does.
    const int steps = args.size() == 4 ? args[3].toInt(&ok) : 0;
    if (!ok || steps < 0 || steps > 100000) return 2;
    MainController controller;
    if (!OpenInMainWindow(controller, args[2])) return 1;
    MainDocView* view = controller.GetCurrentView();
    view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
    if (!SettleView(*view)) {
        std::fprintf(stderr, "tavro-qt: the view did not settle\n");
        return 1;
    }
    MainViewFormFieldsController* fields = view->GetFormFieldsController();
    // Tab goes in as a user's key does: the window shown and active, the
    // program's key filter installed, the page view holding the focus.
    QApplication::instance()->installEventFilter(&controller);
    QWidget* window = view->window();
    window->show();
    QApplication::setActiveWindow(window);
    view->GetGraphicsView()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    for (int i = 0; i < steps; ++i) {
        PressKey(*view, Qt::Key_Tab, QStringLiteral("\t"));
        AcroFormFieldItem* item = fields->GetActiveItem();
        if (item == nullptr) {
            // A step that leaves no field active still prints a line, so line n always belongs to
            // press n.
            std::puts("- -1 -");
            continue;
        }
        const AcroFormPtr& field = item->GetField();
        // Stays -1 when the page is not a PdfPage or none of its fields equals the active one.
        int index = -1;
        const quint32 pageNo = item->GetPageNo();
        if (const auto page = std::dynamic_pointer_cast<PdfPage>(item->GetPageItem()->GetPage())) {
            const QVector<AcroFormPtr> all = page->GetFormFields();
            // Fields are compared by value, not by pointer, and the loop ends at the first match.
            // Null entries are skipped but still take up an index.
            for (int k = 0; k < all.size() && index < 0; ++k)
                if (all[k] && *all[k] == *field) index = k;
        }
        std::printf("%u %d %s\n", pageNo, index, field->GetName().toUtf8().constData());
    }
    std::fflush(stdout);
    QApplication::instance()->removeEventFilter(&controller);
    controller.GetMainWindow()->close();
    return 0;
}

}  // namespace

// Runs RunFill inside the program's startup and shutdown, and adds the usage text when the result
// is 2.
int FillCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFill});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt fill FILE OUT [NAME VALUE]... [--keys TEXT] [--undo N] [--redo N] "
                             "[--decline-signed] [--sign NAME --p12 FILE --p12-password PW]\n");
    return rc;
}

// Same frame as the fill command, around RunFocusWalk.
int FocusWalkCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFocusWalk});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt focus-walk FILE N\n");
    return rc;
}

}  // namespace TavroQt
