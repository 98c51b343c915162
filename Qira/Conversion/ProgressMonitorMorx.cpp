/*
 * Passes progress reports from a working thread on as Qt signals and carries a cancel request the
 * other way. Attaching, progress, detaching and the abort query go to shared helper functions that
 * work on one state object; its mutex also guards the stage, reset and abort code here.
 */
#include "Qira/Conversion/ProgressMonitorMorx.h"

#include <QMutexLocker>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

ProgressMonitorMorx::ProgressMonitorMorx(int kind_, QObject* parent) : QObject(parent), kind(kind_) {}

ProgressMonitorMorx::~ProgressMonitorMorx() = default;

bool ProgressMonitorMorx::Attach(std::int64_t& first, std::int64_t& last)
{
    return AttachReporter(*this, state, first, last);
}

void ProgressMonitorMorx::SetProgress(std::int64_t value) { ReportProgress(*this, state, value); }

void ProgressMonitorMorx::Detach() { DetachReporter(*this, state); }

bool ProgressMonitorMorx::IsAborted() { return ReportAborted(state); }

void ProgressMonitorMorx::SetMessage(int message)
{
    QMutexLocker lock(&state.mutex);
    // The thread that attached last names its stages at any depth, also
    // between its reporters; a thread that never attached names none.
    if (std::this_thread::get_id() == state.owner) emit ProgressSetMessage(GetStageName(kind, message));
}

void ProgressMonitorMorx::Reset()
{
    QMutexLocker lock(&state.mutex);
    // The depth is cleared along with the flag, so a run that ended without detaching all its
    // reporters does not leave the next one nested.
    state.aborted = false;
    state.depth = 0;
}

void ProgressMonitorMorx::OnProcessAbort()
{
    QMutexLocker lock(&state.mutex);
    LOG_AT("Corvane::Qira::ProgressMonitorMorx::OnProcessAbort");
    // Nothing is stopped here; the operation has to ask IsAborted and end by itself.
    state.aborted = true;
}

QString ProgressMonitorMorx::GetStageName(int kind, int message)
{
    if (message == 0) {
        switch (kind) {
        case 0: return tr("Opening");
        case 1: return tr("Converting");
        case 2: return tr("Searching");
        case 3: return tr("Recalculating");
        default: return QString();
        }
    }
    // The array index is the stage number, so the order must not change: 2 is the pre-conversion
    // and 6 is saving. Numbers 1, 13 and negative ones give an empty name. The entries are
    // untranslated source texts, and tr looks them up at each call.
    static const char* const labels[] = {
        nullptr,
        nullptr,
        QT_TR_NOOP("Document Pre-conversion"),
        QT_TR_NOOP("Generating Background Image"),
        QT_TR_NOOP("Parsing Page Content"),
        QT_TR_NOOP("Opening"),
        QT_TR_NOOP("Saving"),
        QT_TR_NOOP("Calculating Table Structures"),
        QT_TR_NOOP("Performing Document Analysis"),
        QT_TR_NOOP("Performing R2V"),
        QT_TR_NOOP("Training template"),
        QT_TR_NOOP("Probing template's matcher"),
        QT_TR_NOOP("Matching objects to patterns"),
    };
    if (message < 0 || message >= static_cast<int>(std::size(labels)) || labels[message] == nullptr) return QString();
    return tr(labels[message]);
}

}  // namespace Corvane::Qira
