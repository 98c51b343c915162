/*
 * Runs the view's Save As with the file dialog and the error messages answered by hooks, and
 * prints how it went. SaveAsRun opens the document, installs the hooks, creates the view and, with
 * --edit, first runs SetTitleCommand through the view so that the undo stack has something on it.
 * The result, the path and the clean state are printed while the view is still alive; after that
 * the view is destroyed and the hooks are removed.
 */
#include "tools/qt/SaveCommands.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Startup.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Document.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

constexpr const wchar_t* kEditedTitle = L"Edited by tavro-qt";

// The document information's Title becomes kEditedTitle (an Info
// dictionary is required); the snapshot undoes it.
class SetTitleCommand : public UndoCommand {
public:
    explicit SetTitleCommand(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    // Throws when there is no document or no Info dictionary instead of creating one.
    void Apply() override
    {
        static constexpr const char* fn = "TavroQt::SetTitleCommand::Apply";
        PdfDocument* doc = GetPdfDocument();
        if (doc == nullptr) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        // Held until the method returns, so the lookup of the dictionary and its change happen
        // under one lock.
        auto lock = doc->Lock();
        const auto& info = doc->GetNativeDocument()->GetCore()->GetInfo();
        if (!info) CORVANE_THROW(ERR_NOT_FOUND, fn, L"Info");
        info.SetModified();
        info->title = kEditedTitle;
    }
    void Revert() override {}
    void Reapply() override {}
};

int SaveAsRun(Application&, const QStringList& args)
{
    QStringList positional;
    bool edit = false;
    // Only a double dash marks an option, so a name such as "-a.pdf" counts as a file. Exactly two
    // names have to remain.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--edit")) edit = true;
        else if (args[i].startsWith(QLatin1String("--"))) return 2;
        else positional << args[i];
    }
    if (positional.size() != 2) return 2;
    const QString out = positional[1];
    PdfDocument* document = nullptr;
    try {
        document = new PdfDocument(positional[0], QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", positional[0].toUtf8().constData(),
                     ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    // Line breaks become blanks, so that one message stays one line of output.
    ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) {
        PrintLine(QStringLiteral("message: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    });
    // The dialog answers OUT once, and cancels when a failure asks again.
    bool answered = false;
    // An empty name stands for a cancelled dialog. Without the flag, a failing save that asks
    // again would be given the same name each time and might go round without end.
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) {
        if (answered) return QString();
        answered = true;
        return out;
    });
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    // A failed edit ends the run before the save, so no unedited copy is written in its place.
    if (edit && !view->ExecuteCommand(new SetTitleCommand(view.get()))) {
        PrintLine(QStringLiteral("not edited"));
        return 1;
    }
    const bool saved = view->SaveAs();
    PrintLine(saved ? QStringLiteral("saved") : QStringLiteral("not saved"));
    PrintLine(QStringLiteral("path: ") + document->GetFilePathName());
    PrintLine(QStringLiteral("clean: ") + (view->GetUndoStack()->IsClean() ? QStringLiteral("yes") : QStringLiteral("no")));
    // The view goes while both hooks are still in place, so a message during its destruction is
    // printed as well. The file name hook refers to locals of this function and has to be cleared
    // before they are gone.
    view.reset();
    SetSaveFileNameFunction({});
    ErrorMessageDialog::SetDisplay({});
    return saved ? 0 : 1;
}

}  // namespace

int SaveAs(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), SaveAsRun});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt saveas FILE OUT [--edit]\n");
    return rc;
}

}  // namespace TavroQt
