#pragma once
// The find-text box of the footer tool bar: an editable combo box with the
// recent searches, the Next button, and the whole-words and case-sensitive
// switches. It holds no search logic: the text goes to the text-search
// controller of the attached main document view, and the line edit gets
// the focus back when that controller reports the end of a search. The
// history and both switches live in the main UI options.
//
// Key presses and releases with Control or Alt held have no editing effect
// in the box: they travel on to the parent widgets.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include "Qira/Widgets/UIThemedWidget.h"

class QAction;

namespace Corvane::Qira {

class ImageCaptionButton;
class MainDocView;

class SearchTextWidget : public QWidget {
    Q_OBJECT
public:
    class SearchTextComboWidget;
    class SearchTextComboBox;

    explicit SearchTextWidget(QWidget* parent = nullptr);

    void SetMainDocView(MainDocView* view);
    SearchTextComboWidget* GetComboWidget() const { return comboWidget; }
    ImageCaptionButton* GetWholeWordsButton() const { return wholeWords; }
    ImageCaptionButton* GetCaseSensitiveButton() const { return caseSensitive; }
    QLineEdit* GetLineEdit() const;

public slots:
    void SetFocus();
    void OnSearchPrev() {}
    void OnSearchNext();
    void OnWholeWordsCheckClicked(bool checked);
    void OnCaseSensitiveCheckClicked(bool checked);

private:
    QPointer<MainDocView> view;
    SearchTextComboWidget* comboWidget;
    ImageCaptionButton* wholeWords;
    ImageCaptionButton* caseSensitive;
    QMetaObject::Connection doneConnection;
};

class SearchTextWidget::SearchTextComboWidget : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit SearchTextComboWidget(QWidget* parent);
    void SetUITheme(UITheme theme) override;
    SearchTextComboBox* GetComboBox() const { return comboBox; }
    ImageCaptionButton* GetNextButton() const { return next; }

signals:
    void SearchPrev();
    void SearchNext();
    void EscapeSearch();

public slots:
    void OnTextChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SearchTextComboBox* comboBox;
    QWidget* separator;
    ImageCaptionButton* next;
};

class SearchTextWidget::SearchTextComboBox : public QComboBox, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    class LineEdit;
    class ListView;

    explicit SearchTextComboBox(QWidget* parent);
    void SetUITheme(UITheme theme) override;
    LineEdit* GetLineEdit() const { return edit; }

signals:
    void SearchNext();
    void EscapeSearch();
    void TextChanged(const QString& text);

public slots:
    void OnSearchNext() { emit SearchNext(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LineEdit* edit;
    ListView* list = nullptr;
};

class SearchTextWidget::SearchTextComboBox::LineEdit : public QLineEdit, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit LineEdit(QWidget* parent);
    void SetUITheme(UITheme) override {}

signals:
    void Pressed();
    void Released();
    // Return or Enter with a text, and Escape (the combo box, which sees
    // the keys first, raises them).
    void SearchNext();
    void EscapeSearch();
    void KeyPressed();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class SearchTextWidget::SearchTextComboBox::ListView : public QListView, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    explicit ListView(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

}  // namespace Corvane::Qira
