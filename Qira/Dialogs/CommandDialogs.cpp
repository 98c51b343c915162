#include "Qira/Dialogs/CommandDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>

#include <algorithm>
#include <cmath>

#include "Qira/Dialogs/GoToPageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"

namespace Corvane::Qira {

namespace {

template <typename F>
F& Hook()
{
    static F hook;
    return hook;
}

template <typename F>
F Replace(F function)
{
    F old = std::move(Hook<F>());
    Hook<F>() = std::move(function);
    return old;
}

QString Tr(const char* text) { return QCoreApplication::translate("Corvane::Qira::CommandDialogs", text); }

}  // namespace

QStringList GetOpenFileNames(QWidget* parent, const QString& startDir, const QString& filter)
{
    QStringList files = Hook<OpenFileNamesFunction>() ? Hook<OpenFileNamesFunction>()(parent, startDir, filter)
                                                      : QFileDialog::getOpenFileNames(parent, QString(), startDir, filter);
    for (QString& f : files) f = QDir::toNativeSeparators(f);
    files.removeAll(QString());
    return files;
}

OpenFileNamesFunction SetOpenFileNamesFunction(OpenFileNamesFunction function) { return Replace(std::move(function)); }

bool AskGoToPage(QWidget* parent, quint32 pageCount, quint32 current, quint32& page)
{
    if (pageCount == 0) return false;
    const quint32 start = std::clamp<quint32>(current, 1, pageCount);
    bool ok = false;
    quint32 chosen = start;
    if (Hook<GoToPageFunction>()) {
        ok = Hook<GoToPageFunction>()(parent, pageCount, start, chosen);
    } else {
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

bool ParseZoomPercent(const QString& text, double lowest, double highest, double& scale)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    bool ok = false;
    const double percent = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent)) return false;
    const double value = percent / 100.0;
    if (value < lowest - 1e-9 || value > highest + 1e-9) return false;
    scale = std::clamp(value, lowest, highest);
    return true;
}

bool AskZoomTo(QWidget* parent, const QVector<double>& steps, double current, ZoomChoice& choice)
{
    if (steps.isEmpty()) return false;
    if (Hook<ZoomToFunction>()) return Hook<ZoomToFunction>()(parent, steps, current, choice);
    const QStringList fits{Tr("Actual Size"), Tr("Fit Page"), Tr("Fit Width")};
    QStringList items = fits;
    for (double s : steps) items << QStringLiteral("%1%").arg(std::round(s * 1000.0) / 10.0);
    bool ok = false;
    const QString currentText = QStringLiteral("%1%").arg(std::round(current * 1000.0) / 10.0);
    int index = items.indexOf(currentText);
    const QString answer =
        QInputDialog::getItem(parent, Tr("Zoom To"), Tr("Zoom:"), items, index < 0 ? 0 : index, true, &ok);
    if (!ok) return false;
    const int fit = fits.indexOf(answer);
    if (fit >= 0) {
        choice = ZoomChoice{fit, 1.0};
        return true;
    }
    double scale = 1.0;
    const double lowest = *std::min_element(steps.begin(), steps.end());
    const double highest = *std::max_element(steps.begin(), steps.end());
    if (!ParseZoomPercent(answer, lowest, highest, scale)) {
        InfoMessageDialog::ShowInfo(Tr("Please enter a zoom from %1% to %2%.")
                                        .arg(std::round(lowest * 1000.0) / 10.0)
                                        .arg(std::round(highest * 1000.0) / 10.0),
                                    parent, 0);
        return false;
    }
    choice = ZoomChoice{3, scale};
    return true;
}

ZoomToFunction SetZoomToFunction(ZoomToFunction function) { return Replace(std::move(function)); }

}  // namespace Corvane::Qira
