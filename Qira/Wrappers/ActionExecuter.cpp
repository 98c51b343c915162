/*
 * Wraps the library's PDF actions in Qt objects and runs them against the main document view.
 * Create picks the wrapper class from the action's dynamic type, and the base constructor resolves
 * the target that a later run opens. A run stores its result in lastOutcome and returns whether
 * the action counts as performed, which ActionExecuter turns into signals. Document locks are held
 * for short reads and let go before the view moves or the user is asked something.
 */
#include "Qira/Wrappers/ActionExecuter.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "Qira/Common/Common.h"
#include "Qira/Common/MediaMimeTypes.h"
#include "Qira/Common/ProgramFiles.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/MediaClipData.h"
#include "Qira/Wrappers/MediaRendition.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Qira {

namespace {

// The form kinds get their numbers here although Create has no wrapper for them, so a subclass
// built over such an action still reports its kind. Types without a case become KindNone.
int KindOf(Varn::DAL::ActionType type)
{
    using Varn::DAL::ActionType;
    switch (type) {
    case ActionType::GoTo: return PDFAction::KindGoTo;
    case ActionType::RemoteGoTo: return PDFAction::KindRemoteGoTo;
    case ActionType::Launch: return PDFAction::KindLaunch;
    case ActionType::URI: return PDFAction::KindURI;
    case ActionType::SubmitForm: return PDFAction::KindSubmitForm;
    case ActionType::ResetForm: return PDFAction::KindResetForm;
    case ActionType::Rendition: return PDFAction::KindRendition;
    default: return PDFAction::KindNone;
    }
}

// Reads members of a wrapper under the document lock; a failure is logged
// and leaves what was read so far.
template <class Read>
void ReadLocked(const char* fn, PdfDocument* document, Read&& read)
{
    // Without a document there is no lock to take, so nothing is read and the members keep their
    // in-class defaults.
    if (document == nullptr) return;
    // The result is dropped, so the calling constructor can't see that a read failed. If
    // GetDefaultDirectory failed in PDFLaunchAction, file and newWindow would hold what was read
    // while operation stayed 0 and parameters empty.
    QIRA_ACTION_OR_VALUE(fn, nullptr, false, [&] {
        auto lock = document->Lock();
        read();
        return true;
    });
}

}  // namespace

PDFAction::PDFAction(std::shared_ptr<Varn::DAL::Action> a, PdfDocument* doc, QObject* parent)
    : QObject(parent), document(doc), action(std::move(a))
{
    // An empty action leaves KindNone and a default target.
    if (!action) return;
    ReadLocked("Corvane::Qira::PDFAction::PDFAction", document, [&] { kind = KindOf(action->GetType()); });
    // Resolved once, after the lock for the kind has been released. Later runs use this stored
    // target and do not read the action again.
    target = ResolveDocumentAction(action, document);
}

PDFAction::~PDFAction() = default;

// The document becomes the Qt parent and deletes the wrapper with itself, so the raw pointer must
// not be used after the document is gone.
PDFAction* PDFAction::Create(const std::shared_ptr<Varn::DAL::Action>& action, PdfDocument* document)
{
    if (!action || document == nullptr) return nullptr;
    using namespace Varn::DAL;
    if (auto goTo = std::dynamic_pointer_cast<GoToAction>(action)) return new PDFGoToAction(goTo, document, document);
    if (auto remote = std::dynamic_pointer_cast<RemoteGoToAction>(action))
        return new PDFRemoteGoToAction(remote, document, document);
    if (auto launch = std::dynamic_pointer_cast<LaunchAction>(action))
        return new PDFLaunchAction(launch, document, document);
    if (auto uri = std::dynamic_pointer_cast<URIAction>(action)) return new PDFURIAction(uri, document, document);
    if (auto rendition = std::dynamic_pointer_cast<RenditionAction>(action))
        return new PDFRenditionAction(rendition, document, document);
    return nullptr;
}

// ---------------------------------------------------------------- go-to

PDFGoToAction::PDFGoToAction(std::shared_ptr<Varn::DAL::GoToAction> a, PdfDocument* doc, QObject* parent)
    : PDFAction(a, doc, parent), goTo(std::move(a))
{
    // Set from the class as well, so the number is right even when the base could not read the
    // type under the lock.
    kind = KindGoTo;
}

int PDFGoToAction::GetDestinationPageNo(Bast::Errors* errors) const
{
    if (!goTo || document == nullptr) return 0;
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::PDFGoToAction::GetDestinationPageNo", errors, 0, [&] {
        auto lock = document->Lock();
        const auto& dest = goTo->GetDestination();
        // A remote destination counts pages in another file, so its number would mislead here and
        // 0 is given instead.
        if (!dest || dest->IsRemote()) return 0;
        return static_cast<int>(dest->GetPageNo());
    });
}

