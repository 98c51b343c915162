/*
 * Builds a frameless dialog base that draws its own border and close button, and on top of it the
 * About box. The base creates a layout without installing it; a derived dialog fills that layout
 * and then calls FinishLayout, which adds the close button if wanted and fixes the size. From then
 * on the resize handler keeps the button in the top right corner. Sizes go through UIScaled so
 * that text, icons and margins grow together.
 */
#include "Qira/Dialogs/AboutDialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "Qira/Common/Product.h"
#include "Qira/Options/CommonUIOptions.h"
#include "bast/Init.h"
#include "glyx/Init.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"

namespace Corvane::Qira {

namespace {

// Must be called from the widget's paintEvent, since Qt lets a painter work on a widget only
// there. The image is loaded anew at each paint and stretched to the widget's rectangle, so the
// widget's fixed size decides the proportions.
void PaintSvg(QWidget& widget, const QString& path)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QSvgRenderer renderer(path);
    renderer.render(&painter, QRectF(widget.rect()));
}

QString WhiteLabelSheet(const char* family, int size)
{
    return QStringLiteral("QLabel{font-family: \"%1\";font-size: %2px;color: white;}")
        .arg(QLatin1String(family))
        .arg(UIScaled(size));
}

}  // namespace

// --- the frame's parts --------------------------------------------------------------

LicensingDialog::SmallLabel::SmallLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Makes layouts use the widget's real rectangle instead of one adjusted by the platform style,
    // so the spacing comes out the same on each platform.
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setStyleSheet(WhiteLabelSheet("Helvetica", 12));
}

LicensingDialog::AppLogolabel::AppLogolabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setStyleSheet(WhiteLabelSheet("Roboto Condensed", 24));
}

LicensingDialog::Icon::Icon(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_LayoutUsesWidgetRect); }

void LicensingDialog::Icon::paintEvent(QPaintEvent*) { PaintSvg(*this, QStringLiteral(":/Icons/QiraP.svg")); }

LicensingDialog::IconLogo::IconLogo(bool small, QWidget* parent)
    : QWidget(parent),
      icon(new Icon(this)),
      label(new AppLogolabel(QStringLiteral("Tavro PDF Reader %1").arg(2, 0, 10, QLatin1Char(' ')), this))
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(UIScaled(10));
    const int side = UIScaled(small ? 39 : 68);
    // The icon paints itself and offers no size hint, so without a fixed size the layout could
    // shrink it to nothing.
    icon->setFixedSize(side, side);
    row->addWidget(icon);
    row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch takes up the spare width and keeps icon and label together at the left.
    row->addStretch();
    setLayout(row);
}

LicensingDialog::CloseButton::CloseButton(QWidget* parent)
    : ImageButton(QStringLiteral(":/Images/LicensingDialogs/CloseButton.svg"), parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

// --- the frame ----------------------------------------------------------------------

LicensingDialog::LicensingDialog(int left, int top, int right, int bottom, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mainLayout(new QVBoxLayout)
{
    // Margins are passed in units of ten pixels before scaling, so the About box's 2 means
    // UIScaled(20).
    mainLayout->setContentsMargins(UIScaled(left * 10), UIScaled(top * 10), UIScaled(right * 10),
                                   UIScaled(bottom * 10));
    mainLayout->setSpacing(UIScaled(10));
    setWindowTitle(QString());
    // Frameless: no title bar, so no context-help button either.
    setWindowFlags((windowFlags() | Qt::FramelessWindowHint | Qt::Window) & ~Qt::WindowContextHelpButtonHint);
}

// Call this after the last widget has been added. The null check keeps a second call from making
// another close button.
void LicensingDialog::FinishLayout(bool withCloseButton)
{
    if (withCloseButton && closeButton == nullptr) {
        closeButton = new CloseButton(this);
        // Without focus the button cannot be reached with the Tab key, and the dialog doesn't open
        // with it focused.
        closeButton->setFocusPolicy(Qt::NoFocus);
        closeButton->setFixedSize(UIScaled(28), UIScaled(24));
        connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    }
    // The dialog follows the size its contents ask for, and the user cannot resize it.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(mainLayout);
}

void LicensingDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The button is not in the layout, so it is placed by hand. At scale 1, a dialog 500 wide puts
    // the 28 wide button at x 462, which leaves 10 to the right. The pointer is null in dialogs
    // without the button.
    if (closeButton != nullptr)
        closeButton->setGeometry(width() - closeButton->width() - UIScaled(10), UIScaled(10), closeButton->width(),
                                 closeButton->height());
}

void LicensingDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(borderColor, UIScaled(1)));
    painter.setBrush(fillColor);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the adjustment the right and bottom lines would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- the About box ------------------------------------------------------------------

AboutDialog::Logo::Logo(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_LayoutUsesWidgetRect); }

void AboutDialog::Logo::paintEvent(QPaintEvent*) { PaintSvg(*this, QStringLiteral(":/Images/LicensingDialogs/Logo.svg")); }

QString AboutDialog::LibraryVersions()
{
    const std::string lines[] = {Bast::GetVersion(), Morx::GetVersionString(), Varn::GetLibraryVersion(),
                                 Glyx::GetVersion()};
    // One version per line, without a line break at the end, in the order of the array.
    QStringList texts;
    for (const std::string& line : lines) texts << QString::fromLatin1(line.c_str());
    return texts.join(QLatin1Char('\n'));
}

AboutDialog::AboutDialog(QWidget* parent)
    : LicensingDialog(2, 2, 2, 2, parent),
      iconLogo(new IconLogo(true, this)),
      versionLabel(new SmallLabel(QString::fromLatin1(kProductVersion), this)),
      logo(new Logo(this))
{
    MainLayout()->addWidget(iconLogo);
    versionLabel->setToolTip(LibraryVersions());
    MainLayout()->addWidget(versionLabel);
    auto* warning = new SmallLabel(
        tr("This program is protected by copyright law and international treaties. Unauthorised reproduction, "
           "reverse engineering or distribution of this program, or any part of it, may result in civil and "
           "criminal penalties. It is offered to promote the use of the Portable Document Format."),
        this);
    warning->setWordWrap(true);
    // A wrapping label can settle for a narrow, tall shape; the minimum width keeps the text wide
    // in a dialog whose size follows its contents.
    warning->setMinimumWidth(UIScaled(420));
    MainLayout()->addWidget(warning);
    MainLayout()->addWidget(new SmallLabel(tr("Copyright (C) Corvane. All rights reserved.\n"
                                              "JBIG2 and JPEG 2000 kits copyright (C) their makers."),
                                           this));
    logo->setFixedSize(UIScaled(126), UIScaled(20));
    MainLayout()->addWidget(logo, 0, Qt::AlignRight);
    // Comes last because it installs the filled layout and fixes the dialog's size.
    FinishLayout(true);
}

}  // namespace Corvane::Qira
