/*
 * Builds the start page from nested widgets: a left column with the recent files above the theme
 * and scale controls, and a web banner on the right. Clicks travel upwards as signals, from a file
 * row or theme button through its cell and the content container to the page, which passes them on
 * and neither opens a file nor switches the theme itself. The scale slider is different: it writes
 * its factor straight into the common UI options and reports upwards no further than the restart
 * icon. Widget sizes are computed once, in the constructors, while colours follow each SetUITheme
 * call or are looked up when painting.
 */
#include "Qira/Widgets/StartPageWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/SvgWebViewWidget.h"

namespace Corvane::Qira {

namespace {

// The pattern ends in the dot, so the suffix follows it directly: "UserInterface/Theme-Light"
// becomes ":/Images/Widgets/StartPage/UserInterface/Theme-Light." plus the suffix. The suffix is
// asked for at each call, so a button keeps the image name that was valid when it was built.
QString StartImage(const char* name)
{
    return QStringLiteral(":/Images/Widgets/StartPage/%1.").arg(QLatin1String(name)) + GetUIImageSuffix();
}

}  // namespace

using StartPageContent = StartPageWidget::ContentContainerWidget;
using StartPageUserInterface = StartPageContent::UserInterfaceWidget;

// --- cells -------------------------------------------------------------------

StartPageContent::Cell::HeaderLabel::HeaderLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // The layout measures the plain widget rectangle, not the one the platform style reports, so
    // the spacings set in the cell hold under every style.
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setStyleSheet(QStringLiteral("QLabel{font-family: \"Open Sans\";font-size: %1;color: rgb(128, 128, 128);}")
                      .arg(ScaledPx(20)));
}

StartPageContent::Cell::Cell(int width, const QString& title, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(UIScaled(width));
    setMinimumHeight(UIScaled(100));
    mainColumn = new QVBoxLayout(this);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(UIScaled(10));
    // This stretch pushes the title and content down. A derived cell may add its own stretch at
    // the end to share the spare height: the recent files add 2 against this 1, so a third of it
    // lies above them; the user interface cell adds none and sits at the bottom.
    mainColumn->addStretch(1);
    headerRow = new QHBoxLayout;
    headerRow->setSpacing(UIScaled(10));
    headerRow->addWidget(new HeaderLabel(title, this));
    headerRow->addStretch(0);
    mainColumn->addLayout(headerRow);
    contentColumn = new QVBoxLayout;
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(UIScaled(10));
    mainColumn->addLayout(contentColumn);
}

StartPageContent::RecentFilesWidget::FileLabel::FileLabel(const QString& path, QWidget* parent)
    : FilePathLinkLabel(path, parent)
{
    // The label has no colours until this runs, so the constructor applies the current theme
    // itself and does not wait for a theme change.
    SetUITheme(CurrentUITheme());
}

void StartPageContent::RecentFilesWidget::FileLabel::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QLabel{font-family: \"Open Sans\";font-size: %1;color: %2;background: transparent;}"
                                 "QLabel:hover{color: %3;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 0), RoleToStyleSheet(theme, 1)));
}

StartPageContent::RecentFilesWidget::RecentFilesWidget(QWidget* parent) : Cell(250, tr("Recent Files"), parent)
{
    clear = new ImageCaptionButton(StartImage("RecentFilesList/Clear"), UIScaled(20), UIScaled(20), this);
    clear->setFixedSize(UIScaled(20), UIScaled(20));
    clear->setToolTip(tr("Clear file list history"));
    clear->setFocusPolicy(Qt::NoFocus);
    // The row now holds title, stretch 0, button, stretch 1. The last stretch takes the spare
    // width, which keeps the button next to the title and not at the right edge.
    headerRow->addWidget(clear);
    headerRow->addStretch(1);
    mainColumn->addStretch(2);
    RecentFiles* recent = RecentFiles::GetInstance();
    // The button does not touch the rows. It asks the shared list to clear itself, and the rows
    // follow that list's Cleared signal, so a clear started elsewhere shows here too.
    connect(clear, &QPushButton::clicked, recent, &RecentFiles::Clear);
    connect(recent, &RecentFiles::FileAdded, this, &RecentFilesWidget::UpdateFileLabels);
    connect(recent, &RecentFiles::Cleared, this, &RecentFilesWidget::OnCleared);
    UpdateFileLabels();
}

