#pragma once
// The two-line advertisement at the right end of the main tool bar. Its
// entries come from the downloaded content object "toolbar" (per theme, the
// "banner" children of "content.xml", each with "line1", "line2" and "url");
// every 15 s the next entry of the current theme shows, and a click opens
// its link when that is an http or https address. Texts show as plain text.
// Without entries for the current theme the banner is hidden.
//
// The index is untrusted: at most kMaxIndexSize bytes are read and
// kMaxEntries entries kept. A link containing "discount" (any letter case)
// tells the downloader not to keep this content.

#include <QLabel>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <QSharedPointer>
#include <QTimer>

#include <memory>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class ResDownloader;

class ToolBarAdvertisingBanner : public QPushButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    static constexpr int kRotationMs = 15'000;
    static constexpr long long kMaxIndexSize = 256 << 10;
    static constexpr int kMaxEntries = 50;

    class AdvertisingBannerLabel;
    struct Entry {
        QString line1;
        QString line2;
        QString url;
    };

    explicit ToolBarAdvertisingBanner(QWidget* parent = nullptr);
    ~ToolBarAdvertisingBanner() override;

    void SetActive(bool active);
    // False while the tool bar has no room for the banner: it is hidden.
    void SetRoom(bool room);
    void SetUITheme(UITheme theme) override;

    QList<Entry> GetEntries(UITheme theme) const { return entries.value(theme); }
    int GetCurrentIndex() const { return index; }
    bool IsActive() const { return active; }
    QLabel* GetFirstLabel() const;
    QLabel* GetSecondLabel() const;
    const QTimer& GetTimer() const { return timer; }

    // The entries of one "content.xml"; throws Bast::Errors when it cannot
    // be read or parsed. discount: some url names "discount".
    static QList<Entry> ReadEntries(const QString& path, bool& discount);

public slots:
    virtual void OnResDownloaderResourcesUpdated(Corvane::Qira::UITheme theme, const QString& contentObjectName,
                                                 const QString& mainFilePath);
    void ChangeAdvText();
    void OnClick();

private:
    void UpdateVisibility();

    QString contentObjectName;
    QSharedPointer<ResDownloader> downloader;
    QMap<UITheme, QList<Entry>> entries;
    int index = 0;
    QTimer timer;
    AdvertisingBannerLabel* firstLabel = nullptr;
    AdvertisingBannerLabel* secondLabel = nullptr;
    bool active = true;
    bool room = true;
};

class ToolBarAdvertisingBanner::AdvertisingBannerLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit AdvertisingBannerLabel(QWidget* parent);
    void SetUITheme(UITheme theme) override;
};

}  // namespace Corvane::Qira
