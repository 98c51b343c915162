#pragma once
// Labels that carry more than a style sheet: a clickable link in the accent
// colour, a file-path link that shows its middle-elided file name, and a label
// that paints one picture chosen for the theme and the enabled state.

#include <QLabel>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

// Not itself a UIThemedWidget: a subclass that mixes it in routes its
// SetUITheme here so that the theme walk reaches it.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
    virtual void SetUITheme(UITheme theme);

    const QString& Link() const { return link; }

signals:
    // The stored link; nothing is opened by the label.
    void Clicked(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void SetLink(const QString& value) { link = value; }

private:
    QString link;
};

// Shows the file name of its path, elided in the middle to its width when it
// is shown or given a new path (not on later resizes); the path is its link
// and tool tip. Until first shown it displays the whole path.
class FilePathLinkLabel : public LinkLabel {
    Q_OBJECT

public:
    explicit FilePathLinkLabel(const QString& path, QWidget* parent = nullptr);
    void SetFilePath(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Elide(const QString& path);
};

class ImageLabel : public QLabel, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    // width and height are already scaled.
    ImageLabel(const QString& imagePath, int width, int height, QWidget* parent = nullptr);
    void SetImage(const QString& imagePath, int width, int height);
    void SetUITheme(UITheme theme) override;

    const QString& EnabledImage() const { return enabledImage; }
    const QString& DisabledImage() const { return disabledImage; }
    // The picture a paint draws now.
    const QString& CurrentImage() const { return isEnabled() ? enabledImage : disabledImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Resolve(UITheme theme);

    QString imagePath;
    QString enabledImage;
    QString disabledImage;
    bool isSvg = false;
};

}  // namespace Corvane::Qira
