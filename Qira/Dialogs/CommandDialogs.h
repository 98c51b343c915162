#pragma once
// The small dialogs of the main window's commands (open files, go to page,
// zoom to), each behind a replaceable function so that tests and tools
// answer them. The file choosers are those of FileDialogs.h.

#include <QString>
#include <QVector>

#include <functional>

#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/ZoomDialogs.h"

class QWidget;

namespace Corvane::Qira {

// --- go to page -----------------------------------------------------------------

// Asks for a page from 1 to pageCount, starting at current; false when
// cancelled.
using GoToPageFunction = std::function<bool(QWidget* parent, quint32 pageCount, quint32 current, quint32& page)>;

bool AskGoToPage(QWidget* parent, quint32 pageCount, quint32 current, quint32& page);
GoToPageFunction SetGoToPageFunction(GoToPageFunction function);

// --- zoom to --------------------------------------------------------------------

using ZoomToFunction = std::function<bool(QWidget* parent, const QVector<double>& steps, const ZoomChoice& current,
                                          ZoomChoice& choice)>;

// The "Zoom To" dialog over the view's steps, starting at current; false
// when cancelled.
bool AskZoomTo(QWidget* parent, const QVector<double>& steps, const ZoomChoice& current, ZoomChoice& choice);
ZoomToFunction SetZoomToFunction(ZoomToFunction function);

}  // namespace Corvane::Qira
