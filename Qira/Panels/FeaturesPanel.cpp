/*
 * Shows a list of feature cells whose texts, pictures and links come from an XML file supplied by
 * ResDownloader, with a separate list for each UI theme. The constructor subscribes to the
 * downloader and registers content.xml; when an update for it arrives, ReadEntries parses the file
 * and the result is stored under its theme. RebuildCells then makes the widgets from the current
 * theme's list, and it runs again on each SetUITheme. Failures in registering or reading are
 * logged by Guarded and not passed on, so they cost cells but not the panel.
 */
#include "Qira/Panels/FeaturesPanel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/SvgWebViewWidget.h"
#include "bast/XML.h"

namespace Corvane::Qira {

namespace {

// Takes the colour from the theme current at the time of the call, so the sheet must be built
// again after a theme change. The disabled rule repeats size and colour, so that a disabled label
// looks like an enabled one.
QString LabelSheet(int role, bool bold)
{
    const QString c = RoleToStyleSheet(CurrentUITheme(), role);
    const QString size = QString::number(UIScaled(11));
    return QStringLiteral("QLabel{\tfont-family: \"Tahoma\";") + (bold ? QStringLiteral("\tfont-weight: bold;") : QString()) +
           QStringLiteral("\tfont-size: ") + size + QStringLiteral("px;\tcolor: ") + c +
           QStringLiteral(";\tbackground: transparent;}QLabel:disabled{\tfont-size: ") + size +
           QStringLiteral("px;\tcolor: ") + c + QStringLiteral(";\tbackground: transparent;}");
}

// Runs body and turns whatever it throws into a log entry under the name fn. The flag is true from
// the start and becomes false only when body returns, so each way out through an exception reports
// failure. The handlers go from the specific to the general, and the last two wrap the error in
// Bast::Errors so that all are logged in one format.
template <class F>
void Guarded(const char* fn, F&& body, bool& failed)
{
    failed = true;
    try {
        body();
        failed = false;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (const std::exception& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__)));
    } catch (...) {
        LogMessage(LOG_AT(fn), ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__)));
    }
}

}  // namespace

namespace FeaturesPanelDetail {

class ThemedLabel : public QLabel, public virtual UIThemedWidget {
public:
    ThemedLabel(const QString& text, int role_, bool bold_, QWidget* parent) : QLabel(parent), role(role_), bold(bold_)
    {
        // The texts come from a downloaded file, and markup in them is shown as written.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        SetUITheme(CurrentUITheme());
    }
    // Ignores its argument and lets LabelSheet ask for the current theme, so the application's
    // theme must have been switched before this is called.
    void SetUITheme(UITheme) override { setStyleSheet(LabelSheet(role, bold)); }

private:
    int role;
    bool bold;
};

}  // namespace FeaturesPanelDetail

class ProFeaturesDescriptionPanel::HorizontalSeparator : public QWidget, public virtual UIThemedWidget {
public:
    using QWidget::QWidget;
    // The line's colour is chosen while painting, so a repaint is all a new theme needs.
    void SetUITheme(UITheme) override { update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), CurrentUITheme() == UITheme::Light ? QColor(192, 192, 192) : QColor(44, 44, 44));
    }
};

class ProFeaturesDescriptionPanel::ProCellWidget::TitleLabel : public FeaturesPanelDetail::ThemedLabel {
public:
    TitleLabel(const QString& text, QWidget* parent) : ThemedLabel(text, 37, true, parent) {}
};

class ProFeaturesDescriptionPanel::ProCellWidget::DescriptionLabel : public FeaturesPanelDetail::ThemedLabel {
public:
    DescriptionLabel(const QString& text, QWidget* parent) : ThemedLabel(text, 23, false, parent) {}
};

