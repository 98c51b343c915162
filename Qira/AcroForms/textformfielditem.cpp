/*
 * Shows a text form field as a rendered picture with a Qt editor lying over it, and sends finished
 * typing on as a change request. LineEdit and TextEdit are the one-line and multi-line editors;
 * each paints nothing while unfocused, so the picture shows through. TextEditFormFieldMainViewItem
 * makes the one the field's Multiline flag asks for and replaces it when the properties change.
 * Activation loads the stored value into the editor, deactivation commits it: TextChanged is
 * emitted only if the text really differs, and the editor then falls back to the stored value if
 * the field did not take it. The order of calls matters after an editor is made: geometry, font
 * and colours have to be applied to it again.
 */
#include "Qira/AcroForms/textformfielditem.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextOption>

#include <algorithm>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/helpers/TextFallback.h"

namespace Corvane::Qira {

namespace TextEditFormField {

// The base class handles the focus first, then the flag lets paintEvent draw the text. update() is
// needed because the flag alone causes no repaint.
void LineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    hideContent = false;
    update();
}

void LineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    hideContent = true;
    update();
}

void LineEdit::paintEvent(QPaintEvent* event)
{
    // Hidden, the editor leaves the field's picture below it to show: a fill
    // in source mode would clear the scene's pixels under the proxy instead.
    if (hideContent) {
        // Filling with a transparent colour in the painter's default mode changes no pixel, so
        // this amounts to painting nothing, without the base class drawing its text or frame.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::transparent);
        return;
    }
    // The comb is looked at only once the content is visible, so an unfocused comb field shows the
    // picture like any other.
    if (combCells > 0) {
        PaintComb();
        return;
    }
    QLineEdit::paintEvent(event);
}

// 0 cells means an ordinary line edit, and a negative count is turned into 0. The paint and mouse
// handlers test this value to choose between their own comb code and QLineEdit's.
void LineEdit::SetCombCells(int cells)
{
    combCells = std::max(0, cells);
    update();
}

// Breaks the text into code points and keeps, for each one, its UTF-16 offset, since QLineEdit
// counts cursor and selection in UTF-16 units while a comb cell holds a whole code point.
// PaintComb and CombPositionAt both work from this result, so drawing and hit testing agree.
LineEdit::Drawn LineEdit::DrawnText() const
{
    Drawn d;
    const QString shown = text();
    d.chars = shown.toUcs4();
    std::u32string line;
    line.reserve(std::size_t(d.chars.size()));
    int unit = 0;
    for (const uint c : d.chars) {
        line += char32_t(c);
        d.unitStart.push_back(unit);
        // A code point above 0xFFFF takes two UTF-16 units. For "a", U+1F600, "b" the offsets
        // become 0, 1, 3, and the entry added after the loop is 4, the text's length.
        unit += c > 0xFFFF ? 2 : 1;
    }
    // The extra entry lets callers read unitStart[k + 1] for the last character as well, which is
    // the cursor position after it.
    d.unitStart.push_back(unit);
    d.order = Varn::DAL::Helpers::FallbackFonts::VisualOrder(line);
    const std::vector<std::uint8_t> levels = Varn::DAL::Helpers::FallbackFonts::BidiLevels(line);
    d.rightToLeft.resize(line.size());
    // An odd bidi level means right to left. A character without a level counts as left to right.
    for (std::size_t k = 0; k < line.size(); ++k) d.rightToLeft[k] = k < levels.size() && (levels[k] & 1) != 0;
    return d;
}

