#include "Qira/Main/DocumentPrompts.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "Qira/Common/Common.h"

namespace Corvane::Qira {

namespace {

bool DialogPassword(const QString& fileName, bool again, QString& password)
{
    const QString text = again ? PromptingDocumentListener::tr("The password is not correct. Enter the password of \"%1\":")
                               : PromptingDocumentListener::tr("\"%1\" is protected. Enter its password:");
    bool ok = false;
    password = QInputDialog::getText(nullptr, PromptingDocumentListener::tr("Password"), text.arg(fileName),
                                     QLineEdit::Password, QString(), &ok);
    return ok;
}

void DialogOpenError(const QString& fileName, const Bast::Errors& errors, bool hasErrors)
{
    QString text = PromptingDocumentListener::tr("\"%1\" could not be opened.").arg(fileName);
    if (hasErrors) text += QLatin1Char('\n') + ErrorsToQString(errors);
    QMessageBox::critical(nullptr, PromptingDocumentListener::tr("Error"), text);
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
