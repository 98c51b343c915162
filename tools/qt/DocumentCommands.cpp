/*
 * Opens, renders, describes and saves PDF documents from command line arguments.
 * RunDocumentCommand checks the command name, lets Parse turn the arguments into one Args, starts
 * the libraries and calls the function for that command. The open command starts an opening
 * through the dispatcher and its factories and hears the outcome through OpenListener; the others
 * build a PdfDocument directly with OpenDirect. The functions share their exit codes: 0 for done,
 * 1 for a failure, 2 for arguments that do not fit.
 */
#include "tools/qt/DocumentCommands.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/MainDocumentDispatcher.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "bast/Init.h"
#include "varn/dal/Content.h"
#include "varn/dal/Library.h"

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;

namespace TavroQt {

// The seven leading spaces line each entry up under text that follows "usage: ".
const char* const kDocumentUsage =
    "       tavro-qt open FILE [--password PW] [--cancel-after-ms N]\n"
    "       tavro-qt render FILE -o OUT%d.png [--dpi D] [--pages A-B] [--area x,y,w,h]... [--password PW]\n"
    "       tavro-qt info|outline|signatures FILE [--password PW]\n"
    "       tavro-qt save FILE OUT [--touch] [--password PW]\n";

namespace {

// The libraries and folders the document objects need, for one command.
class Libraries {
public:
    // Initialize returns a list of errors, so empty means success. When Bast does not come up, the
    // file system and the DAL are not started either.
    Libraries()
    {
        MessagesLogger::SetRedirectStdout(false);
        up = Bast::Initialize().empty();
        if (!up) return;
        InitFileSystem();
        dal = Corvane::Varn::DAL::Initialize({GetLibraryDataDirPath().toStdWString()}, L"", nullptr, 1, 3, 6, true)
                  .empty();
    }
    // Undoes the constructor in reverse, and only the parts that came up, so a start that stopped
    // halfway is undone by the same code.
    ~Libraries()
    {
        if (dal) Corvane::Varn::DAL::UnInitialize();
        if (up) {
            UnInitFileSystem();
            Bast::UnInitialize();
        }
        MessagesLogger::DestroyInstance();
    }
    bool Ready() const { return up && dal; }

private:
    bool up = false, dal = false;
};

// What a command's arguments give: the FILE (and OUT), options by name.
struct Args {
    QStringList positional;
    QString password, output;
    // Negative means no cancelling; 0 is a real delay and cancels as soon as the event loop runs.
    int cancelAfterMs = -1;
    double dpi = 72;
    // Counted from 1. 0 means not given, which Render reads as the document's first and last page.
    int first = 0, last = 0;
    QList<RectAltXUS> areas;
    bool touch = false;
    bool ok = true;
};

// args[0] is the program and args[1] the command, so reading starts at index 2. Options are not
// tied to a command: one that the command has no use for is accepted and ignored.
Args Parse(const QStringList& args)
{
    Args a;
    for (int i = 2; i < args.size(); ++i) {
        const QString& s = args[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step passes
        // over it. A password that starts with "--" is therefore not read as an option.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                a.ok = false;
                return QString();
            }
            return args[++i];
        };
        if (s == QLatin1String("--password")) {
            a.password = next();
        } else if (s == QLatin1String("--cancel-after-ms")) {
            a.cancelAfterMs = next().toInt(&a.ok);
        } else if (s == QLatin1String("-o")) {
            a.output = next();
        } else if (s == QLatin1String("--dpi")) {
            a.dpi = next().toDouble(&a.ok);
            // The range check is negated so that NaN, for which both comparisons are false, is
            // refused too.
            if (!(a.dpi > 0 && a.dpi <= 2400)) a.ok = false;
        } else if (s == QLatin1String("--pages")) {
            // "3-7" gives first 3 and last 7, and "5" gives 5 for both. "3-" is refused: the part
            // after the dash exists but is no number.
            const QStringList r = next().split(QLatin1Char('-'));
            bool ok1 = false, ok2 = false;
            a.first = r.value(0).toInt(&ok1);
            a.last = r.size() > 1 ? r.value(1).toInt(&ok2) : a.first;
            if (!ok1 || (r.size() > 1 && !ok2)) a.ok = false;
        } else if (s == QLatin1String("--area")) {
            const QStringList v = next().split(QLatin1Char(','));
            if (v.size() != 4) {
                a.ok = false;
                continue;
            }
            const double x = v[0].toDouble(), y = v[1].toDouble(), w = v[2].toDouble(), h = v[3].toDouble();
            // The option gives a corner and a size, the rectangle takes two corners: 10,20,100,50
            // becomes (10, 20, 110, 70).
            a.areas.append(RectAltXUS(x, y, x + w, y + h));
        } else if (s == QLatin1String("--touch")) {
            a.touch = true;
        } else if (s.startsWith(QLatin1String("--"))) {
            a.ok = false;
        } else {
            a.positional.append(s);
        }
    }
    return a;
}

// Prints what the opening came to and keeps the document.
class OpenListener : public AbstractDocumentFactoryListener {
public:
    explicit OpenListener(MainDocumentDispatcher& d) : dispatcher(d) {}
    void OnOpenStarted(DocumentFactory*) override {}
    void OnOpenCancelled(DocumentFactory*) override { End(QStringLiteral("cancelled"), 1); }
    void OnOpenFailed(DocumentFactory* f) override
    {
        // The reason in words, naming the file; the records follow for the
        // checks that look at them (the reader's log has them too).
        End(QStringLiteral("failed: ") +
                (f->HasErrors() ? ErrorSentenceToQString(f->GetErrors(), QFileInfo(f->GetFilePath()).fileName()) +
                                      QStringLiteral("\ndetails: ") + ErrorsToQString(f->GetErrors())
                                : QStringLiteral("unknown")),
            1);
    }
    void OnOpenSucceeded(DocumentFactory*, ConversionDocument* d) override
    {
        document.reset(d);
        End(QString(), 0);
    }
    void OnPasswordRequired(DocumentFactory* f) override
    {
        const QString path = f->GetFilePath();
        // Cancels from the event loop and not inside the factory's own callback. The path is
        // copied into the lambda, which runs after this method has returned.
        QTimer::singleShot(0, &dispatcher, [this, path] { dispatcher.CancelOpenOfDocumentWithPassword(path); });
        passwordRequired = true;
    }
    // The first text is kept, so a later report does not replace the reason. The exception is a
    // failure after a password was asked for: whatever the report says, such as "cancelled", the
    // result becomes "password required".
    void End(const QString& text, int code)
    {
        if (passwordRequired && code == 1) {
            message = QStringLiteral("password required");
        } else if (message.isEmpty()) {
            message = text;
        }
        exitCode = code;
        ended = true;
    }

