/*
 * Three choosers for text and drawing properties: a button that shows and asks for a colour, a
 * font list in sections, and an editable list of font sizes. A user's choice ends in a change
 * signal. Filling the lists or selecting in them from code blocks the box's signals, whereas
 * SetColor on the button does emit. The font list stores no font in its rows: it finds one by
 * counting rows through the section maps, so the maps and the filled rows must stay in step. Typed
 * sizes are checked for range before they are reported.
 */
#include "Qira/Widgets/PropertyChoosers.h"

#include <QColorDialog>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include <cmath>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/DialogHooks.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Options/CommonUIOptions.h"

namespace Corvane::Qira {

// ---- the colour button ---------------------------------------------------------

namespace {

// Returns an invalid colour when the user cancels, which ShowColorDialog takes as no choice.
QColor AskColorInDialog(const QColor& current, bool showAlpha)
{
    QColorDialog dialog(current, nullptr);
    QColorDialog::ColorDialogOptions options;
    if (showAlpha) options |= QColorDialog::ShowAlphaChannel;
    // These platforms run without a desktop that could supply a native dialog, so Qt draws its
    // own.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        options |= QColorDialog::DontUseNativeDialog;
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted) return QColor();
    return dialog.selectedColor();
}

const QColor kDisabledFill(243, 243, 243);
const QColor kGreyOutline(192, 192, 192);

}  // namespace

ColorPickerButton::ColorDialogFunction ColorPickerButton::SetColorDialogFunction(ColorDialogFunction function)
{
    return DialogHooks::Replace(std::move(function));
}

ColorPickerButton::ColorPickerButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setStyleSheet(QStringLiteral("QPushButton{background-color: transparent;border: none;}"));
    connect(this, &QPushButton::clicked, this, &ColorPickerButton::ShowColorDialog);
}

void ColorPickerButton::TakeColor(const QColor& value)
{
    color = value;
    // A factor of 200 halves the brightness, so a red of 200 gets a border of red 100. The alpha
    // carries over, and OutlineColor relies on that.
    borderColor = value.darker(200);
}

void ColorPickerButton::SetColor(const QColor& value)
{
    // An equal colour ends here without a signal, so a receiver of ColorChanged may set the same
    // colour back without starting a loop.
    if (value == color) return;
    TakeColor(value);
    update();
    emit ColorChanged(value);
}

void ColorPickerButton::ShowColorDialog()
{
    // The alpha channel is offered only for a colour that is already translucent: alpha 128 shows
    // it, 255 does not.
    const bool showAlpha = color.alpha() < 255;
    const ColorDialogFunction& hook = DialogHooks::Hook<ColorDialogFunction>();
    const QColor chosen = hook ? hook(color, showAlpha) : AskColorInDialog(color, showAlpha);
    if (!chosen.isValid() || chosen == color) return;
    TakeColor(chosen);
    // emit does nothing while the signals are blocked.
    emit ColorChanged(chosen);
    update();
}

// A disabled button or a translucent colour gets the grey outline; otherwise the darkened border
// colour is used.
QColor ColorPickerButton::OutlineColor() const
{
    if (!isEnabled()) return kGreyOutline;
    return borderColor.alpha() < 255 ? kGreyOutline : borderColor;
}

void ColorPickerButton::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, since a widget takes
        // only one active painter at a time. The transparent background set in the constructor
        // keeps the base class from covering the fill.
        QPainter painter(this);
        QColor fill = color;
        if (!isEnabled()) fill = kDisabledFill;
        else if (pressed && !isChecked()) fill = borderColor;
        const int width = UIScaled(2);
        painter.setPen(QPen(OutlineColor(), width, Qt::SolidLine));
        painter.setBrush(fill);
        // The pen is centred on the rectangle's edge, so the rectangle moves in by half its width:
        // a pen of 2 needs 1 on every side, or the outer half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
        painter.drawRect(r);
    }
    QPushButton::paintEvent(event);
}

