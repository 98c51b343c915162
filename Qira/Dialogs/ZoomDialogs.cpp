/*
 * Builds two small modal dialogs, one for a page range and one for a zoom factor. The range dialog
 * hands back its text unparsed. The zoom dialog rests on an editable combo box that turns list
 * picks and typed text into one ZoomChoice: modes 0 to 2 are actual size, fit page and fit width,
 * and mode 3 carries a factor, where 1.0 is 100 percent. Picks arrive through the index signal,
 * typed text when editing finishes, and both end by setting zoom.
 */
#include "Qira/Dialogs/ZoomDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Corvane::Qira {

namespace {

// The number cut after the second digit behind the point.
QString CutDecimals(const QString& number)
{
    // Digits are dropped, not rounded: "12.345" has its point at 2, so five characters stay,
    // "12.34". left() returns a shorter text such as "12.3" whole.
    const int point = number.indexOf(QLatin1Char('.'));
    return point < 0 ? number : number.left(point + 3);
}

void FrameLikeOthers(Dialog& dialog, const QString& title)
{
    dialog.setWindowTitle(title);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

}  // namespace

// --- page range -----------------------------------------------------------------

SelectPageRangeDialog::SelectPageRangeDialog(QWidget* parent)
    : Dialog(parent),
      okButton(new StandardButton(tr("&OK"), this)),
      cancelButton(new StandardButton(tr("&Cancel"), this)),
      rangeField(new LineEdit(this))
{
    FrameLikeOthers(*this, tr("Select Page Range"));
    auto* grid = new QGridLayout;
    grid->setSpacing(UIScaled(10));
    grid->addWidget(new Label(tr("Range:"), this), 0, 0);
    rangeField->setMinimumWidth(UIScaled(200));
    grid->addWidget(rangeField, 0, 1);
    grid->addWidget(new Label(tr("(example: 4-9, 11, 14-19)"), this), 1, 1);
    MainLayout()->addLayout(grid);
    MainLayout()->addStretch();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddButtonBar(nullptr, okButton, cancelButton);
    rangeField->setFocus(Qt::OtherFocusReason);
}

// The text comes back as typed, even when empty, since OK is connected straight to accept; parsing
// is left to the caller.
QString SelectPageRangeDialog::GetRange() const { return rangeField->text(); }

// --- zoom -----------------------------------------------------------------------

QString ZoomToDialog::PercentText(double factor) { return QStringLiteral("%1").arg(factor * 100, 0, 'g', 6); }

ZoomToDialog::ZoomComboBox::ZoomComboBox(const QVector<double>& steps, const ZoomChoice& current, QWidget* parent)
    : ComboBox(parent),
      zoom(current),
      actualSizeText(ZoomToDialog::tr("Actual Size")),
      fitPageText(ZoomToDialog::tr("Fit Page")),
      fitWidthText(ZoomToDialog::tr("Fit Width"))
{
    setEditable(true);
    setCompleter(nullptr);
    // Typed text is neither completed nor added to the list, so the items stay the given steps
    // followed by the three named sizes.
    setInsertPolicy(QComboBox::NoInsert);
    // The steps are added last to first, each with its factor as item data; the named sizes below
    // have no data and are told apart by their text.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        addItem(ZoomToDialog::PercentText(*it) + QLatin1Char('%'), *it);
    addItem(actualSizeText);
    addItem(fitPageText);
    addItem(fitWidthText);
    if (!steps.isEmpty()) {
        lowest = *std::min_element(steps.begin(), steps.end());
        highest = *std::max_element(steps.begin(), steps.end());
    }
    // Takes digits with an optional point and percent sign, or one of the three names in either
    // case. The names are translated, so they are escaped in case they hold pattern characters.
    const QString pattern = QStringLiteral("([0-9]*)?(\\.)?([0-9]*)?%?|%1|%2|%3")
                                .arg(QRegularExpression::escape(fitWidthText), QRegularExpression::escape(fitPageText),
                                     QRegularExpression::escape(actualSizeText));
    lineEdit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), this));

    if (current.mode >= 0 && current.mode <= 2) {
        const QString& text = current.mode == 0 ? actualSizeText : current.mode == 1 ? fitPageText : fitWidthText;
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    } else {
        // A scale that is no step is shown only as edit text: 0.33333 gives "33.333", cut to
        // "33.33%", while zoom keeps the full 0.33333.
        const int index = findData(current.scale);
        if (index >= 0) setCurrentIndex(index);
        else setEditText(CutDecimals(ZoomToDialog::PercentText(current.scale)) + QLatin1Char('%'));
    }
    // Connected last, so that filling the list and setting the first index do not overwrite the
    // zoom taken from current.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZoomComboBox::OnCurrentIndexChanged);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &ZoomComboBox::OnLineEditEditingFinished);
}

