#pragma once
// Running an action a document names (an outline item's, a link's) from the
// user interface: the action is first resolved under the document lock into
// what it would do, then done on the GUI thread. Going to a page of the
// document needs no question; a URI, a launch or a remote go-to opens its
// resolved target only after the user has confirmed it, and only when the
// target is allowed at all (http, https and mailto addresses, files by
// their resolved path). Nothing is started as a program or through a
// shell: a confirmed file is handed to the desktop's default application.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Corvane::Varn::DAL {
class Action;
}

namespace Corvane::Qira {

class PdfDocument;

struct DocumentActionTarget {
    enum Kind { None, Page, Uri, File, Unsupported };
    Kind kind = None;
    // The PDF name of the action's type ("GoTo", "URI", "Launch", "GoToR", ...).
    QString typeName;
    // The resolved address or path, exactly as the user is asked about it.
    QString target;
    quint32 pageNo = 0;
    // Whether the target may be opened at all (after the question).
    bool allowed = false;
};

// Never throws: a failure is logged and resolves to Unsupported.
DocumentActionTarget ResolveDocumentAction(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document);

// The question before a target is opened: true when the user agreed.
using ActionConfirmFunction = std::function<bool(const DocumentActionTarget& target, QWidget* parent)>;
// Replaces the question (tests and tools answer it); an empty function
// restores the message dialog. Returns the one before.
ActionConfirmFunction SetActionConfirmFunction(ActionConfirmFunction function);

// Opens a Uri or File target once confirmed; shows "The action is not
// supported." for a target that is refused or of another kind. Page targets
// are the caller's (it knows its view). True when something was opened.
bool OpenConfirmedActionTarget(const DocumentActionTarget& target, QWidget* parent);

}  // namespace Corvane::Qira