ProFeaturesDescriptionPanel::ProCellWidget::ProCellWidget(const QString& title, const QString& description,
                                                          const QString& picturePath, const QString& link, QWidget* parent)
    : QWidget(parent), entry{title, description, picturePath, link}
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(UIScaled(10), 0, UIScaled(10), 0);
    outer->setSpacing(UIScaled(10));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(UIScaled(10), UIScaled(10), UIScaled(10), UIScaled(10));
    row->setSpacing(UIScaled(10));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleLabel(entry.title, this));
    column->addWidget(new DescriptionLabel(entry.description, this));
    column->addSpacing(UIScaled(10));
    learnMore = new ProCellWidgetPushButton(tr("Learn more"), this);
    const QString size = QString::number(UIScaled(11));
    // Builds the rule for one button state. It captures size by reference, so it can serve only
    // inside this constructor.
    const auto state = [&](const QString& selector, const char* colour) {
        return selector + QStringLiteral("{\tfont-family: \"Tahoma\";\tfont-size: ") + size +
               QStringLiteral("px;\tbackground-color: ") + QLatin1String(colour) +
               QStringLiteral(";\tborder: 0px solid transparent;\tcolor: white;}");
    };
    // A pressed button is normally hovered too, and of two equally specific rules the later one
    // wins, so pressed must stay behind hover or its colour would not appear.
    learnMore->setStyleSheet(state(QStringLiteral("QPushButton"), "rgb(17, 90, 168)") +
                             state(QStringLiteral("QPushButton:hover"), "rgb(13, 68, 128)") +
                             state(QStringLiteral("QPushButton:pressed"), "rgb(9, 45, 84)"));
    learnMore->setFixedSize(UIScaled(90), UIScaled(25));
    connect(learnMore, &QPushButton::clicked, this, &ProCellWidget::OnLearnMoreSlot);
    column->addWidget(learnMore);
    column->addStretch(1);
    auto* picture = new ImageButton(entry.picture, this);
    picture->setFixedSize(UIScaled(32), UIScaled(32));
    // Keeps the picture level with the title when a long description makes the column taller.
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(column);
    row->addStretch(1);
    outer->addLayout(row);
    auto* separator = new HorizontalSeparator(this);
    separator->setFixedHeight(UIScaled(1));
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(separator);
    outer->addStretch(1);
}

void ProFeaturesDescriptionPanel::ProCellWidget::OnLearnMoreSlot()
{
    if (entry.link.isEmpty()) return;
    // Only an absolute http or https address, parsed strictly.
    const QUrl url(entry.link, QUrl::StrictMode);
    // openUrl hands an address to whatever program the desktop has for its scheme, so a file or
    // custom scheme in the content could start something other than a browser. Malformed addresses
    // are invalid under StrictMode, and a link that does not pass is dropped without a message.
    if (SvgWebViewWidget::IsOpenableLink(url)) QDesktopServices::openUrl(url);
}

ProFeaturesDescriptionPanel::ProFeaturesDescriptionPanel(QWidget* parent)
    : RightSidePanel(tr("Pro Features"), QStringLiteral(":/Images/SidePanels/TabBar-Conversion-PDFPro.%1"), parent),
      downloader(ResDownloader::GetInstance())
{
    // Connected before the registration below, so that the receiver is in place when the first
    // update comes.
    connect(downloader.get(), &ResDownloader::ResourcesUpdated, this,
            &ProFeaturesDescriptionPanel::OnResDownloaderResourcesUpdated);
    bool failed = false;
    // A failed registration is only logged: the panel is still built, without content from this
    // call.
    Guarded("Corvane::Qira::ProFeaturesDescriptionPanel::ProFeaturesDescriptionPanel",
            [&] { downloader->RegisterResource(contentObjectName, QStringLiteral("content.xml")); }, failed);
    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, UIScaled(10), 0, UIScaled(10));
    outer->setSpacing(UIScaled(10));
    cellsLayout = new QVBoxLayout;
    cellsLayout->setContentsMargins(0, UIScaled(10), 0, UIScaled(10));
    cellsLayout->setSpacing(UIScaled(10));
    outer->addLayout(cellsLayout);
    outer->addStretch(2);
    ContentWidget()->setMinimumWidth(UIScaled(280));
    ContentWidget()->setLayout(outer);
    FinishLayout(false);
    // Comes last because it puts cells into cellsLayout, which has to exist by then.
    RebuildCells();
}