// Draws the frame, the characters cell by cell and then the cursor. It uses text(), not the masked
// display text, so the echo mode has no effect here; TextAcroForm::GetCombCells gives 0 for a
// password field, which sends such a field to QLineEdit's own painting.
void LineEdit::PaintComb()
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const Drawn d = DrawnText();
    const double cell = double(width()) / combCells;
    // Without a selection both ends are -1, and the range test below is then false for every
    // character.
    const int from = hasSelectedText() ? selectionStart() : -1;
    const int to = hasSelectedText() ? from + int(selectedText().size()) : -1;
    painter.setFont(font());
    // Characters beyond the last cell are not drawn, and a text shorter than the comb leaves the
    // remaining cells empty.
    const std::size_t cells = std::min<std::size_t>(d.order.size(), std::size_t(combCells));
    for (std::size_t v = 0; v < cells; ++v) {
        // v is the cell counted from the left and k the character's index in the stored text. The
        // two differ once a right-to-left run is involved.
        const std::size_t k = d.order[v];
        const QRectF box(cell * double(v), 0, cell, height());
        const bool selected = d.unitStart[k] >= from && d.unitStart[k] < to;
        if (selected) painter.fillRect(box, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const uint c = d.chars[int(k)];
        painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&c, 1));
    }
    if (!hasFocus()) return;
    // The cursor stands at the edge of the cell of the character after it
    // in reading order (its leading edge), or after the last one.
    const int unit = cursorPosition();
    // Finds the first character that starts at or after the cursor; k equals n when the cursor is
    // behind the whole text.
    const std::size_t n = std::size_t(d.chars.size());
    std::size_t k = 0;
    while (k < n && d.unitStart[k] < unit) ++k;
    double x = 0;
    // Searches the drawn order backwards, from a character's index to its cell. This is linear,
    // but runs just once per paint.
    const auto visualOf = [&](std::size_t logical) {
        for (std::size_t v = 0; v < d.order.size(); ++v)
            if (d.order[v] == logical) return double(v);
        return 0.0;
    };
    // With cells 20 wide and "abc", cursor 1 gives k = 1 and x = 20, and cursor 3 gives x = 20 *
    // (2 + 1) = 60. For three right-to-left characters cursor 0 belongs to the character in cell
    // 2, whose leading edge is its right one, so x is 60 again.
    if (k < n) x = cell * (visualOf(k) + (d.rightToLeft[k] ? 1 : 0));
    else if (k > 0) x = cell * (visualOf(k - 1) + (d.rightToLeft[k - 1] ? 0 : 1));
    // Keeps the one pixel wide line inside the widget when the cursor stands at either outer edge.
    x = std::clamp(x, 0.5, double(width()) - 0.5);
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    painter.drawLine(QPointF(x, 2), QPointF(x, height() - 2));
}

// The counterpart of the cursor drawing in PaintComb. With width 100, 5 cells and "abc", x = 33 is
// 1.65 cells: the right half of cell 1, so the result is 2, between b and c. x = 70 lies past the
// three drawn cells and gives 3. An empty text gives 0.
int LineEdit::CombPositionAt(double x) const
{
    const Drawn d = DrawnText();
    const std::size_t count = std::min<std::size_t>(d.order.size(), std::size_t(combCells));
    if (combCells <= 0 || count == 0) return 0;
    const double cell = double(width()) / combCells;
    const double at = x / cell;
    if (at >= double(count)) {
        // Past the last drawn cell: after the character drawn last.
        const std::size_t k = d.order[count - 1];
        // The right edge of the last drawn cell is the end of a left-to-right character but the
        // start of a right-to-left one.
        return d.unitStart[d.rightToLeft[k] ? k : k + 1];
    }
    // An x left of the widget is negative during a drag; it is raised to cell 0, whose left half
    // then applies.
    const std::size_t v = std::size_t(std::max(0.0, at));
    const std::size_t k = d.order[v];
    const bool rightHalf = at - double(v) >= 0.5;
    // The right half means "after" for a left-to-right character and "before" for a right-to-left
    // one, so the two conditions are compared for inequality.
    return d.unitStart[rightHalf != d.rightToLeft[k] ? k + 1 : k];
}

