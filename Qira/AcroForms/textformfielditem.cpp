#include "Qira/AcroForms/textformfielditem.h"

#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace TextEditFormField {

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
        QPainter painter(this);
        painter.fillRect(rect(), Qt::transparent);
        return;
    }
    QLineEdit::paintEvent(event);
}

TextEdit::TextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &TextEdit::CapLength);
}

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
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    const QSignalBlocker block(this);
    setPlainText(text.left(keep));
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
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool SameText(const QString& shown, const QString& stored)
{
    return shown == stored || WithPlainLineEnds(shown) == WithPlainLineEnds(stored);
}

}  // namespace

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
    MakeEditor(text && text->GetTextFlag(TextAcroForm::Multiline));
    proxy->setPos(position);
    proxy->setZValue(0);
    UpdateGeometry();
    UpdateWidgetFont();
    UpdateWidgetTextColor();
    UpdateWidgetBackgroundColor();
    connect(proxy, &FormsGraphicsProxyWidget::Clicked, this, &TextEditFormFieldMainViewItem::ActivateWidget);
    connect(proxy, &FormsGraphicsProxyWidget::Deactivated, this, &TextEditFormFieldMainViewItem::DeactivateWidget,
            Qt::QueuedConnection);
}

TextEditFormFieldMainViewItem::~TextEditFormFieldMainViewItem()
{
    delete proxy;
    delete backgroundItem;
}

QWidget* TextEditFormFieldMainViewItem::GetEditor() const
{
    return textEdit != nullptr ? static_cast<QWidget*>(textEdit) : static_cast<QWidget*>(lineEdit);
}

QString TextEditFormFieldMainViewItem::EditorText() const
{
    return textEdit != nullptr ? textEdit->toPlainText() : lineEdit != nullptr ? lineEdit->text() : QString();
}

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
    const int limit = maxLen > 0 && maxLen < 32767 ? int(maxLen) : 0;
    if (multiline) {
        if (textEdit == nullptr) {
            textEdit = new TextEditFormField::TextEdit();
            textEdit->setFixedSize(size);
            textEdit->setStyleSheet(QStringLiteral("QTextEdit{border: %1px solid transparent;}").arg(UIScaled(1)));
            textEdit->SetMaxLength(limit);
            SetEditorText(text ? text->GetText() : QString());
            connect(textEdit, &QTextEdit::textChanged, this, &TextEditFormFieldMainViewItem::CheckPendingEdit);
        }
        backgroundItem->SetIndicatorVisible(false);
        const bool noScroll = text && text->GetTextFlag(TextAcroForm::DoNotScroll);
        const Qt::ScrollBarPolicy policy = noScroll ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        textEdit->setHorizontalScrollBarPolicy(policy);
        textEdit->setVerticalScrollBarPolicy(policy);
        textEdit->document()->setDocumentMargin(1.0);
        if (lineEdit != nullptr) {
            if (proxy->widget() == lineEdit) proxy->setWidget(nullptr);
            delete lineEdit;
            lineEdit = nullptr;
        }
    } else {
        backgroundItem->SetIndicatorVisible(text && text->GetTextFlag(TextAcroForm::FileSelect));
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
        const bool password = text && text->GetTextFlag(TextAcroForm::Password);
        lineEdit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    }
    GetEditor()->setAttribute(Qt::WA_TranslucentBackground, true);
}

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

void TextEditFormFieldMainViewItem::UpdateProperties()
{
    const TextAcroFormPtr text = Text();
    MakeEditor(text && text->GetTextFlag(TextAcroForm::Multiline));
    UpdateGeometry();
    UpdateWidgetFont();
    UpdateWidgetTextColor();
    UpdateWidgetBackgroundColor();
}

void TextEditFormFieldMainViewItem::ActivateWidget()
{
    RunFormSlot("Corvane::Qira::TextEditFormFieldMainViewItem::ActivateWidget", [&] {
        if (const TextAcroFormPtr text = Text()) SetEditorText(text->GetText());
        emit RequestForFocus();
        emit SetScrollingEnabledRequest(false);
        emit SetWheelEnabledRequest(true);
        backgroundItem->SetState(Active);
        emit FormFieldActivated(this);
    });
}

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
        font.setFamilies(field->GetFontFamilies());
        font.setWeight(field->IsFontBold() ? QFont::Bold : QFont::Normal);
        font.setItalic(field->IsFontItalic());
        const double size = GetContentScaleFactor() * (field->GetFontSize() - 0.5);
        if (size > 0) font.setPointSizeF(size);
        GetEditor()->setFont(font);
    });
}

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