ProFeaturesDescriptionPanel::~ProFeaturesDescriptionPanel() = default;

// Reads the banner nodes of the file in order, one entry for each complete one. An unreadable or
// malformed file yields an empty list and a log entry, not an exception.
QVector<ProFeaturesDescriptionPanel::Entry> ProFeaturesDescriptionPanel::ReadEntries(const QString& mainFilePath)
{
    QVector<Entry> out;
    bool failed = false;
    Guarded("Corvane::Qira::ProFeaturesDescriptionPanel::ReadEntries", [&] {
        Bast::XML::Doc doc(QStringToWString(QDir::toNativeSeparators(mainFilePath)));
        std::vector<Bast::XML::Node> banners;
        doc.GetRootNode().Enumerate(banners, L"banner");
        const QDir folder = QFileInfo(mainFilePath).absoluteDir();
        for (const Bast::XML::Node& banner : banners) {
            // A banner that lacks one of the four values is skipped and the rest are still read.
            // Only presence is tested: an empty url passes, and its button then does nothing.
            if (!banner.Has(L"title") || !banner.Has(L"description") || !banner.Has(L"img") || !banner.Has(L"url"))
                continue;
            Entry e;
            e.title = WStringToQString(banner.Get(L"title").GetValue());
            e.description = WStringToQString(banner.Get(L"description").GetValue());
            e.link = WStringToQString(banner.Get(L"url").GetValue());
            // The bare name inside the content's folder, never a path out of it.
            const QString name = QFileInfo(WStringToQString(banner.Get(L"img").GetValue()).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
            // An img value of "..\pics\a.png" becomes "../pics/a.png", then "a.png", and is looked
            // for beside the XML file. A value ending in a slash leaves no name and ".." stays
            // "..", so in both cases the entry is kept with an empty picture path.
            if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
                e.picture = QDir::toNativeSeparators(folder.absoluteFilePath(name));
            out.append(e);
        }
    }, failed);
    // Entries read before the error are dropped too, so a half-read file never shows as a
    // shortened list.
    if (failed) out.clear();
    return out;
}

void ProFeaturesDescriptionPanel::OnResDownloaderResourcesUpdated(UITheme theme, const QString& name,
                                                                   const QString& mainFilePath)
{
    // The downloader is a shared instance and can report other resources as well.
    if (name != contentObjectName) return;
    // Stored even when the theme is not the current one, and shown once that theme is chosen. A
    // file that could not be read replaces the earlier list with an empty one.
    entries[theme] = ReadEntries(mainFilePath);
    // Goes through SetUITheme so that the new cells are built in the same way as after a theme
    // change.
    if (theme == CurrentUITheme()) SetUITheme(theme);
}

void ProFeaturesDescriptionPanel::SetUITheme(UITheme theme)
{
    RightSidePanel::SetUITheme(theme);
    // Chooses its list by CurrentUITheme and not by the argument, so the two must agree when this
    // method is called.
    RebuildCells();
}

void ProFeaturesDescriptionPanel::RebuildCells()
{
    // Old cells leave the layout and are hidden at once, because deleteLater removes them only
    // when control returns to the event loop; until then they would show together with the new
    // ones.
    for (ProCellWidget* cell : cells) {
        cellsLayout->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    // The list would otherwise keep pointers to cells about to be deleted, and the next rebuild
    // would use them.
    cells.clear();
    // A theme without content yet gives an empty list, and the panel then shows no cells.
    for (const Entry& e : entries[CurrentUITheme()]) {
        auto* cell = new ProCellWidget(e.title, e.description, e.picture, e.link, this);
        cellsLayout->addWidget(cell);
        cells.append(cell);
    }
}

}  // namespace Corvane::Qira