void ColorPickerButton::enterEvent(WidgetEnterEvent* event)
{
    hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void ColorPickerButton::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void ColorPickerButton::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    // With a menu, the base class opens it on the press and the release may go to the menu instead
    // of the button; a set flag would then leave the button drawn as pressed. The flags must be
    // cleared before the base call, which can last as long as the menu is open.
    if (menu() != nullptr) pressed = hovered = false;
    update();
    QPushButton::mousePressEvent(event);
}

void ColorPickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    update();
    QPushButton::mouseReleaseEvent(event);
}

// ---- the font list -------------------------------------------------------------------

namespace {

constexpr const char* kFontBoxIndex = "Corvane::Qira::FontComboBox::GetFontByIndex";

QColor SectionBackground(int section)
{
    switch (section) {
    case FontComboBox::kDocumentFonts: return QColor(255, 230, 255);
    case FontComboBox::kStandardFonts: return QColor(230, 255, 255);
    default: return QColor(255, 255, 230);
    }
}

}  // namespace

FontComboBox::FontComboBox(int sections_, QWidget* parent) : ComboBox(parent), sections(sections_)
{
    setDuplicatesEnabled(true);
    if (sections & kStandardFonts) {
        QMap<QString, PdfFont::Ptr> fonts;
        PdfStdFont::GetStandardFonts(fonts);
        for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it) standardFonts.insert(it.key(), it.value());
    }
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &FontComboBox::OnCurrentIndexChanged);
}

QString FontComboBox::HeaderText(int section)
{
    switch (section) {
    case kDocumentFonts: return tr("--- Document Fonts ---");
    case kStandardFonts: return tr("--- Standard Fonts ---");
    default: return tr("--- System Fonts ---");
    }
}

// The one source of the row layout: document, standard, then system fonts, limited to the enabled
// sections. A section takes one header row plus one row per font, and an empty one still has its
// header. Filling, lookup and selection all count by this order, so a change here moves them
// together. The pointers lead to this box's own maps.
QVector<QPair<int, const FontComboBox::FontMap*>> FontComboBox::Sections() const
{
    QVector<QPair<int, const FontMap*>> out;
    if (sections & kDocumentFonts) out.append({kDocumentFonts, &documentFonts});
    if (sections & kStandardFonts) out.append({kStandardFonts, &standardFonts});
    if (sections & kSystemFonts) out.append({kSystemFonts, &systemFonts});
    return out;
}

void FontComboBox::SetSysFonts(const FontMap& fonts)
{
    if (!(sections & kSystemFonts)) {
        LogMessage(LOG_AT("Corvane::Qira::FontComboBox::SetSysFonts"), QStringLiteral("Warning - Sys fonts are disabled!"));
        return;
    }
    // Stores the map without touching the rows. FillFontList has to follow, because GetFontByIndex
    // counts by the new map at once.
    systemFonts = fonts;
}

