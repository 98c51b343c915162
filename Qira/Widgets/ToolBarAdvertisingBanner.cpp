/*
 * A push button that rotates through two-line entries, kept per theme and read from the index file
 * of the content object "toolbar". The downloader's signal replaces the entries of one theme, a
 * timer steps one index through the current theme's list, and a click opens the link at that
 * index. The index is shared by all themes, so code that switches lists has to bring it back into
 * range. Whether the button shows is decided in UpdateVisibility from the active flag, the
 * available room and the presence of entries.
 */
#include "Qira/Widgets/ToolBarAdvertisingBanner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Widgets/SvgWebViewWidget.h"
#include "bast/XML.h"

namespace Corvane::Qira {

namespace {

// Used by the update handler and by ReadEntries, so an error raised while reading is logged under
// the handler's name.
constexpr const char* kUpdatedFn = "Corvane::Qira::ToolBarAdvertisingBanner::OnResDownloaderResourcesUpdated";

// Gives no result back. A caller that must know whether the body finished sets a flag as its last
// statement, as the update handler does.
template <class F>
void Guarded(const char* fn, F&& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (const std::exception& e) {
        LogMessage(LOG_AT(fn), QString::fromUtf8(e.what()));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
}

}  // namespace

ToolBarAdvertisingBanner::AdvertisingBannerLabel::AdvertisingBannerLabel(QWidget* parent) : QLabel(parent)
{
    // The texts come from a downloaded file; as plain text, any markup in them is shown literally
    // and not interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Clicks go to the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolBarAdvertisingBanner::AdvertisingBannerLabel::SetUITheme(UITheme) { update(); }

ToolBarAdvertisingBanner::ToolBarAdvertisingBanner(QWidget* parent)
    : QPushButton(parent), contentObjectName(QStringLiteral("toolbar")), timer(this)
{
    static constexpr const char* fn = "Corvane::Qira::ToolBarAdvertisingBanner::ToolBarAdvertisingBanner";
    // If this throws, the pointer stays null. That is why it is tested before each use; without a
    // downloader no entries arrive and the banner remains hidden.
    Guarded(fn, [this] { downloader = ResDownloader::GetInstance(); });
    if (downloader) {
        connect(downloader.get(), &ResDownloader::ResourcesUpdated, this,
                &ToolBarAdvertisingBanner::OnResDownloaderResourcesUpdated);
        Guarded(fn, [this] { downloader->RegisterResource(contentObjectName, QStringLiteral("content.xml")); });
    }
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    firstLabel = new AdvertisingBannerLabel(this);
    secondLabel = new AdvertisingBannerLabel(this);
    const QString label =
        QStringLiteral("QLabel{font-family: \"Open Sans\";font-weight: bold;font-size: %1;color: %2;}");
    firstLabel->setStyleSheet(label.arg(ScaledPx(14), QStringLiteral("rgb(247, 105, 0)")));
    secondLabel->setStyleSheet(label.arg(ScaledPx(14), QStringLiteral("white")));
    // Until an entry shows (the banner stays hidden meanwhile).
    secondLabel->setText(tr("Try Free Now"));
    layout->addWidget(firstLabel, 4);
    layout->addWidget(secondLabel, 4);
    setLayout(layout);
    connect(&timer, &QTimer::timeout, this, &ToolBarAdvertisingBanner::ChangeAdvText);
    // Runs from the start, even with no entries: ChangeAdvText returns at once on an empty list.
    timer.setInterval(kRotationMs);
    timer.start();
    setStyleSheet(QStringLiteral("QPushButton{background: rgb(17, 90, 168);border: %1 solid rgb(9, 45, 84);"
                                 "border-radius: %2;}"
                                 "QPushButton:hover{background: rgb(13, 68, 128);}"
                                 "QPushButton:pressed{background: rgb(9, 45, 84);}")
                      .arg(ScaledPx(1), ScaledPx(2)));
    setFixedWidth(UIScaled(220));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this, &ToolBarAdvertisingBanner::OnClick);
    ChangeAdvText();
    if (index >= entries.value(CurrentUITheme()).size()) index = 0;
    UpdateVisibility();
    update();
}

ToolBarAdvertisingBanner::~ToolBarAdvertisingBanner() { timer.stop(); }

QLabel* ToolBarAdvertisingBanner::GetFirstLabel() const { return firstLabel; }
QLabel* ToolBarAdvertisingBanner::GetSecondLabel() const { return secondLabel; }

// Returns the usable entries in file order and reports through discount whether one of their links
// contains that word. Throws when the file cannot be opened or is too large, so callers wrap it in
// Guarded.
QList<ToolBarAdvertisingBanner::Entry> ToolBarAdvertisingBanner::ReadEntries(const QString& path, bool& discount)
{
    discount = false;
    QFile file(QDir::toNativeSeparators(path));
    if (!file.open(QIODevice::ReadOnly)) CORVANE_THROW(ERR_FILE_OPEN, kUpdatedFn, path.toStdWString());
    if (file.size() > kMaxIndexSize) CORVANE_THROW(ERR_WRONG_FORMAT, kUpdatedFn, path.toStdWString());
    // Asks for one byte more than allowed. If the file has grown since the size check, the extra
    // byte gives it away, and memory use stays bounded.
    const QByteArray text = file.read(kMaxIndexSize + 1);
    if (text.size() > kMaxIndexSize) CORVANE_THROW(ERR_WRONG_FORMAT, kUpdatedFn, path.toStdWString());
    const Bast::XML::Doc doc(text.toStdString());
    std::vector<Bast::XML::Node> banners;
    doc.GetRootNode().Enumerate(banners, L"banner");
    QList<Entry> out;
    for (const Bast::XML::Node& b : banners) {
        // Counts accepted entries, so incomplete ones skipped below do not use up the limit.
        if (out.size() >= kMaxEntries) break;
        if (!b.Has(L"line1") || !b.Has(L"line2") || !b.Has(L"url")) continue;
        Entry e{WStringToQString(b.Get(L"line1").GetValue()), WStringToQString(b.Get(L"line2").GetValue()),
                WStringToQString(b.Get(L"url").GetValue())};
        // Case does not matter: "Discount" and "DISCOUNT" match too. Skipped entries never get
        // here and have no influence.
        if (e.url.contains(QLatin1String("discount"), Qt::CaseInsensitive)) discount = true;
        out << e;
    }
    return out;
}

void ToolBarAdvertisingBanner::OnResDownloaderResourcesUpdated(UITheme theme, const QString& name,
                                                               const QString& mainFilePath)
{
    if (name != contentObjectName) return;
    // The old entries go first, and the index with them if their theme is the current one, so a
    // failed read leaves an empty list and not outdated entries.
    entries[theme].clear();
    if (theme == CurrentUITheme()) index = 0;
    bool ok = false;
    bool discount = false;
    Guarded(kUpdatedFn, [&] {
        entries[theme] = ReadEntries(mainFilePath, discount);
        ok = true;
    });
    if (!ok) entries[theme].clear();
    // Kept apart from the reading, so an exception here is logged but does not cost the entries
    // just read.
    if (discount && downloader)
        Guarded(kUpdatedFn, [this] { downloader->SetReplaceResources(contentObjectName, false); });
    if (theme == CurrentUITheme()) {
        // Runs before the labels are filled: it updates the visibility for the new list and leaves
        // the index in range.
        SetUITheme(theme);
        // The first entry shows as soon as there is one.
        if (firstLabel->text().isEmpty() && !entries[theme].isEmpty()) {
            // The index was reset to 0 above and the list is not empty, so at() finds an entry.
            firstLabel->setText(entries[theme].at(index).line1);
            secondLabel->setText(entries[theme].at(index).line2);
        }
    }
}

void ToolBarAdvertisingBanner::ChangeAdvText()
{
    const QList<Entry> list = entries.value(CurrentUITheme());
    if (list.isEmpty()) return;
    // With 3 entries the index runs 0, 1, 2, 0; with one it stays at 0. The modulo also catches an
    // index left over from a longer list: 5 with 3 entries gives 6 % 3 = 0.
    index = (index + 1) % list.size();
    firstLabel->setText(list.at(index).line1);
    secondLabel->setText(list.at(index).line2);
}

void ToolBarAdvertisingBanner::OnClick()
{
    const QList<Entry> list = entries.value(CurrentUITheme());
    // The index may have been set for another list, so it is checked before use.
    if (list.isEmpty() || index >= list.size()) return;
    const QUrl url(list.at(index).url, QUrl::TolerantMode);
    if (SvgWebViewWidget::IsOpenableLink(url)) QDesktopServices::openUrl(url);
}

void ToolBarAdvertisingBanner::SetActive(bool value)
{
    active = value;
    index = 0;
    if (value) {
        ChangeAdvText();
        // Starting a running timer begins its interval anew, so the entry just shown gets its full
        // time.
        timer.start();
    } else {
        // An inactive banner does not rotate. SetRoom, by contrast, leaves the timer running while
        // the banner is hidden for lack of room.
        timer.stop();
    }
    UpdateVisibility();
}

void ToolBarAdvertisingBanner::SetRoom(bool value)
{
    if (room == value) return;
    room = value;
    UpdateVisibility();
}

void ToolBarAdvertisingBanner::SetUITheme(UITheme theme)
{
    const QList<Entry> list = entries.value(theme);
    // The new theme may have fewer entries: index 4 with a list of 2 goes back to 0.
    if (index >= list.size()) index = 0;
    UpdateVisibility();
    update();
}

// Anything that changes the active flag, the room, the current theme or its entries must end up
// here. It asks for the current theme itself, so that theme has to be switched before SetUITheme
// is called.
void ToolBarAdvertisingBanner::UpdateVisibility()
{
    // Hidden without entries for the current theme: never a bare
    // placeholder that leads nowhere.
    setVisible(active && room && !entries.value(CurrentUITheme()).isEmpty());
}

}  // namespace Corvane::Qira
