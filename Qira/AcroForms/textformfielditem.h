#pragma once
// A text field on the page: the rendered picture, and over it a Qt editor
// that shows nothing until it has the keyboard focus. Leaving the editor
// with a changed text emits TextChanged; the document is never changed here.

#include <QLineEdit>
#include <QTextEdit>

#include <vector>

#include "Qira/AcroForms/acroformfielditem.h"

namespace Corvane::Qira {

namespace TextEditFormField {

// A one-line editor. With comb cells it shows the text as the saved look
// does: the width cut into that many equal cells, each character (code
// point) centred in one, in the order the characters are drawn; a press
// puts the cursor at the cell edge nearest to it.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    bool IsContentHidden() const { return hideContent; }
    void SetCombCells(int cells);
    int GetCombCells() const { return combCells; }
    // The cursor position (in UTF-16 units) a press at x gives in a comb.
    int CombPositionAt(double x) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The text's characters in drawn order: each one's index (in code
    // points) and whether it runs right to left.
    struct Drawn {
        std::vector<std::size_t> order;
        std::vector<bool> rightToLeft;
        QVector<uint> chars;
        std::vector<int> unitStart;  // UTF-16 offset of each code point, then the length
    };
    Drawn DrawnText() const;
    void PaintComb();

    bool hideContent = true;
    int combCells = 0;
    int pressAnchor = -1;
};

// A multi-line editor of plain text; maxLength above 0 caps the number of
// characters (UTF-16 units counted as Qt counts them).
class TextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TextEdit(QWidget* parent = nullptr);
    bool IsContentHidden() const { return hideContent; }
    void SetMaxLength(int length);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CapLength();
    bool hideContent = true;
    int maxLength = 0;
};

}  // namespace TextEditFormField

class TextEditFormFieldMainViewItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    TextEditFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                                  QObject* parent = nullptr);
    ~TextEditFormFieldMainViewItem() override;

    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateTextColor() override;
    void UpdateBackgroundColor() override;
    void UpdateFont() override;
    void UpdateProperties() override;

    // Sends the editor's text as a request when it differs from the field's
    // value. When the field still differs afterwards (declined or failed),
    // the editor shows the field's value again.
    void CommitEdit() override;

    QWidget* GetEditor() const;
    TextEditFormField::LineEdit* GetLineEdit() const { return lineEdit; }
    TextEditFormField::TextEdit* GetTextEdit() const { return textEdit; }
    FormsGraphicsProxyWidget* GetProxy() const { return proxy; }
    AcroFormFieldMainViewTextBoxBackgroundItem* GetBackground() const { return backgroundItem; }

signals:
    void TextChanged(Corvane::Qira::TextAcroFormPtr textFormField, QString newText);

public slots:
    void ActivateWidget();
    void DeactivateWidget();
    void UpdateWidgetFont();
    void UpdateWidgetTextColor();
    void UpdateWidgetBackgroundColor();

private:
    TextAcroFormPtr Text() const { return std::dynamic_pointer_cast<TextAcroForm>(field); }
    QString EditorText() const;
    void SetEditorText(const QString& text);
    void MakeEditor(bool multiline);
    void CheckPendingEdit();

    AcroFormFieldMainViewTextBoxBackgroundItem* backgroundItem = nullptr;
    FormsGraphicsProxyWidget* proxy = nullptr;
    TextEditFormField::TextEdit* textEdit = nullptr;
    TextEditFormField::LineEdit* lineEdit = nullptr;
};

class TextEditFormFieldThumbnailViewItem : public ThumbnailAcroFormFieldItem {
    Q_OBJECT
public:
    using ThumbnailAcroFormFieldItem::ThumbnailAcroFormFieldItem;
};

}  // namespace Corvane::Qira