// In a comb QLineEdit would place the cursor by its own running text layout, which does not match
// the cells, so left presses are handled here. Other buttons still go to the base class.
void LineEdit::mousePressEvent(QMouseEvent* event)
{
    if (combCells <= 0 || event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    const int at = CombPositionAt(event->localPos().x());
    if (event->modifiers() & Qt::ShiftModifier) {
        // Shift extends from the end of the selection that the cursor is not at. With 2 to 5
        // selected and the cursor at 2 the anchor is 5, and a press at 7 then selects 5 to 7.
        // Without a selection the cursor itself is the anchor.
        const int anchor = hasSelectedText() ? (cursorPosition() == selectionStart()
                                                    ? selectionStart() + int(selectedText().size())
                                                    : selectionStart())
                                             : cursorPosition();
        // A negative length is valid: setSelection then selects backwards and leaves the cursor at
        // the pressed position.
        setSelection(anchor, at - anchor);
        pressAnchor = anchor;
    } else {
        setCursorPosition(at);
        pressAnchor = at;
    }
    event->accept();
}

void LineEdit::mouseMoveEvent(QMouseEvent* event)
{
    // pressAnchor stays -1 until a press was handled in comb mode, so a drag without such a press
    // is left to the base class.
    if (combCells <= 0 || !(event->buttons() & Qt::LeftButton) || pressAnchor < 0) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const int at = CombPositionAt(event->localPos().x());
    setSelection(pressAnchor, at - pressAnchor);
    event->accept();
}

// CapLength is connected here, before any outside slot can be. Qt calls slots in the order of
// connection, so the item's CheckPendingEdit sees the text already cut.
TextEdit::TextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &TextEdit::CapLength);
}

// 0 or less removes the cap. A new cap is applied to the present text at once, not only to later
// typing.
void TextEdit::SetMaxLength(int length)
{
    maxLength = length > 0 ? length : 0;
    CapLength();
}

void TextEdit::CapLength()
{
    if (maxLength <= 0) return;
    const QString text = toPlainText();
    if (text.size() <= maxLength) return;
    // Cut at the limit, never inside a surrogate pair.
    int keep = maxLength;
    // With a limit of 5 and "abcd" followed by a two-unit character, unit 4 is the first half of
    // the pair, so 4 units are kept.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    // setPlainText would emit textChanged and call this method again.
    const QSignalBlocker block(this);
    setPlainText(text.left(keep));
    // setPlainText puts the cursor at the start, which would make further typing go in front of
    // the text.
    moveCursor(QTextCursor::End);
}

void TextEdit::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    hideContent = false;
    viewport()->update();
}

void TextEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    hideContent = true;
    viewport()->update();
}

// A QTextEdit paints on its viewport, not on the widget itself, so the painter and the update()
// calls of the focus handlers go there.
void TextEdit::paintEvent(QPaintEvent* event)
{
    if (hideContent) {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Qt::transparent);
        return;
    }
    QTextEdit::paintEvent(event);
}

}  // namespace TextEditFormField

namespace {

// A multi-line editor shows each stored line end (\r, \n or \r\n) as one
// break and gives it back as \n: texts that differ only so are the same.
QString WithPlainLineEnds(QString text)
{
    // The pair has to be replaced first; otherwise "\r\n" would become two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool SameText(const QString& shown, const QString& stored)
{
    return shown == stored || WithPlainLineEnds(shown) == WithPlainLineEnds(stored);
}

}  // namespace

// The proxy and the background must exist before MakeEditor, which uses both, and the editor must
// exist before the geometry, font and colour calls. A field that is no TextAcroForm gets an empty
// one-line editor.
TextEditFormFieldMainViewItem::TextEditFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                             BasicPageItem* pageItem_, QObject* parent)
    : MainViewAcroFormFieldItem(pictures, std::move(field_), pageItem_, parent)
{
    proxy = new FormsGraphicsProxyWidget(FormsLayerOf(pageItem));
    backgroundItem = new AcroFormFieldMainViewTextBoxBackgroundItem(field->GetFlag(AcroFormField::Required), rectangle,
                                                                    pageItem, this);
    backgroundItem->SetGeometry(position, rectangle);
    backgroundItem->SetPictures(pictures);
    backgroundItem->setCursor(Qt::ArrowCursor);
    // The editor lies over the picture.
    backgroundItem->setZValue(-1);
    const TextAcroFormPtr text = Text();
    MakeEditor(text && text->GetFlag(TextAcroForm::Multiline));
    proxy->setPos(position);
    proxy->setZValue(0);
    UpdateGeometry();
    UpdateWidgetFont();
    UpdateWidgetTextColor();
    UpdateWidgetBackgroundColor();
    // Deactivated is queued, so the commit runs from the event loop after the proxy has finished
    // the handler that emitted it. Clicked has no such delay.
    connect(proxy, &FormsGraphicsProxyWidget::Clicked, this, &TextEditFormFieldMainViewItem::ActivateWidget);
    connect(proxy, &FormsGraphicsProxyWidget::Deactivated, this, &TextEditFormFieldMainViewItem::DeactivateWidget,
            Qt::QueuedConnection);
    // The page adds its number and hands the request on to the controller.
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem))
        connect(this, &TextEditFormFieldMainViewItem::TextChanged, page,
                &MainDocViewPageItem::OnTextBoxFormFieldTextChangeRequested);
}