// Throws the rows away and builds kMaxFiles new ones, whatever the number of files. With 3 files,
// rows 0 to 2 get a path and the hand cursor, and the others an empty path and the arrow, so the
// row count of the cell stays constant.
void StartPageContent::RecentFilesWidget::UpdateFileLabels()
{
    // The labels are deleted at once and leave the layout as they die. Pointers taken from
    // GetRows() earlier are invalid after this, and the vector must be emptied before the new rows
    // go in.
    qDeleteAll(rows);
    rows.clear();
    const QStringList& files = RecentFiles::GetInstance()->GetFiles();
    for (int i = 0; i < RecentFiles::kMaxFiles; ++i) {
        auto* row = new FileLabel(i < files.size() ? files.at(i) : QString(), this);
        row->setCursor(i < files.size() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        row->setFocusPolicy(Qt::NoFocus);
        row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->setFixedWidth(UIScaled(250));
        connect(row, &LinkLabel::Clicked, this, &RecentFilesWidget::OpenRecentFile);
        contentColumn->addWidget(row);
        rows.append(row);
    }
}

// Blanks the existing labels in place, unlike UpdateFileLabels: the row objects, their places in
// the layout and their click connections all remain.
void StartPageContent::RecentFilesWidget::OnCleared()
{
    for (FileLabel* row : rows) {
        row->SetFilePath(QString());
        row->setCursor(Qt::ArrowCursor);
    }
}

// --- theme and scale -----------------------------------------------------------

StartPageUserInterface::Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void StartPageUserInterface::Label::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QLabel{font-family: \"Open Sans\";font-size: %1;color: %2;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 15)));
}

namespace {

// Checks the button when the theme is its own, without announcing it again.
void CheckForTheme(QAbstractButton* button, bool own)
{
    // The button of the other theme is left alone. Both sit in an exclusive group, where checking
    // one unchecks the other and a checked button refuses to be unchecked directly.
    if (!own) return;
    // Blocking silences this button alone. The one that loses its check still emits
    // toggled(false), which the handlers in UserInterfaceWidget ignore. The earlier blocking state
    // is put back afterwards, in case a caller had already blocked the signals.
    const bool blocked = button->blockSignals(true);
    button->setChecked(true);
    button->blockSignals(blocked);
}

}  // namespace

StartPageUserInterface::ThemeLightButton::ThemeLightButton(QWidget* parent)
    : ImageCaptionButton(StartImage("UserInterface/Theme-Light"), UIScaled(24), UIScaled(24), parent)
{
}

void StartPageUserInterface::ThemeLightButton::SetUITheme(UITheme theme)
{
    CheckForTheme(this, theme == UITheme::Light);
}

StartPageUserInterface::ThemeDarkButton::ThemeDarkButton(QWidget* parent)
    : ImageCaptionButton(StartImage("UserInterface/Theme-Dark"), UIScaled(24), UIScaled(24), parent)
{
}

void StartPageUserInterface::ThemeDarkButton::SetUITheme(UITheme theme)
{
    CheckForTheme(this, theme == UITheme::Dark);
}

StartPageUserInterface::ScaleWidget::Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    SetUITheme(CurrentUITheme());
}

void StartPageUserInterface::ScaleWidget::Slider::SetUITheme(UITheme)
{
    // Filled in twice per state, once for the groove and once for the thumb: "hover" yields
    // slider_horizontal_background_hover.svg and slider_horizontal_thumb_hover.svg.
    const QString img = QStringLiteral(":/Images/OptionsDialog/slider_horizontal_%1_%2.svg");
    QString style;
    // The order matters. "normal" gets no pseudo-state and serves as the base; the others are
    // equally specific, so the later rule wins when several apply, and a slider that is focused,
    // hovered and pressed shows the pressed images.
    for (const char* state : {"normal", "focused", "disabled", "hover", "pressed"}) {
        // The image files say "focused" where the style sheet's pseudo-state is called "focus", so
        // the selector is translated while the file name keeps its own word.
        const QLatin1String name(state);
        const QString sel = name == QLatin1String("normal")
                                ? QString()
                                : QLatin1Char(':') + (name == QLatin1String("focused") ? QStringLiteral("focus")
                                                                                       : QString(name));
        style += QStringLiteral("QSlider::groove:horizontal%1{border-image: url(%2);}")
                     .arg(sel, img.arg(QStringLiteral("background"), name));
        style += QStringLiteral("QSlider::handle:horizontal%1{image: url(%2);width: %3;height: %4;"
                                "subcontrol-origin: border;position: absolute;}")
                     .arg(sel, img.arg(QStringLiteral("thumb"), name), ScaledPx(11), ScaledPx(21));
    }
    setStyleSheet(style);
}