bool PDFGoToAction::ExecuteAction(MainDocView* view)
{
    // Set before the checks, so each early return below reports Refused and not the outcome of an
    // earlier run.
    lastOutcome = ActionOutcome::Refused;
    if (view == nullptr || document == nullptr || !goTo) return false;
    std::shared_ptr<Varn::DAL::Destination> dest;
    {
        // The lock covers just the fetch, because ShowDestination takes it itself and calls the
        // view without it.
        auto lock = document->Lock();
        dest = goTo->GetDestination();
    }
    const bool shown = ShowDestination(view, document, dest);
    {
        // If this is the last reference, the destination is destroyed here under the lock and not
        // at the end of the method without it.
        auto lock = document->Lock();
        dest.reset();
    }
    if (!shown) return false;
    lastOutcome = ActionOutcome::Opened;
    return true;
}

bool ShowDestination(MainDocView* view, PdfDocument* document,
                     const std::shared_ptr<Varn::DAL::Destination>& destination)
{
    if (view == nullptr || document == nullptr || !destination) return false;
    // Pages count from 1, so 0 can stand for both a remote destination and a failed read.
    const quint32 page = QIRA_ACTION_OR_VALUE("Corvane::Qira::ShowDestination", nullptr, quint32(0), [&] {
        auto lock = document->Lock();
        return destination->IsRemote() ? quint32(0) : quint32(destination->GetPageNo());
    });
    // A page past those the view has taken so far is there once it has them all.
    if (page > 0 && page > view->GetPageCount()) view->TakeAllPages();
    // Tested again after the view took its remaining pages. With 20 pages taken and a destination
    // on page 35, a document of 40 pages passes here and one of 30 returns false.
    if (page == 0 || page > view->GetPageCount()) return false;
    DestinationPlace place;
    // A place is used when it lies on the page just checked and gives at least one coordinate.
    // With neither x nor y it says no more than the page number, and for another page the check
    // above would not hold.
    if (document->GetDestinationPlace(destination, place) && place.pageNo == page && (place.hasX || place.hasY))
        view->GoToPagePlace(place.pageNo, place.point, place.hasX, place.hasY);
    else
        view->GoToPage(page);
    return true;
}

// ---------------------------------------------------------------- opening

bool PDFOpeningAction::ExecuteAction(MainDocView* view)
{
    // Shared by the remote go-to, launch and URI wrappers. The run depends on target alone; the
    // fields those classes read serve their getters.
    lastOutcome = OpenActionTarget(target, view);
    return lastOutcome == ActionOutcome::Opened;
}

PDFRemoteGoToAction::PDFRemoteGoToAction(std::shared_ptr<Varn::DAL::RemoteGoToAction> a, PdfDocument* doc,
                                         QObject* parent)
    : PDFOpeningAction(a, doc, parent), remote(std::move(a))
{
    kind = KindRemoteGoTo;
    ReadLocked("Corvane::Qira::PDFRemoteGoToAction::PDFRemoteGoToAction", document, [&] {
        file = WStringToQString(remote->GetFilePath());
        newWindow = remote->GetNewWindowMode() == Varn::DAL::NewWindowMode::NewWindow;
        // The destination is optional; without one pageNo stays 0.
        if (remote->GetDestination()) pageNo = static_cast<int>(remote->GetDestination()->GetPageNo());
    });
}

PDFLaunchAction::PDFLaunchAction(std::shared_ptr<Varn::DAL::LaunchAction> a, PdfDocument* doc, QObject* parent)
    : PDFOpeningAction(a, doc, parent), launch(std::move(a))
{
    kind = KindLaunch;
    ReadLocked("Corvane::Qira::PDFLaunchAction::PDFLaunchAction", document, [&] {
        file = WStringToQString(launch->GetFilePath());
        newWindow = launch->GetNewWindowMode() == Varn::DAL::NewWindowMode::NewWindow;
        directory = WStringToQString(launch->GetDefaultDirectory());
        operation = static_cast<int>(launch->GetOperation());
        parameters = WStringToQString(launch->GetParameters());
    });
}

PDFURIAction::PDFURIAction(std::shared_ptr<Varn::DAL::URIAction> a, PdfDocument* doc, QObject* parent)
    : PDFOpeningAction(a, doc, parent), uriAction(std::move(a))
{
    kind = KindURI;
    ReadLocked("Corvane::Qira::PDFURIAction::PDFURIAction", document, [&] {
        // The length is passed along, so a zero byte inside the URI does not cut it short.
        uri = QString::fromUtf8(uriAction->GetURI().data(), int(uriAction->GetURI().size()));
        isMap = uriAction->IsMap() ? 1 : 0;
    });
}

// ---------------------------------------------------------------- rendition

PDFRenditionAction::PDFRenditionAction(std::shared_ptr<Varn::DAL::RenditionAction> a, PdfDocument* doc,
                                       QObject* parent)
    : PDFAction(a, doc, parent), rendition(std::move(a))
{
    kind = KindRendition;
}