TextEditFormFieldMainViewItem::~TextEditFormFieldMainViewItem()
{
    // A QGraphicsProxyWidget owns the widget embedded in it, so the editor goes with the proxy.
    delete proxy;
    delete backgroundItem;
}

// At most one editor is left once MakeEditor returns. The result is null only before the first one
// is made.
QWidget* TextEditFormFieldMainViewItem::GetEditor() const
{
    return textEdit != nullptr ? static_cast<QWidget*>(textEdit) : static_cast<QWidget*>(lineEdit);
}

QString TextEditFormFieldMainViewItem::EditorText() const
{
    return textEdit != nullptr ? textEdit->toPlainText() : lineEdit != nullptr ? lineEdit->text() : QString();
}

// Signals are blocked so that loading a value does not count as typing. As that also keeps
// CheckPendingEdit from being called by the signal, it is called directly at the end.
void TextEditFormFieldMainViewItem::SetEditorText(const QString& text)
{
    if (textEdit != nullptr) {
        const QSignalBlocker block(textEdit);
        textEdit->setPlainText(text);
    } else if (lineEdit != nullptr) {
        const QSignalBlocker block(lineEdit);
        lineEdit->setText(text);
    }
    CheckPendingEdit();
}

// Marks the item as holding an uncommitted edit. A read-only field never does, and texts that
// differ only in their line ends do not count as different.
void TextEditFormFieldMainViewItem::CheckPendingEdit()
{
    const TextAcroFormPtr text = Text();
    SetEditPending(text && GetEditor() != nullptr && !field->IsReadOnly() && !SameText(EditorText(), text->GetText()));
}

void TextEditFormFieldMainViewItem::MakeEditor(bool multiline)
{
    const TextAcroFormPtr text = Text();
    const QSize size = rectangle.size().toSize();
    const qint64 maxLen = text ? text->GetMaxLen() : 0;
    // 32767 is QLineEdit's own default maximum, so a length at or above it, like a missing one, is
    // treated as no limit (0).
    const int limit = maxLen > 0 && maxLen < 32767 ? int(maxLen) : 0;
    if (multiline) {
        if (textEdit == nullptr) {
            textEdit = new TextEditFormField::TextEdit();
            textEdit->setFixedSize(size);
            // Only a first style: setStyleSheet replaces the whole sheet, so the colour methods
            // overwrite this one later.
            textEdit->setStyleSheet(QStringLiteral("QTextEdit{border: %1px solid transparent;}").arg(UIScaled(1)));
            textEdit->SetMaxLength(limit);
            SetEditorText(text ? text->GetText() : QString());
            connect(textEdit, &QTextEdit::textChanged, this, &TextEditFormFieldMainViewItem::CheckPendingEdit);
        }
        backgroundItem->SetIndicatorVisible(false);
        const bool noScroll = text && text->GetFlag(TextAcroForm::DoNotScroll);
        const Qt::ScrollBarPolicy policy = noScroll ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        textEdit->setHorizontalScrollBarPolicy(policy);
        textEdit->setVerticalScrollBarPolicy(policy);
        textEdit->document()->setDocumentMargin(1.0);
        if (lineEdit != nullptr) {
            // The proxy and its widget share their lifetime, and deleting an embedded widget would
            // delete the proxy too. It has to be taken out first.
            if (proxy->widget() == lineEdit) proxy->setWidget(nullptr);
            delete lineEdit;
            lineEdit = nullptr;
        }
    } else {
        backgroundItem->SetIndicatorVisible(text && text->GetFlag(TextAcroForm::FileSelect));
        if (lineEdit == nullptr) {
            lineEdit = new TextEditFormField::LineEdit();
            lineEdit->setFixedSize(size);
            lineEdit->setStyleSheet(QStringLiteral("QLineEdit{border: %1px solid transparent;}").arg(UIScaled(1)));
            if (limit > 0) lineEdit->setMaxLength(limit);
            SetEditorText(text ? text->GetText() : QString());
            connect(lineEdit, &QLineEdit::textChanged, this, &TextEditFormFieldMainViewItem::CheckPendingEdit);
        }
        if (textEdit != nullptr) {
            if (proxy->widget() == textEdit) proxy->setWidget(nullptr);
            delete textEdit;
            textEdit = nullptr;
        }
        const bool password = text && text->GetFlag(TextAcroForm::Password);
        lineEdit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        lineEdit->SetCombCells(text ? int(text->GetCombCells()) : 0);
    }
    // The saved look places each line by the field's justification alone,
    // a right-to-left line too: the editor does the same and does not
    // mirror it.
    const int q = text ? text->GetQuadding() : 0;
    // Quadding 1 centres, 2 aligns right and anything else aligns left. Without AlignAbsolute Qt
    // would swap left and right in a right-to-left layout.
    const Qt::Alignment across = Qt::AlignAbsolute | (q == 1 ? Qt::AlignHCenter : q == 2 ? Qt::AlignRight : Qt::AlignLeft);
    if (textEdit != nullptr) {
        QTextOption option = textEdit->document()->defaultTextOption();
        option.setAlignment(across);
        textEdit->document()->setDefaultTextOption(option);
    } else {
        lineEdit->setAlignment(across | Qt::AlignVCenter);
    }
    GetEditor()->setAttribute(Qt::WA_TranslucentBackground, true);
}

