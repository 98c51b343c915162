#pragma once
// The frameless notice shown instead of a copy when a selected page is a
// scanned picture: there is no text to copy, and a link to the download page
// of the maker's conversion program, whose text recognition can make text
// of it. The link's host is the setting "Network/MakerSiteHost"; without it
// the link is not shown. Only https addresses are opened.

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class CopyOCRDocDialog : public QDialog, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    class CloseButton;
    class HeaderLabel;
    class Label;
    class SmallTitleLabel;
    class LinkLabel;
    class Icon;

    CopyOCRDocDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    void SetUITheme(UITheme theme) override;

    // The download page on the maker's site; empty without a site host.
    static QString GetDownloadUrl();
    LinkLabel* GetLinkLabel() const { return link; }
    CloseButton* GetCloseButton() const { return closeButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void OnLinkClicked(const QString& url);

private:
    QVBoxLayout* mainLayout = nullptr;
    CloseButton* closeButton = nullptr;
    LinkLabel* link = nullptr;
};

class CopyOCRDocDialog::CloseButton : public ImageButton {
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent);
};

class CopyOCRDocDialog::HeaderLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    HeaderLabel(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class CopyOCRDocDialog::Label : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    Label(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class CopyOCRDocDialog::SmallTitleLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    SmallTitleLabel(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

class CopyOCRDocDialog::LinkLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    LinkLabel(const QString& text, QWidget* parent);
    void SetUITheme(UITheme theme) override;
    void SetLink(const QString& target) { link = target; }
    const QString& GetLink() const { return link; }

signals:
    void Clicked(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString link;
};

class CopyOCRDocDialog::Icon : public QWidget {
    Q_OBJECT

public:
    explicit Icon(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvane::Qira
