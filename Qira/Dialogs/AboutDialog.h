#pragma once
// The frameless blue base of the About box, and the box itself: the
// application icon and name, the version with the libraries' versions in
// its tooltip, the legal notices and the maker's logo, closed by the button
// in its top-right corner or Escape. Its colours do not follow the UI theme.

#include <QColor>
#include <QDialog>
#include <QLabel>

#include "Qira/Widgets/ImageButtons.h"

class QPaintEvent;
class QResizeEvent;
class QVBoxLayout;

namespace Corvane::Qira {

class LicensingDialog : public QDialog {
    Q_OBJECT

public:
    class SmallLabel : public QLabel {
    public:
        SmallLabel(const QString& text, QWidget* parent);
    };
    class AppLogolabel : public QLabel {
    public:
        AppLogolabel(const QString& text, QWidget* parent);
    };
    // Paints the application icon over its whole rectangle.
    class Icon : public QWidget {
    public:
        explicit Icon(QWidget* parent);

    protected:
        void paintEvent(QPaintEvent* event) override;
    };
    // The icon (39 square when small, else 68) beside the program's name.
    class IconLogo : public QWidget {
    public:
        IconLogo(bool small, QWidget* parent);
        Icon* GetIcon() const { return icon; }
        AppLogolabel* GetLabel() const { return label; }

    private:
        Icon* icon;
        AppLogolabel* label;
    };
    class CloseButton : public ImageButton {
    public:
        explicit CloseButton(QWidget* parent);
    };

    // Margins in tens of pixels before scaling (2 means 20).
    LicensingDialog(int left, int top, int right, int bottom, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    CloseButton* GetCloseButton() const { return closeButton; }
    QVBoxLayout* MainLayout() const { return mainLayout; }

protected:
    // Builds the close button when asked and installs the layout; a derived
    // constructor calls it last.
    void FinishLayout(bool withCloseButton);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor borderColor{9, 45, 84};
    QColor fillColor{17, 90, 167};
    QVBoxLayout* mainLayout;
    CloseButton* closeButton = nullptr;
};

class AboutDialog : public LicensingDialog {
    Q_OBJECT

public:
    class Logo : public QWidget {
    public:
        explicit Logo(QWidget* parent);

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    explicit AboutDialog(QWidget* parent = nullptr);

    IconLogo* GetIconLogo() const { return iconLogo; }
    SmallLabel* VersionLabel() const { return versionLabel; }
    Logo* GetLogo() const { return logo; }

    // The four library version lines of the version's tooltip.
    static QString LibraryVersions();

private:
    IconLogo* iconLogo;
    SmallLabel* versionLabel;
    Logo* logo;
};

}  // namespace Corvane::Qira
