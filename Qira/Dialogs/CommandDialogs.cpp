/*
 * Runs the go-to-page and zoom prompts, through a replacement function when one is set and through
 * the modal dialog otherwise. Zero pages or an empty step list returns false before either is
 * tried. The page is written only after an accepted answer within the document.
 */
#include "Qira/Dialogs/CommandDialogs.h"

#include <algorithm>

#include "Qira/Dialogs/DialogHooks.h"
#include "Qira/Dialogs/GoToPageDialog.h"

namespace Corvane::Qira {

using DialogHooks::Hook;
using DialogHooks::Replace;

bool AskGoToPage(QWidget* parent, quint32 pageCount, quint32 current, quint32& page)
{
    if (pageCount == 0) return false;
    // A current page of 0 starts at 1, and 12 of 10 starts at 10; a replacement gets this value
    // too.
    const quint32 start = std::clamp<quint32>(current, 1, pageCount);
    bool ok = false;
    quint32 chosen = start;
    if (Hook<GoToPageFunction>()) {
        ok = Hook<GoToPageFunction>()(parent, pageCount, start, chosen);
    } else {
        // The dialog counts in int, so larger counts are capped instead of turning negative.
        const int count = static_cast<int>(std::min<quint32>(pageCount, 0x7fffffff));
        GoToPageDialog dialog(count, static_cast<int>(std::min<quint32>(start, 0x7fffffff)), parent);
        ok = dialog.exec() == QDialog::Accepted;
        chosen = dialog.GetPageNumber();
    }
    // An answer outside the document is no page.
    if (!ok || chosen < 1 || chosen > pageCount) return false;
    page = chosen;
    return true;
}

GoToPageFunction SetGoToPageFunction(GoToPageFunction function) { return Replace(std::move(function)); }

bool AskZoomTo(QWidget* parent, const QVector<double>& steps, const ZoomChoice& current, ZoomChoice& choice)
{
    if (steps.isEmpty()) return false;
    if (Hook<ZoomToFunction>()) return Hook<ZoomToFunction>()(parent, steps, current, choice);
    ZoomToDialog dialog(steps, current, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = dialog.GetZoom();
    return true;
}

ZoomToFunction SetZoomToFunction(ZoomToFunction function) { return Replace(std::move(function)); }

}  // namespace Corvane::Qira
