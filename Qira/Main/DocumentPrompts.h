#pragma once
// The questions document opening puts to the user: the password of a
// protected file and the report of a failed opening. Each goes through a
// replaceable function (by default the dialog kit's password and error
// dialogs), so that tests and tools answer them.
#include <QCoreApplication>
#include <QMap>
#include <QString>

#include <functional>

#include "Qira/Main/MainDocumentDispatcher.h"
#include "bast/Error.h"

namespace Corvane::Qira {

// fileName: the file's name without folder; again: an earlier password was
// wrong. True with the password typed, false when the user declines.
using PasswordPrompt = std::function<bool(const QString& fileName, bool again, QString& password)>;
// hasErrors: whether errors says why.
using OpenErrorPrompt = std::function<void(const QString& fileName, const Bast::Errors& errors, bool hasErrors)>;

// Install a function (an empty one restores the dialog); the one replaced
// is returned.
PasswordPrompt SetPasswordPrompt(PasswordPrompt prompt);
OpenErrorPrompt SetOpenErrorPrompt(OpenErrorPrompt prompt);
bool AskDocumentPassword(const QString& fileName, bool again, QString& password);
void ShowDocumentOpenError(const QString& fileName, const Bast::Errors& errors, bool hasErrors);

// A listener that carries out the password flow through the prompts: the
// answer is tried again, a refusal cancels the opening; failures are
// reported. What an opened document becomes is the derived class's.
class PromptingDocumentListener : public AbstractDocumentFactoryListener {
    Q_DECLARE_TR_FUNCTIONS(PromptingDocumentListener)
public:
    explicit PromptingDocumentListener(MainDocumentDispatcher& dispatcher) : dispatcher(dispatcher) {}

    void OnOpenStarted(DocumentFactory*) override {}
    void OnOpenCancelled(DocumentFactory* factory) override;
    void OnOpenFailed(DocumentFactory* factory) override;
    void OnPasswordRequired(DocumentFactory* factory) override;

private:
    MainDocumentDispatcher& dispatcher;
    QMap<QString, int> asked;  // passwords asked per file path
};

}  // namespace Corvane::Qira