// Rebuilds the rows from the section maps and picks a starting font: the standard font of index 0,
// else a system font with both "Times" and "Roman" in its name, else row 1. The signals are
// blocked, so the starting font is not announced through FontNameChanged.
void FontComboBox::FillFontList()
{
    const bool blocked = blockSignals(true);
    clear();
    auto* items = qobject_cast<QStandardItemModel*>(model());
    for (const auto& [section, fonts] : Sections()) {
        addItem(HeaderText(section));
        const int header = count() - 1;
        setItemData(header, QColor(Qt::white), Qt::BackgroundRole);
        // Without flags a header can be neither selected nor enabled, so the user cannot pick it.
        if (items != nullptr) items->item(header)->setFlags(Qt::NoItemFlags);
        for (auto it = fonts->constBegin(); it != fonts->constEnd(); ++it) {
            addItem(it.key());
            setItemData(count() - 1, SectionBackground(section), Qt::BackgroundRole);
        }
    }
    int initial = -1;
    int row = 0;
    for (const auto& [section, fonts] : Sections()) {
        ++row;  // the header
        if (section == kStandardFonts) {
            // With two document fonts the rows are header 0, fonts 1 and 2, header 3; the counter
            // then stands at 4, the row of the first standard font.
            const int at = static_cast<int>(fonts->keys().indexOf(QString::fromLatin1(PdfStdFont::NameOf(0))));
            if (at >= 0) initial = row + at;
            break;
        }
        row += static_cast<int>(fonts->size());
    }
    if (initial < 0 && (sections & kSystemFonts)) {
        int first = 0;
        for (const auto& [section, fonts] : Sections()) {
            if (section == kSystemFonts) break;
            first += 1 + static_cast<int>(fonts->size());
        }
        int at = first + 1;
        for (auto it = systemFonts.constBegin(); it != systemFonts.constEnd(); ++it, ++at) {
            if (it.key().contains(QLatin1String("Times"), Qt::CaseInsensitive) &&
                it.key().contains(QLatin1String("Roman"), Qt::CaseInsensitive)) {
                initial = at;
                break;
            }
        }
    }
    if (initial < 0) initial = 1;
    // A list with nothing but one header has no row 1, so no row is selected.
    setCurrentIndex(initial < count() ? initial : -1);
    blockSignals(blocked);
}

// Turns a row into a font by taking one section after another off the index. With two document
// fonts, row 4 becomes 4 - 1 - 2 = 1 in the next section, its first font. Row 3 becomes 0, a
// header, and gives null, as does -1 for no selection.
PdfFont::ConstPtr FontComboBox::GetFontByIndex(int index) const
{
    LogMessage(LOG_AT(kFontBoxIndex), currentText());
    for (const auto& [section, fonts] : Sections()) {
        if (index - 1 < 0) {
            LogMessage(LOG_AT(kFontBoxIndex), QStringLiteral("Header Selected"));
            return {};
        }
        if (index - 1 < fonts->size()) return *std::next(fonts->constBegin(), index - 1);
        index = index - 1 - static_cast<int>(fonts->size());
    }
    if (sections & kSystemFonts) LogMessage(LOG_AT(kFontBoxIndex), QStringLiteral("Index out of range!?"));
    return {};
}

void FontComboBox::OnCurrentIndexChanged(int index)
{
    if (PdfFont::ConstPtr font = GetFontByIndex(index)) {
        emit FontNameChanged(font);
        return;
    }
    LogMessage(LOG_AT("Corvane::Qira::FontComboBox::OnCurrentIndexChanged"), QStringLiteral("What?!"));
}

void FontComboBox::SelectSysFontByName(const QString& name)
{
    if (name.isEmpty()) return;
    if (!(sections & kSystemFonts)) {
        LogMessage(LOG_AT("Corvane::Qira::FontComboBox::SelectSysFontByName"), QStringLiteral("What?"));
        return;
    }
    int row = 0;
    for (const auto& [section, fonts] : Sections()) {
        if (section == kSystemFonts) break;
        row += 1 + static_cast<int>(fonts->size());
    }
    row += 1;
    const QStringList names = systemFonts.keys();
    const int at = static_cast<int>(names.indexOf(name));
    // An unknown name counts to one past the last system font. The system section is the last, so
    // that row equals count() and the selection is cleared below: with two document and three
    // system fonts, 4 + 3 = 7 of 7 rows.
    row += at >= 0 ? at : static_cast<int>(names.size());
    const bool blocked = blockSignals(true);
    setCurrentIndex(row < count() ? row : -1);
    blockSignals(blocked);
}

// ---- the font size list --------------------------------------------------------------------

const QStringList& FontSizeComboBox::StandardSizes()
{
    static const QStringList sizes{"8",  "9",  "10", "11", "12", "14", "16", "18",
                                   "20", "22", "24", "26", "28", "36", "48", "72"};
    return sizes;
}

const QStringList& FontSizeComboBox::LargeSizes()
{
    static const QStringList sizes{"72",  "84",  "96",  "108", "120", "132", "144",
                                   "156", "168", "180", "192", "204", "216"};
    return sizes;
}