// Each call makes a new wrapper. It goes with this action unless the caller deletes it sooner, as
// ExecuteAction does.
Rendition* PDFRenditionAction::GetRendition(Bast::Errors* errors)
{
    if (!rendition || document == nullptr) return nullptr;
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::PDFRenditionAction::GetRendition", errors, static_cast<Rendition*>(nullptr),
                         [&]() -> Rendition* {
                             std::shared_ptr<Varn::DAL::Rendition> r;
                             {
                                 // Released before the wrapper is built, so the wrapper's
                                 // constructor does not run under this lock.
                                 auto lock = document->Lock();
                                 r = rendition->GetRendition();
                             }
                             if (auto media = std::dynamic_pointer_cast<Varn::DAL::MediaRendition>(r))
                                 return new MediaRendition(media, document, this);
                             if (auto selector = std::dynamic_pointer_cast<Varn::DAL::SelectorRendition>(r))
                                 return new SelectorRendition(selector, document, this);
                             return nullptr;
                         });
}

// Finds the clip, builds a file name, asks the user, writes or reuses the file, checks its
// contents and then opens it. Since the return value is false even after a successful start,
// callers must read GetLastOutcome to learn the result.
bool PDFRenditionAction::ExecuteAction(MainDocView* view)
{
    lastOutcome = ActionOutcome::Refused;
    extracted = false;
    // Owning the wrapper here deletes it when the run ends, so repeated runs don't pile up
    // children. It has to outlive the uses of clip, which is obtained through it.
    std::unique_ptr<Rendition> r(GetRendition());
    auto* media = dynamic_cast<MediaRendition*>(r.get());
    // A selector rendition, a null rendition and a media rendition with another kind of clip all
    // give null here and end as Refused.
    auto* clip = media != nullptr ? dynamic_cast<MediaClipData*>(media->GetMediaClip()) : nullptr;
    if (clip == nullptr) {
        target.reason = QStringLiteral("no embedded clip");
        return false;
    }
    const QString mime = clip->GetMimeData();
    const QString fileName = clip->GetFileName();
    // Only the bare name of the document's file name is ever used, and only
    // its stem: the file takes the extension of its media type.
    QString bare;
    if (!fileName.isEmpty()) bare = WStringToQString(Varn::DAL::GetSafeFileName(QStringToWString(fileName)));
    const QString ext = MediaClipExtension(mime, bare);
    if (ext.isEmpty()) {
        target.reason = QStringLiteral("not a media file");
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), view);
        return false;
    }
    const QString stem = bare.isEmpty() ? QString() : QFileInfo(bare).completeBaseName();
    // With the extension mp4, "trip.old.avi" becomes "trip.old.mp4", while ".avi" has an empty
    // stem and becomes "media.mp4".
    bare = (stem.isEmpty() ? QStringLiteral("media") : stem) + QLatin1Char('.') + ext;
    // A copy, so the text of the question does not replace the target resolved in the constructor.
    DocumentActionTarget asked = target;
    asked.kind = DocumentActionTarget::Media;
    // The type as it was recognised, without parameters the document adds.
    const QString type = mime.section(QLatin1Char(';'), 0, 0).trimmed();
    // For "video/mp4; codecs=x" the question shows "clip.mp4 (video/mp4)"; without a type it shows
    // the bare name.
    asked.target = type.isEmpty() ? bare : bare + QStringLiteral(" (") + type + QLatin1Char(')');
    if (!ConfirmActionTarget(asked, view)) {
        lastOutcome = ActionOutcome::Declined;
        return false;
    }
    // The file of an earlier run is reused while it exists. It may have been deleted in between,
    // so the path alone is not enough.
    if (mediaPath.isEmpty() || !QFileInfo(mediaPath).isFile()) {
        mediaPath = clip->ExportToTemporary(bare);
        extracted = !mediaPath.isEmpty();
    }
    if (mediaPath.isEmpty()) {
        lastOutcome = ActionOutcome::Failed;
        return false;
    }
    // What the clip holds decides too: a "video" that is a desktop entry or
    // a script is not handed to the desktop.
    const QString refusal = ProgramFileRefusal(mediaPath, bare);
    if (!refusal.isEmpty()) {
        // Deleting the file and clearing the path makes the next run write and check the clip
        // afresh instead of finding the refused file.
        QFile::remove(mediaPath);
        mediaPath.clear();
        extracted = false;
        target.reason = refusal;
        ErrorMessageDialog::ShowMessage(QObject::tr("The action is not supported."), view);
        return false;
    }
    // mediaPath is kept and the file left in place, because the player reads it after this call
    // and a later run can reuse it.
    lastOutcome = QDesktopServices::openUrl(QUrl::fromLocalFile(mediaPath)) ? ActionOutcome::Opened
                                                                            : ActionOutcome::Failed;
    return false;
}

// ---------------------------------------------------------------- executer

ActionExecuter::ActionExecuter(MainDocView* view_, QObject* parent) : QObject(parent), view(view_) {}

// A wrapper that no shared_ptr holds, such as one straight from Create, has an empty
// weak_from_this, so ActionExecuted is the one signal its run can cause here.
void ActionExecuter::ExecuteAction(PDFAction* action)
{
    if (action == nullptr) return;
    if (action->ExecuteAction(view)) emit ActionExecuted(action);
    // Whoever holds the wrapper learns that its run is over, whatever became
    // of it (opened, declined or refused).
    if (const PDFActionPtr held = action->weak_from_this().lock()) emit action->ActionExecutionTerminated(held);
}

}  // namespace Corvane::Qira