// The base class runs first, and position and rectangle are read after it, so that picture and
// editor are placed by the same values.
void TextEditFormFieldMainViewItem::UpdateGeometry()
{
    MainViewAcroFormFieldItem::UpdateGeometry();
    backgroundItem->SetGeometry(position, rectangle);
    PlaceTurned(GetEditor(), proxy);
}

void TextEditFormFieldMainViewItem::SetPictures(QVector<QImage> pictures)
{
    backgroundItem->SetPictures(pictures);
    backgroundItem->update();
}

void TextEditFormFieldMainViewItem::UpdateState()
{
    RenderPictures();
    if (const TextAcroFormPtr text = Text()) SetEditorText(text->GetText());
}

void TextEditFormFieldMainViewItem::SetActive(bool active)
{
    SetActivated(active);
    backgroundItem->SetState(active ? Active : Normal);
    if (active) {
        emit SetScrollingEnabledRequest(false);
        // Focus given to the proxy passes to the embedded editor, whose focusInEvent makes its
        // text visible.
        proxy->setFocus(Qt::TabFocusReason);
    }
}

void TextEditFormFieldMainViewItem::SetEnabled(bool enabled)
{
    backgroundItem->setEnabled(enabled);
    proxy->setEnabled(enabled);
}

void TextEditFormFieldMainViewItem::UpdateTextColor()
{
    RenderPictures();
    UpdateWidgetTextColor();
}

void TextEditFormFieldMainViewItem::UpdateBackgroundColor()
{
    RenderPictures();
    UpdateWidgetBackgroundColor();
}

void TextEditFormFieldMainViewItem::UpdateFont()
{
    RenderPictures();
    UpdateWidgetFont();
}

// MakeEditor may have put a new widget in place of the old one, which carries none of the size,
// font or colours, so all of them are applied again.
void TextEditFormFieldMainViewItem::UpdateProperties()
{
    const TextAcroFormPtr text = Text();
    MakeEditor(text && text->GetFlag(TextAcroForm::Multiline));
    UpdateGeometry();
    UpdateWidgetFont();
    UpdateWidgetTextColor();
    UpdateWidgetBackgroundColor();
}

void TextEditFormFieldMainViewItem::ActivateWidget()
{
    RunFormSlot("Corvane::Qira::TextEditFormFieldMainViewItem::ActivateWidget", [&] {
        // Editing starts from the stored value, so whatever the editor still held is replaced.
        if (const TextAcroFormPtr text = Text()) SetEditorText(text->GetText());
        emit RequestForFocus();
        emit SetScrollingEnabledRequest(false);
        emit SetWheelEnabledRequest(true);
        backgroundItem->SetState(Active);
        emit FormFieldActivated(this);
    });
}