namespace {

// A size the box takes: a finite number above 0 and at most the maximum.
bool ParseFontSize(const QString& text, const QLocale& locale, double& size)
{
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    // The finite check is what stops "nan", which passes both comparisons; "inf" goes the same
    // way. On failure the caller's size stays untouched.
    if (!ok || !std::isfinite(v) || v <= 0 || v > FontSizeComboBox::kMaxSize) return false;
    size = v;
    return true;
}

}  // namespace

FontSizeComboBox::FontSizeComboBox(QWidget* parent) : ComboBox(parent)
{
    setDuplicatesEnabled(false);
    // A typed size is used but does not become a new row.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &FontSizeComboBox::OnCurrentIndexChanged);
    setEditable(true);
    // (a completer needs the line edit, which only an editable box has)
    setCompleter(nullptr);
    // With a validator in place, the line edit sends returnPressed only for text the validator
    // accepts.
    connect(lineEdit(), &QLineEdit::returnPressed, this, &FontSizeComboBox::OnEditTextFinished);
    auto* validator = new QDoubleValidator(kMinSize, kMaxSize, 2, this);
    validator->setNotation(QDoubleValidator::StandardNotation);
    lineEdit()->setValidator(validator);
}

void FontSizeComboBox::FillSizes(bool large)
{
    const bool blocked = blockSignals(true);
    clear();
    const QStringList& sizes = large ? LargeSizes() : StandardSizes();
    for (const QString& s : sizes) addItem(s, QVariant(0.0));
    // The standard list starts at "10", its third row; the large list has no such entry and starts
    // at its first, "72".
    const int ten = static_cast<int>(sizes.indexOf(QStringLiteral("10")));
    setCurrentIndex(ten >= 0 ? ten : 0);
    blockSignals(blocked);
}

void FontSizeComboBox::SetFontSize(double size)
{
    // Written in the system locale because the signal handlers read the text back in it: 12.5
    // becomes "12,50" where the decimal mark is a comma.
    const QString text = QLocale::system().toString(size, 'f', 2);
    const bool blocked = blockSignals(true);
    const int row = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0) setCurrentIndex(row);
    else setEditText(text);
    blockSignals(blocked);
}

bool FontSizeComboBox::ParseCurrentSize(double& size) const
{
    const QString text = currentText();
    // Where the system uses a decimal comma, "10,5" is read by the first attempt and "10.5" by the
    // second.
    return ParseFontSize(text, QLocale::system(), size) || ParseFontSize(text, QLocale::c(), size);
}

// Not a plain getter: on an unreadable text it shows a message, writes the first row's size into
// the box and returns that, so "abc" over the standard list gives 8. An empty list gives 0. The
// replacement sends no FontSizeChanged, so the caller must use the returned value.
double FontSizeComboBox::GetFontSize()
{
    const QString text = currentText();
    double size = 0;
    if (ParseCurrentSize(size)) return size;
    ErrorMessageDialog::ShowMessage(tr("Invalid font size: %1!\nUsing first valid value.").arg(text), this);
    size = count() > 0 ? QLocale::system().toDouble(itemText(0)) : 0;
    SetFontSize(size);
    return size;
}

void FontSizeComboBox::OnCurrentIndexChanged(int)
{
    double size = 0;
    // Reads the text, not the index, and stays silent when it is no size, as after the selection
    // is cleared.
    if (ParseFontSize(currentText(), QLocale::system(), size)) emit FontSizeChanged(size);
}

void FontSizeComboBox::OnEditTextFinished()
{
    double size = 0;
    if (ParseFontSize(currentText(), QLocale::system(), size)) {
        emit FontSizeChanged(size);
        return;
    }
    LogMessage(LOG_AT("Corvane::Qira::FontSizeComboBox::OnEditTextFinished"), QStringLiteral("Bad value:") + currentText());
}

}  // namespace Corvane::Qira
