/*
 * Shows a frameless notice that scanned content cannot be copied, with a link to a download page.
 * The constructor builds the rows from top to bottom and asks GetDownloadUrl for the address,
 * which comes from the host in the network settings; an empty address hides the link. A press on
 * the link travels as the Clicked signal to OnLinkClicked, which opens the address and accepts the
 * dialog. The labels take their style sheets from the theme current when they are built, while the
 * background and border look the theme up at each paint.
 */
#include "Qira/Dialogs/CopyOCRDocDialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include "Qira/Main/NetworkSettings.h"

namespace Corvane::Qira {

namespace {

// The first index of GetUIColor: 1 for the light theme, 0 for every other.
int Light(UITheme theme) { return theme == UITheme::Light ? 1 : 0; }

QString RoleColor(UITheme theme, int role) { return ColorToStyleSheet(GetUIColor(Light(theme), role)); }

// Plain text keeps Qt from reading markup in a translated string. The attribute makes layouts use
// the label's full rectangle instead of one adjusted by the platform style.
void PrepareLabel(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

}  // namespace

CopyOCRDocDialog::CloseButton::CloseButton(QWidget* parent)
    : ImageButton(QStringLiteral(":/Images/Dialog/CloseButton.svg"), parent)
{
}

CopyOCRDocDialog::HeaderLabel::HeaderLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    PrepareLabel(this);
    SetUITheme(CurrentUITheme());
}

void CopyOCRDocDialog::HeaderLabel::SetUITheme(UITheme theme)
{
    // arg runs on the joined string, so the colour text must not contain a %1 of its own.
    setStyleSheet((QStringLiteral("QLabel{font-family: \"Open Sans\";font-size: %1px;font-weight: 600;color: ") +
                   RoleColor(theme, 38) + QStringLiteral(";}"))
                      .arg(UIScaled(20)));
    update();
}

CopyOCRDocDialog::Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    PrepareLabel(this);
    SetUITheme(CurrentUITheme());
}

void CopyOCRDocDialog::Label::SetUITheme(UITheme theme)
{
    setStyleSheet((QStringLiteral("QLabel{\tfont-size: %1px;\tcolor: ") + RoleColor(theme, 15) +
                   QStringLiteral(";\tbackground: transparent;}"))
                      .arg(UIScaled(16)));
    update();
}

CopyOCRDocDialog::SmallTitleLabel::SmallTitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    PrepareLabel(this);
    SetUITheme(CurrentUITheme());
}

void CopyOCRDocDialog::SmallTitleLabel::SetUITheme(UITheme theme)
{
    setStyleSheet((QStringLiteral("QLabel{font-family: \"Roboto Condensed\";font-size: %1px;font-weight: 600;color: ") +
                   RoleColor(theme, 15) + QStringLiteral(";}"))
                      .arg(UIScaled(18)));
    update();
}

CopyOCRDocDialog::LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    PrepareLabel(this);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    SetUITheme(CurrentUITheme());
}

void CopyOCRDocDialog::LinkLabel::SetUITheme(UITheme theme)
{
    // The size is filled in before the colours are joined on. The hover rule lets the style sheet
    // switch between roles 0 and 1, so no enter or leave handling is needed.
    setStyleSheet(QStringLiteral("QLabel{\tfont-size: ") + QStringLiteral("%1px").arg(UIScaled(16)) +
                  QStringLiteral(";\tcolor: ") + RoleColor(theme, 0) +
                  QStringLiteral(";\tbackground-color: transparent;}QLabel:hover{\tcolor: ") + RoleColor(theme, 1) +
                  QStringLiteral(";}"));
    update();
}

// Reacts to the press of any mouse button, not to the release. The base handler runs after the
// connected slots, so a slot must not delete the label directly.
void CopyOCRDocDialog::LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (!link.isEmpty()) emit Clicked(link);
    QLabel::mousePressEvent(event);
}

CopyOCRDocDialog::Icon::Icon(QWidget* parent) : QWidget(parent) {}