StartPageUserInterface::ScaleWidget::ScaleWidget(QWidget* parent) : QWidget(parent)
{
    const double m = GetMaxUIScaleFactor();
    // Without a maximum above 1 there is no step width to divide by, and the position stays 0.
    if (m > 1) {
        // A factor the slider stored computes to its position give or take
        // the last bits of a double, often just below it: such a value is
        // that position, not the one before.
        const double p = (GetUIScaleFactor() - 1) / ((m - 1) / kSteps) + 1e-9;
        // The cast cuts off the fraction. With a maximum of 2 a step is 0.05: a factor of 1.15
        // gives about 3 and becomes 3, 1.17 gives 3.4 and also becomes 3, and 2.5 gives 30 and is
        // limited to 20. Infinity and NaN have no defined int value, so they are sorted out before
        // the cast.
        initial = std::isfinite(p) ? std::clamp(static_cast<int>(p), 0, kSteps) : 0;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(UIScaled(10));
    minus = new ImageButton(StartImage("UserInterface/Scale-Minus"), this);
    plus = new ImageButton(StartImage("UserInterface/Scale-Plus"), this);
    for (ImageButton* b : {minus, plus}) {
        b->setFixedSize(UIScaled(10), UIScaled(10));
        b->setFocusPolicy(Qt::NoFocus);
    }
    slider = new Slider(this);
    slider->setRange(0, kSteps);
    // Set before valueChanged is connected. Building the page therefore stores nothing: a factor
    // of 1.17 is kept as it is until the user moves the slider.
    slider->setValue(initial);
    row->addWidget(minus, 0, Qt::AlignCenter);
    row->addWidget(slider);
    row->addWidget(plus, 0, Qt::AlignCenter);
    // OnValueChanged has not run yet, so the end-of-range state of both buttons is set by hand
    // here.
    minus->setEnabled(initial > 0);
    plus->setEnabled(initial < kSteps);
    // The buttons move the slider and nothing else, so clicks, keys and dragging all end in
    // OnValueChanged.
    connect(minus, &QPushButton::clicked, this, [this] { slider->setValue(slider->value() - 1); });
    connect(plus, &QPushButton::clicked, this, [this] { slider->setValue(slider->value() + 1); });
    connect(slider, &QSlider::valueChanged, this, &ScaleWidget::OnValueChanged);
}

QSlider* StartPageUserInterface::ScaleWidget::GetSlider() const { return slider; }

// Maps position 0 to factor 1 and position kSteps to the maximum: with a maximum of 3, position 5
// gives 2 * 5 / 20 + 1 = 1.5. The product is a double, so the division loses no fraction. The
// signal goes out at each change and carries false again once the slider is back where it started.
void StartPageUserInterface::ScaleWidget::OnValueChanged(int a)
{
    minus->setEnabled(a > 0);
    plus->setEnabled(a < kSteps);
    const double m = GetMaxUIScaleFactor();
    CommonUIOptions::GetInstance().SetUIScaleFactor((m - 1) * a / kSteps + 1);
    emit RestartRequired(a != initial);
}

StartPageUserInterface::UserInterfaceWidget(QWidget* parent) : Cell(250, tr("Customize User Interface"), parent)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(UIScaled(10));
    grid->addWidget(new Label(tr("Theme:"), this), 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(UIScaled(10));
    light = new ThemeLightButton(this);
    dark = new ThemeDarkButton(this);
    light->setToolTip(tr("Light"));
    dark->setToolTip(tr("Dark"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (ImageCaptionButton* b : {static_cast<ImageCaptionButton*>(light), static_cast<ImageCaptionButton*>(dark)}) {
        b->setFixedSize(UIScaled(24), UIScaled(24));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        group->addButton(b);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(new Label(tr("Scale:"), this), 2, 0);
    scale = new ScaleWidget(this);
    grid->addWidget(scale, 2, 1);
    // Shares its grid cell with the restart icon and has the same size. One of the two is shown at
    // a time, so the slider keeps its width when the icon appears or goes.
    placeholder = new QWidget(this);
    placeholder->setFixedSize(UIScaled(22), UIScaled(22));
    placeholder->setStyleSheet(QStringLiteral("QWidget{\tbackground-color: transparent;}"));
    restart = new ImageCaptionButton(StartImage("UserInterface/RestartRequired"), UIScaled(22), UIScaled(22), this);
    restart->setFixedSize(UIScaled(22), UIScaled(22));
    restart->setToolTip(tr("Please restart the application to apply\nthe User Interface scale change."));
    restart->hide();
    grid->addWidget(placeholder, 2, 2);
    grid->addWidget(restart, 2, 2);
    contentColumn->addLayout(grid);
    const UITheme theme = CurrentUITheme();
    // Must follow setCheckable and addButton above: a button that is not checkable ignores
    // setChecked, and the group can uncheck the other button only once both belong to it.
    light->SetUITheme(theme);
    dark->SetUITheme(theme);
    // Switching themes toggles both buttons, one off and one on. Reacting to the one that goes on
    // yields a single ChangeUITheme for each switch.
    connect(light, &QPushButton::toggled, this, [this](bool on) {
        if (on) emit ChangeUITheme(UITheme::Light);
    });
    connect(dark, &QPushButton::toggled, this, [this](bool on) {
        if (on) emit ChangeUITheme(UITheme::Dark);
    });
    connect(scale, &ScaleWidget::RestartRequired, this, [this](bool required) {
        restart->setVisible(required);
        placeholder->setVisible(!required);
    });
}

ImageCaptionButton* StartPageUserInterface::GetLightButton() const { return light; }
ImageCaptionButton* StartPageUserInterface::GetDarkButton() const { return dark; }

// --- the banner ----------------------------------------------------------------

StartPageContent::AdvertisingBanner::AdvertisingBanner(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The name picks the content object: the web view ignores updates reported for other names.
    webView = new SvgWebViewWidget(QStringLiteral("startPage"), this);
    row->addWidget(webView);
}

void StartPageContent::AdvertisingBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::transparent);
}

// --- the page ------------------------------------------------------------------

StartPageContent::ContentContainerWidget(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    const int m = UIScaled(10);
    row->setContentsMargins(m, m, m, m);
    row->setSpacing(m);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m);
    recent = new RecentFilesWidget(this);
    ui = new UserInterfaceWidget(this);
    column->addWidget(recent);
    column->addWidget(ui);
    row->addLayout(column);
    banner = new AdvertisingBanner(this);
    banner->setFixedSize(UIScaled(440), UIScaled(400));
    row->addWidget(banner);
    connect(recent, &RecentFilesWidget::OpenRecentFile, this, &ContentContainerWidget::OpenRecentFile);
    connect(ui, &UserInterfaceWidget::ChangeUITheme, this, &ContentContainerWidget::ChangeUITheme);
}

SvgWebViewWidget* StartPageContent::GetBanner() const { return banner->GetWebView(); }

StartPageWidget::StartPageWidget(QWidget* parent) : QWidget(parent), content(new ContentContainerWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches on all four sides keep the content in the middle at its own size.
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(content, 0, Qt::AlignCenter);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    connect(content, &ContentContainerWidget::OpenRecentFile, this, &StartPageWidget::OpenRecentFile);
    connect(content, &ContentContainerWidget::ChangeUITheme, this, &StartPageWidget::ChangeUITheme);
    SetUITheme(CurrentUITheme());
}

void StartPageWidget::Maximize()
{
    if (!minimized) return;
    minimized = false;
    content->show();
    update();
}

// Hides the content but not the page, which stays in place and is painted in its other background
// colour. A repeated call returns early.
void StartPageWidget::Minimize()
{
    if (minimized) return;
    minimized = true;
    content->hide();
    update();
}

// The argument is not needed because paintEvent looks the colour up itself. The current theme must
// therefore have changed by the time the repaint happens.
void StartPageWidget::SetUITheme(UITheme) { update(); }

void StartPageWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), GetUIColor(CurrentUITheme(), minimized ? 32 : 7));
}

}  // namespace Corvane::Qira