void ZoomToDialog::ZoomComboBox::OnCurrentIndexChanged()
{
    // In an editable box this is the edit text, so it must match the item exactly before this
    // runs; SelectItem sees to that. Text that is no named size takes the factor from the current
    // item's data.
    const QString text = currentText();
    if (text == actualSizeText) zoom = {0, 1.0};
    else if (text == fitPageText) zoom = {1, 1.0};
    else if (text == fitWidthText) zoom = {2, 1.0};
    else zoom = {3, currentData().toDouble()};
}

void ZoomToDialog::ZoomComboBox::SelectItem(int index)
{
    // setCurrentIndex sends no signal when the index stays the same, so signals are blocked and
    // the slot is called by hand, once in either case.
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    // The edit text may differ from the item that was already current.
    setEditText(itemText(index));
    OnCurrentIndexChanged();
}

// With steps from 0.25 to 4, "900%" asks for 9, is held to 4 and selects that step's item.
// "66.667%" is cut to "66.66"; 0.6666 is no step, so the text becomes "66.66%" and zoom {3,
// 0.6666}.
void ZoomToDialog::ZoomComboBox::OnLineEditEditingFinished()
{
    const QString typed = currentText();
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.endsWith(QLatin1Char('%'))) text.chop(1);
    bool ok = false;
    const QString cut = CutDecimals(text);
    const double number = cut.toDouble(&ok);
    if (ok && std::isfinite(number)) {
        // The view takes factors between its smallest and largest steps
        // only: 0 would be no page at all, a huge one no memory left.
        const double asked = number / 100.0;
        // clamp needs lowest <= highest, which the minimum and maximum of one list give.
        const double factor = highest > 0 ? std::clamp(asked, lowest, highest) : asked;
        const int index = findData(factor);
        if (index >= 0) {
            SelectItem(index);
            return;
        }
        {
            // The number as typed, cut; a held factor in the list's form.
            const QSignalBlocker block(this);
            setEditText((factor == asked ? cut : CutDecimals(ZoomToDialog::PercentText(factor))) + QLatin1Char('%'));
        }
        zoom = {3, factor};
        return;
    }
    // Text that is no number: a fit name in other letter case is replaced by its exact form, and
    // the rest, such as an empty field or a lone "%", falls back to Actual Size.
    const QString& fit = typed.compare(fitPageText, Qt::CaseInsensitive) == 0    ? fitPageText
                         : typed.compare(fitWidthText, Qt::CaseInsensitive) == 0 ? fitWidthText
                                                                                 : actualSizeText;
    SelectItem(findText(fit, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void ZoomToDialog::ZoomComboBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Accepted and dropped, so these keys neither step through the list nor travel on to the
    // dialog; other keys are handled as usual.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: event->accept(); return;
    default: ComboBox::keyPressEvent(event);
    }
}

ZoomToDialog::ZoomToDialog(const QVector<double>& steps, const ZoomChoice& current, QWidget* parent)
    : Dialog(parent),
      comboBox(new ZoomComboBox(steps, current, this)),
      okButton(new StandardButton(tr("&OK"), this)),
      cancelButton(new StandardButton(tr("&Cancel"), this))
{
    FrameLikeOthers(*this, tr("Zoom To"));
    auto* row = new QHBoxLayout;
    row->setSpacing(UIScaled(10));
    row->addWidget(new Label(tr("Magnification:"), this));
    comboBox->setMinimumWidth(UIScaled(100));
    row->addWidget(comboBox);
    row->addStretch();
    MainLayout()->addLayout(row);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddButtonBar(nullptr, okButton, cancelButton);
    comboBox->setFocus(Qt::OtherFocusReason);
}

}  // namespace Corvane::Qira
