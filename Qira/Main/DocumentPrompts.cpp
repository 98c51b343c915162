#include "Qira/Main/DocumentPrompts.h"

#include <QFileInfo>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/PasswordDialog.h"

namespace Corvane::Qira {

namespace {

bool DialogPassword(const QString& fileName, bool again, QString& password)
{
    PasswordDialog dialog(fileName, nullptr);
    dialog.SetPasswordWasWrong(again);
    const bool ok = dialog.exec() == QDialog::Accepted;
    password = ok ? dialog.GetPassword() : QString();
    dialog.ClearPassword();
    return ok;
}

void DialogOpenError(const QString& fileName, const Bast::Errors& errors, bool hasErrors)
{
    QString text = PromptingDocumentListener::tr("\"%1\" could not be opened.").arg(fileName);
    // The reason in words; the records go to the log.
    if (hasErrors) {
        text += QLatin1Char('\n') + ErrorSentenceToQString(errors, fileName);
        LogMessage(LOG_AT("Corvane::Qira::ShowDocumentOpenError"), ErrorsToQString(errors));
    }
    // The kit's error dialog shows the file name as plain text, never as markup.
    ErrorMessageDialog::ShowMessage(text, nullptr);
}

PasswordPrompt& PasswordHook()
{
    static PasswordPrompt hook;
    return hook;
}

OpenErrorPrompt& ErrorHook()
{
    static OpenErrorPrompt hook;
    return hook;
}

}  // namespace

PasswordPrompt SetPasswordPrompt(PasswordPrompt prompt)
{
    PasswordPrompt old = std::move(PasswordHook());
    PasswordHook() = std::move(prompt);
    return old;
}

OpenErrorPrompt SetOpenErrorPrompt(OpenErrorPrompt prompt)
{
    OpenErrorPrompt old = std::move(ErrorHook());
    ErrorHook() = std::move(prompt);
    return old;
}

bool AskDocumentPassword(const QString& fileName, bool again, QString& password)
{
    if (PasswordHook()) return PasswordHook()(fileName, again, password);
    return DialogPassword(fileName, again, password);
}

void ShowDocumentOpenError(const QString& fileName, const Bast::Errors& errors, bool hasErrors)
{
    if (ErrorHook()) {
        ErrorHook()(fileName, errors, hasErrors);
    } else {
        DialogOpenError(fileName, errors, hasErrors);
    }
}

void PromptingDocumentListener::OnOpenCancelled(DocumentFactory* factory) { asked.remove(factory->GetFilePath()); }

void PromptingDocumentListener::OnOpenFailed(DocumentFactory* factory)
{
    asked.remove(factory->GetFilePath());
    ShowDocumentOpenError(QFileInfo(factory->GetFilePath()).fileName(), factory->GetErrors(), factory->HasErrors());
}

void PromptingDocumentListener::OnPasswordRequired(DocumentFactory* factory)
{
    const QString path = factory->GetFilePath();
    QString password;
    const bool again = asked.value(path) > 0;
    ++asked[path];
    if (AskDocumentPassword(QFileInfo(path).fileName(), again, password)) {
        dispatcher.RetryOpenOfDocumentWithPassword(path, password);
    } else {
        asked.remove(path);
        dispatcher.CancelOpenOfDocumentWithPassword(path);
    }
}

}  // namespace Corvane::Qira