    MainDocumentDispatcher& dispatcher;
    std::unique_ptr<ConversionDocument> document;
    QString message;
    bool passwordRequired = false;
    bool ended = false;
    int exitCode = 1;
};

// Runs one opening to its end on this thread's event loop, then lists the pages. The listener is
// declared after the dispatcher, so it and the document it owns are destroyed first.
int Open(const Args& a)
{
    MainDocumentDispatcher dispatcher;
    OpenListener listener(dispatcher);
    const QString path = a.positional.value(0);
    dispatcher.OpenDocuments({{path, a.password}});
    for (DocumentFactory* f : dispatcher.GetDocumentFactories()) {
        // Attached before StartDocumentsOpening, so that no report comes while nobody listens.
        dispatcher.AddListener(f, &listener);
        if (a.cancelAfterMs >= 0) {
            // Turns null when the monitor is deleted, so a timer that fires after that does
            // nothing.
            QPointer<ProgressMonitorMorx> monitor(f->GetProgressMonitor());
            // The monitor lives with the factory on its busy thread: the
            // timer runs here and calls it directly (it is thread-safe).
            QTimer::singleShot(a.cancelAfterMs, &dispatcher, [monitor] {
                if (monitor) monitor->OnProcessAbort();
            });
        }
    }
    dispatcher.StartDocumentsOpening({path});
    // A result alone does not end the loop: it also waits until the dispatcher holds no factory,
    // so that none is left when the dispatcher is destroyed on return.
    while (!listener.ended || dispatcher.GetFactoryCount() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!listener.document) {
        PrintLine(listener.message);
        return 1;
    }
    ConversionDocument& doc = *listener.document;
    const quint32 n = doc.GetPageCount();
    PrintLine(QStringLiteral("opened: %1").arg(n));
    for (quint32 k = 1; k <= n; ++k) {
        const auto page = doc.GetPage(k);
        const SizeXUS size = page->GetSize();
        PrintLine(QStringLiteral("page %1: rot %2 size %3 %4").arg(k).arg(page->GetRotation()).arg(FixedText(size.width, 2),
                                                                                               FixedText(size.height, 2)));
    }
    return 0;
}

std::unique_ptr<PdfDocument> OpenDirect(const Args& a)
{
    try {
        return std::make_unique<PdfDocument>(a.positional.value(0), a.password, nullptr);
    } catch (const Bast::Errors& e) {
        PrintLine(QStringLiteral("failed: ") + ErrorsToQString(e));
    }
    return nullptr;
}

int Render(const Args& a)
{
    // Each page goes to its own file; without %d in the name the pages would overwrite one
    // another.
    if (a.output.isEmpty() || !a.output.contains(QLatin1String("%d"))) return 2;
    auto doc = OpenDirect(a);
    if (!doc) return 1;
    if (!PdfPage::IsPageRendererAvailable()) PrintLine(QStringLiteral("renderer: none"));
    const int count = static_cast<int>(doc->GetPageCount());
    // For a document of 10 pages, --pages 2-99 renders 2 to 10, and without --pages both values
    // are 0 and 1 to 10 are rendered.
    const int first = a.first > 0 ? a.first : 1, last = a.last > 0 ? std::min(a.last, count) : count;
    int rc = 0;
    for (int k = first; k <= last; ++k) {
        auto page = doc->GetPdfPage(static_cast<quint32>(k));
        const SizeXUS size = page->GetSize();
        // Page sizes count 72 units to the inch: a width of 612 at 150 dpi gives 612 * 150 / 72 =
        // 1275 pixels. The minimum of 1 keeps a tiny page from making a null image.
        QImage image(std::max(1, static_cast<int>(std::lround(size.width * a.dpi / 72))),
                     std::max(1, static_cast<int>(std::lround(size.height * a.dpi / 72))), QImage::Format_RGB888);
        try {
            auto lock = doc->Lock();
            page->Render(image, nullptr, a.areas, false);
        } catch (const Bast::Errors& e) {
            PrintLine(QStringLiteral("page %1 failed: ").arg(k) + ErrorsToQString(e));
            rc = 1;
            // A page that fails does not stop the ones after it; it only makes the exit code 1.
            continue;
        }
        QString out = a.output;
        out.replace(QLatin1String("%d"), QString::number(k));
        if (!image.save(out, "PNG")) {
            PrintLine(QStringLiteral("cannot write ") + out);
            rc = 1;
        }
    }
    return rc;
}

int Info(const Args& a)
{
    auto doc = OpenDirect(a);
    if (!doc) return 1;
    try {
        const auto line = [](const char* label, const QString& v) {
            if (!v.isEmpty()) PrintLine(QLatin1String(label) + QLatin1Char(' ') + v);
        };
        line("title:", doc->GetTitle());
        line("author:", doc->GetAuthor());
        line("subject:", doc->GetSubject());
        line("keywords:", doc->GetKeywords());
        PrintLine(QStringLiteral("layout: %1").arg(static_cast<int>(doc->GetPageLayout())));
        PrintLine(QStringLiteral("mode: %1").arg(static_cast<int>(doc->GetPageMode())));
        Zoom zoom;
        if (doc->GetOpenDestination(zoom)) {
            PrintLine(QStringLiteral("open: mode %1 page %2 scale %3").arg(zoom.mode).arg(zoom.pageNo).arg(FixedText(zoom.scale, 2)));
        } else {
            PrintLine(QStringLiteral("open: none"));
        }
    } catch (const Bast::Errors& e) {
        PrintLine(QStringLiteral("failed: ") + ErrorsToQString(e));
        return 1;
    }
    return 0;
}

// Walks the tree depth first, indenting two spaces more for each level. One target is printed per
// entry: a page number wins over a URI and a URI over an action, and page 0 stands for none.
void PrintBookmarks(const QVector<BookmarkEntry>& items, int depth)
{
    for (const BookmarkEntry& b : items) {
        QString target = QStringLiteral("none");
        if (b.pageNo != 0) {
            target = QStringLiteral("page %1").arg(b.pageNo);
        } else if (!b.uri.isEmpty()) {
            target = QStringLiteral("uri ") + b.uri;
        } else if (!b.action.isEmpty()) {
            target = QStringLiteral("action ") + b.action;
        }
        PrintLine(QString(2 * depth, QLatin1Char(' ')) + b.title + QStringLiteral(" -> ") + target);
        PrintBookmarks(b.kids, depth + 1);
    }
}

int Outline(const Args& a)
{
    auto doc = OpenDirect(a);
    if (!doc) return 1;
    Bast::Errors errors;
    PrintBookmarks(doc->GetBookmarks(&errors), 0);
    if (!errors.empty()) std::fprintf(stderr, "outline: %s\n", ErrorsToQString(errors).toUtf8().constData());
    return 0;
}

}  // namespace