// Does nothing for a read-only field or an unchanged text. The comparison after the emit reads the
// field at once, so it depends on the request being carried out before emit returns.
void TextEditFormFieldMainViewItem::CommitEdit()
{
    const TextAcroFormPtr text = Text();
    if (!text || field->IsReadOnly()) return;
    const QString now = EditorText();
    if (SameText(now, text->GetText())) return;
    emit TextChanged(text, now);
    // A request that was declined (a signed document) or failed left the
    // field as it was: the editor shows the field's value again, and the
    // typing no longer counts as a change.
    if (!SameText(EditorText(), text->GetText())) SetEditorText(text->GetText());
}

void TextEditFormFieldMainViewItem::DeactivateWidget()
{
    RunFormSlot("Corvane::Qira::TextEditFormFieldMainViewItem::DeactivateWidget", [&] {
        emit SetScrollingEnabledRequest(true);
        emit SetWheelEnabledRequest(false);
        CommitEdit();
        backgroundItem->SetState(Normal);
    });
}

void TextEditFormFieldMainViewItem::UpdateWidgetFont()
{
    RunFormDrawing("Corvane::Qira::TextEditFormFieldMainViewItem::UpdateWidgetFont", [&] {
        QFont font(field->GetFontFamily());
        // Sets the whole list of families, so Qt can go on to the next one when the first is not
        // available.
        font.setFamilies(field->GetFontFamilies());
        font.setWeight(field->IsFontBold() ? QFont::Bold : QFont::Normal);
        font.setItalic(field->IsFontItalic());
        // Half a point is taken off before scaling: size 12 at a factor of 2 gives 23. A font size
        // of 0 gives a negative result; setPointSizeF does not accept that, so the font keeps its
        // default size.
        const double size = GetContentScaleFactor() * (field->GetFontSize() - 0.5);
        if (size > 0) font.setPointSizeF(size);
        GetEditor()->setFont(font);
    });
}

// Writes both colours, as does UpdateWidgetBackgroundColor, because each call replaces the whole
// sheet and the last one decides the look. This one uses rgb and ignores the alpha values.
void TextEditFormFieldMainViewItem::UpdateWidgetTextColor()
{
    RunFormDrawing("Corvane::Qira::TextEditFormFieldMainViewItem::UpdateWidgetTextColor", [&] {
        const QColor t = field->GetTextColor(), b = field->GetBackgroundColor();
        const QString kind = textEdit != nullptr ? QStringLiteral("QTextEdit") : QStringLiteral("QLineEdit");
        GetEditor()->setStyleSheet(
            QStringLiteral("%1{border: %2px solid transparent;background: rgb(%3, %4, %5);color: rgb(%6, %7, %8);}")
                .arg(kind)
                .arg(UIScaled(1))
                .arg(b.red())
                .arg(b.green())
                .arg(b.blue())
                .arg(t.red())
                .arg(t.green())
                .arg(t.blue()));
    });
}

void TextEditFormFieldMainViewItem::UpdateWidgetBackgroundColor()
{
    RunFormDrawing("Corvane::Qira::TextEditFormFieldMainViewItem::UpdateWidgetBackgroundColor", [&] {
        const QColor t = field->GetTextColor(), b = field->GetBackgroundColor();
        const QString head = textEdit != nullptr ? QStringLiteral("QTextEdit{border: %1px solid transparent;")
                                                       .arg(UIScaled(1))
                                                 : QStringLiteral("QLineEdit{margin-top: 0px;border: %1px solid transparent;")
                                                       .arg(UIScaled(0));
        // The arguments belong to the second literal alone, so its numbering starts at %1 again;
        // the border width is already filled in within head. Unlike the text colour method this
        // keeps both alpha values.
        GetEditor()->setStyleSheet(head + QStringLiteral("background: rgba(%1, %2, %3, %4);color: rgba(%5, %6, %7, %8);}")
                                              .arg(b.red())
                                              .arg(b.green())
                                              .arg(b.blue())
                                              .arg(b.alpha())
                                              .arg(t.red())
                                              .arg(t.green())
                                              .arg(t.blue())
                                              .arg(t.alpha()));
    });
}

}  // namespace Corvane::Qira
