#pragma once
// The "Pro Features" panel of the right dock: a column of cells read from
// the downloaded web content "sidePanel" (its "content.xml" per theme), each
// a picture, a bold title, a description and a "Learn more" button. Every
// text of the content is shown as plain text; a picture is taken by its
// bare name inside the content's folder only; a link opens in the browser
// only when it is an absolute http or https address.

#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSharedPointer>
#include <QVector>

#include <memory>

#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Panels/SidePanels.h"

namespace Corvane::Qira {

class ResDownloader;

class ProFeaturesDescriptionPanel : public RightSidePanel {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)
public:
    struct Entry {
        QString title;
        QString description;
        // Absolute, inside the content's folder; empty when the name was unusable.
        QString picture;
        QString link;
    };

    // The thin line under each cell.
    class HorizontalSeparator;

    class ProCellWidget;

    explicit ProFeaturesDescriptionPanel(QWidget* parent);
    ~ProFeaturesDescriptionPanel() override;

    void SetUITheme(UITheme theme) override;
    void SetMainDocView(MainDocView*) override {}
    void OnInteractionModeChanged(const InteractionMode&) override {}
    const QVector<ProCellWidget*>& GetCells() const { return cells; }
    // The entries of one "content.xml" (empty when it cannot be read).
    static QVector<Entry> ReadEntries(const QString& mainFilePath);

public slots:
    virtual void OnResDownloaderResourcesUpdated(Corvane::Qira::UITheme theme, const QString& contentObjectName,
                                                 const QString& mainFilePath);

private:
    void RebuildCells();

    QString contentObjectName = QStringLiteral("sidePanel");
    QSharedPointer<ResDownloader> downloader;
    QMap<UITheme, QVector<Entry>> entries;
    QVBoxLayout* cellsLayout;
    QVector<ProCellWidget*> cells;
};

class ProFeaturesDescriptionPanel::ProCellWidget : public QWidget {
    Q_OBJECT
public:
    class TitleLabel;
    class DescriptionLabel;
    // The "Learn more" button.
    class ProCellWidgetPushButton : public QPushButton {
    public:
        using QPushButton::QPushButton;
    };
    ProCellWidget(const QString& title, const QString& description, const QString& picturePath,
                  const QString& link, QWidget* parent);
    const Entry& GetEntry() const { return entry; }
    QPushButton* GetLearnMoreButton() const { return learnMore; }

private slots:
    void OnLearnMoreSlot();

private:
    Entry entry;
    QPushButton* learnMore;
};

}  // namespace Corvane::Qira