// The sign is written apart from the digits, which is why the offset goes through abs. For -12600
// seconds, 12600 / 3600 gives 03 and 12600 / 60 % 60 gives 30, so the text ends in -03:30; an
// offset of 0 gives +00:00.
QString SigningTimeIso(bool hasTime, const QDateTime& t)
{
    if (!hasTime) return QStringLiteral("-");
    const int off = t.offsetFromUtc();
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("%1%2:%3")
                                                                  .arg(off < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                                                  .arg(std::abs(off) / 3600, 2, 10, QLatin1Char('0'))
                                                                  .arg(std::abs(off) / 60 % 60, 2, 10, QLatin1Char('0'));
}

namespace {

int Signatures(const Args& a)
{
    auto doc = OpenDirect(a);
    if (!doc) return 1;
    for (const SignatureInfo& s : doc->GetSignaturesInfo()) {
        // The last three values go in through one arg call, which fills their places in a single
        // pass, so a signer name containing something like %4 is printed as it is.
        PrintLine(QStringLiteral("%1: %2 signer: %3 covers: %4 time: %5")
                  .arg(s.fieldName)
                  .arg(s.status)
                  .arg(s.signerName.isEmpty() ? QStringLiteral("-") : s.signerName,
                       s.coversWholeDocument ? QStringLiteral("yes") : QStringLiteral("no"),
                       SigningTimeIso(s.hasSigningTime, s.signingTime)));
        for (const SignatureCertificateInfo& c : s.certificates) {
            PrintLine(QStringLiteral("  certificate: ") + c.name);
            for (const QString& e : c.errors) PrintLine(QStringLiteral("    error: ") + e);
            for (const QString& w : c.warnings) PrintLine(QStringLiteral("    warning: ") + w);
            for (const QString& n : c.notes) PrintLine(QStringLiteral("    note: ") + n);
        }
    }
    return 0;
}

int Save(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    auto doc = OpenDirect(a);
    if (!doc) return 1;
    if (a.touch) {
        // One change: the first page's content loses nothing but is marked
        // changed through an undoable snapshot.
        doc->TakeSnapshot();
        auto lock = doc->Lock();
        auto native = doc->GetNativeDocument();
        const auto content = native->GetCore()->GetContent(native->GetPage(1)->GetHandle());
        // Without operators Begin() equals End() and there is nothing to delete; otherwise the
        // first operator is removed.
        if (content->Begin() != content->End()) content->DeleteOperator(content->Begin());
    }
    Bast::Errors errors;
    const QString out = a.positional[1];
    // Compares the files and not the spelling of the paths: a.pdf and ./a.pdf count as the same,
    // and the document is then saved in place.
    if (QFileInfo(out) == QFileInfo(a.positional[0])) {
        doc->Save(&errors);
    } else {
        doc->SaveTo(out, &errors);
    }
    if (!errors.empty()) {
        PrintLine(QStringLiteral("failed: ") + ErrorsToQString(errors));
        return 1;
    }
    PrintLine(QStringLiteral("saved"));
    return 0;
}

}  // namespace

int RunDocumentCommand(const QStringList& args)
{
    static const QStringList commands = {QStringLiteral("open"),    QStringLiteral("render"),
                                         QStringLiteral("info"),    QStringLiteral("outline"),
                                         QStringLiteral("signatures"), QStringLiteral("save")};
    if (args.size() < 3 || !commands.contains(args[1])) return -1;
    const Args a = Parse(args);
    if (!a.ok || a.positional.isEmpty()) return 2;
    // Declared before any command runs: the documents live inside the functions called below and
    // are destroyed while the libraries are still up.
    Libraries libraries;
    if (!libraries.Ready()) {
        PrintLine(QStringLiteral("failed: the libraries did not start"));
        return 1;
    }
    const QString& c = args[1];
    if (c == QLatin1String("open")) return Open(a);
    if (c == QLatin1String("render")) return Render(a);
    if (c == QLatin1String("info")) return Info(a);
    if (c == QLatin1String("outline")) return Outline(a);
    if (c == QLatin1String("signatures")) return Signatures(a);
    return Save(a);
}

}  // namespace TavroQt