void CopyOCRDocDialog::Icon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QSvgRenderer renderer(QStringLiteral(":/Images/Dialog/QiraP15.svg"));
    // If the resource does not load, the icon's space stays blank. The picture is fitted to the
    // widget's current rectangle.
    if (renderer.isValid()) renderer.render(&p, QRectF(rect()));
}

// Returns an empty string for a missing or invalid host, which callers take as no link.
QString CopyOCRDocDialog::GetDownloadUrl()
{
    const QString host = NetworkSettings::Get().makerSiteHost;
    if (host.isEmpty() || !NetworkSettings::IsValidHost(host)) return QString();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict parsing leaves the URL without a usable authority when the host is malformed, instead
    // of repairing it; the validity test at the end then guards the result.
    url.setAuthority(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/prod_downloadsqira.htm"));
    url.setQuery(QStringLiteral("utm_source=tavro-pdf&utm_medium=pop-up&utm_campaign=ocr"));
    return url.isValid() ? url.toString() : QString();
}

CopyOCRDocDialog::CopyOCRDocDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(UIScaled(20), UIScaled(20), UIScaled(20), UIScaled(40));
    mainLayout->setSpacing(UIScaled(10));
    setWindowTitle(QString());
    // Adds to the flags the caller passed in. With no title bar, the close button in the first row
    // takes over its role.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(UIScaled(10));
    row1->addStretch();
    closeButton = new CloseButton(this);
    // Keeps the keyboard focus off the close button when the dialog opens.
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setFixedSize(UIScaled(14), UIScaled(14));
    // Closing this way ends the dialog as rejected, whereas following the link ends it as
    // accepted.
    connect(closeButton, &QAbstractButton::clicked, this, &QDialog::close);
    row1->addWidget(closeButton);
    mainLayout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(new HeaderLabel(tr("You're trying to copy scanned PDF content to clipboard"), this));
    row2->addSpacing(UIScaled(30));
    mainLayout->addLayout(row2);
    mainLayout->addWidget(new Label(tr("Tavro PDF reader is unable to perform the action."), this));
    mainLayout->addSpacing(UIScaled(20));
    mainLayout->addWidget(
        new Label(tr("Please consider downloading Grevik Professional free trial and\nutilizing it's powerful OCR "
                     "engine to extract the data from image-based\ndocuments to editable file formats."),
                  this));
    mainLayout->addSpacing(UIScaled(20));

    auto* row3 = new QHBoxLayout;
    row3->setSpacing(UIScaled(10));
    auto* icon = new Icon(this);
    icon->setFixedSize(UIScaled(70), UIScaled(70));
    row3->addWidget(icon);
    auto* column = new QVBoxLayout;
    // Equal stretches above and below keep the title and link centred beside the icon.
    column->addStretch(2);
    column->addWidget(new SmallTitleLabel(tr("Try free for 7 days"), this));
    link = new LinkLabel(tr("Download Grevik NOW"), this);
    link->SetLink(GetDownloadUrl());
    link->setVisible(!link->GetLink().isEmpty());
    connect(link, &LinkLabel::Clicked, this, &CopyOCRDocDialog::OnLinkClicked);
    column->addWidget(link);
    column->addStretch(2);
    row3->addLayout(column);
    mainLayout->addLayout(row3);
    setLayout(mainLayout);
    SetUITheme(CurrentUITheme());
}

void CopyOCRDocDialog::SetUITheme(UITheme) { update(); }

// Tests the target again, so only an https address with a host reaches the desktop's handler. The
// dialog is accepted even when nothing was opened.
void CopyOCRDocDialog::OnLinkClicked(const QString& target)
{
    const QUrl url(target, QUrl::TolerantMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
    accept();
}

void CopyOCRDocDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int light = Light(CurrentUITheme());
    p.fillRect(rect(), GetUIColor(light, 7));
    QPen pen(GetUIColor(light, 8));
    pen.setWidth(2);
    p.setPen(pen);
    // A pen 2 wide covers one pixel on each side of its line, so the inset of 1 keeps the border
    // inside. At width 100 the lines run at x = 1 and 99 and cover 0 to 2 and 98 to 100.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

}  // namespace Corvane::Qira
