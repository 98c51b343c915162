#include "Qira/Wrappers/DocumentActions.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/adp/Action.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"

namespace Corvane::Qira {

namespace {

ActionConfirmFunction& ConfirmFunction()
{
    static ActionConfirmFunction function;
    return function;
}

bool AskToOpen(const DocumentActionTarget& target, QWidget* parent)
{
    const QString text = target.kind == DocumentActionTarget::Uri
                             ? QObject::tr("Open the address %1?").arg(target.target)
                             : QObject::tr("Open the file %1 with its default application?").arg(target.target);
    return QuestionMessageDialog::Ask(text, QuestionMessageDialog::Yes | QuestionMessageDialog::No,
                                      QuestionMessageDialog::No, QString(), parent) == QuestionMessageDialog::Yes;
}

void SetResolved(DocumentActionTarget& out, const Varn::DAL::ActionTarget& resolved, DocumentActionTarget::Kind kind)
{
    out.kind = kind;
    out.target = WStringToQString(resolved.text);
    out.allowed = resolved.allowed;
}

}  // namespace

DocumentActionTarget ResolveDocumentAction(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document)
{
    static constexpr const char* fn = "Corvane::Qira::ResolveDocumentAction";
    DocumentActionTarget out;
    if (!action || document == nullptr) return out;
    out.kind = DocumentActionTarget::Unsupported;
    QIRA_OR_VALUE(fn, nullptr, false, [&] {
        auto lock = document->Lock();
        if (const auto& source = action->GetSource()) out.typeName = QString::fromLatin1(source->TypeName());
        const std::wstring documentPath = QStringToWString(document->GetFilePathName());
        using Varn::DAL::ActionType;
        switch (action->GetType()) {
        case ActionType::GoTo:
            if (const auto* goTo = dynamic_cast<const Varn::DAL::GoToAction*>(action.get())) {
                const auto& dest = goTo->GetDestination();
                if (dest && !dest->IsRemote()) {
                    out.kind = DocumentActionTarget::Page;
                    out.pageNo = dest->GetPageNo();
                }
            }
            break;
        case ActionType::URI:
            if (const auto* uri = dynamic_cast<const Varn::DAL::URIAction*>(action.get()))
                SetResolved(out, uri->GetTarget(), DocumentActionTarget::Uri);
            break;
        case ActionType::Launch:
            if (const auto* launch = dynamic_cast<const Varn::DAL::LaunchAction*>(action.get()))
                SetResolved(out, launch->GetTarget(documentPath), DocumentActionTarget::File);
            break;
        case ActionType::RemoteGoTo:
            if (const auto* remote = dynamic_cast<const Varn::DAL::RemoteGoToAction*>(action.get()))
                SetResolved(out, remote->GetTarget(documentPath), DocumentActionTarget::File);
            break;
        default: break;
        }
        return true;
    });
    return out;
}

ActionConfirmFunction SetActionConfirmFunction(ActionConfirmFunction function)
{
    return std::exchange(ConfirmFunction(), std::move(function));
}

bool OpenConfirmedActionTarget(const DocumentActionTarget& target, QWidget* parent)
{
    const bool opens = target.kind == DocumentActionTarget::Uri || target.kind == DocumentActionTarget::File;
    if (!opens || !target.allowed || target.target.isEmpty()) {
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), parent);
        return false;
    }
    const ActionConfirmFunction& confirm = ConfirmFunction();
    if (!(confirm ? confirm(target, parent) : AskToOpen(target, parent))) return false;
    const QUrl url = target.kind == DocumentActionTarget::Uri ? QUrl(target.target, QUrl::StrictMode)
                                                              : QUrl::fromLocalFile(target.target);
    if (!url.isValid()) {
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), parent);
        return false;
    }
    return QDesktopServices::openUrl(url);
}

}  // namespace Corvane::Qira
