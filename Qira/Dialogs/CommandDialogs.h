#pragma once
// The small dialogs of the main window's commands (open files, go to page,
// zoom to), each behind a replaceable function so that tests and tools
// answer them.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace Corvane::Qira {

// --- open files ---------------------------------------------------------------

using OpenFileNamesFunction =
    std::function<QStringList(QWidget* parent, const QString& startDir, const QString& filter)>;

// The chosen files with native separators, in the dialog's order; empty
// when cancelled.
QStringList GetOpenFileNames(QWidget* parent, const QString& startDir, const QString& filter);
OpenFileNamesFunction SetOpenFileNamesFunction(OpenFileNamesFunction function);

// --- go to page -----------------------------------------------------------------

// Asks for a page from 1 to pageCount, starting at current; false when
// cancelled.
using GoToPageFunction = std::function<bool(QWidget* parent, quint32 pageCount, quint32 current, quint32& page)>;

bool AskGoToPage(QWidget* parent, quint32 pageCount, quint32 current, quint32& page);
GoToPageFunction SetGoToPageFunction(GoToPageFunction function);

// --- zoom to --------------------------------------------------------------------

// The zoom the user picked: a fitting mode (0 actual size, 1 fit page,
// 2 fit width) or mode 3 with a scale (1.0 = 100 %).
struct ZoomChoice {
    int mode = 3;
    double scale = 1.0;
};

using ZoomToFunction = std::function<bool(QWidget* parent, const QVector<double>& steps, double current,
                                          ZoomChoice& choice)>;

// Offers the fitting modes and the zoom steps, and takes a typed
// percentage within the steps' range; false when cancelled or unreadable.
bool AskZoomTo(QWidget* parent, const QVector<double>& steps, double current, ZoomChoice& choice);
ZoomToFunction SetZoomToFunction(ZoomToFunction function);
// "125%", "125 %" or "125" within [lowest, highest] of the steps (as
// fractions); false for anything else.
bool ParseZoomPercent(const QString& text, double lowest, double highest, double& scale);

}  // namespace Corvane::Qira
