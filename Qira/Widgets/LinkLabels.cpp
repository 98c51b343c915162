/*
 * Labels that act as links or show a themed picture. A link label keeps its target apart from its
 * visible text, so a file label can show a shortened name while a click still reports the full
 * path. The picture label resolves its paths when the image or theme changes and reads them when
 * painting.
 */
#include "Qira/Widgets/LinkLabels.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

namespace Corvane::Qira {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent), link(text)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    LinkLabel::SetUITheme(CurrentUITheme());
}

void LinkLabel::SetUITheme(UITheme theme)
{
    setStyleSheet(QStringLiteral("QLabel{font-size: %1;color: %2;background: transparent;}"
                                 "QLabel:hover{color: %3;}")
                      .arg(ScaledPx(11), RoleToStyleSheet(theme, 0), RoleToStyleSheet(theme, 1)));
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (!link.isEmpty()) {
        // The copy keeps the emitted value unchanged if a slot gives this label another link while
        // the signal is being delivered.
        const QString copy = link;
        emit Clicked(copy);
    }
    QLabel::mousePressEvent(event);
}

FilePathLinkLabel::FilePathLinkLabel(const QString& path, QWidget* parent) : LinkLabel(path, parent)
{
    // A file's name is shown as it is spelled: one that looks like markup
    // ("<b>notes.pdf") is not turned into formatting.
    setTextFormat(Qt::PlainText);
}

void FilePathLinkLabel::SetFilePath(const QString& path) { Elide(path); }

void FilePathLinkLabel::showEvent(QShowEvent* event)
{
    LinkLabel::showEvent(event);
    // The width may not be settled before the label is shown, so the name is shortened again here
    // from the full path, not from the text already cut.
    Elide(Link());
}

void FilePathLinkLabel::Elide(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    setText(fontMetrics().elidedText(name, Qt::ElideMiddle, width()));
    SetLink(path);
    setToolTip(path);
}

ImageLabel::ImageLabel(const QString& imagePath, int width, int height, QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setStyleSheet(QStringLiteral("QLabel{background: transparent;}"));
    SetImage(imagePath, width, height);
}

void ImageLabel::Resolve(UITheme theme)
{
    enabledImage = GetThemedImagePath(theme, UIImageStateEnabled, imagePath);
    disabledImage = GetThemedImagePath(theme, UIImageStateDisabled, imagePath);
}

void ImageLabel::SetImage(const QString& path, int width, int height)
{
    // Resolve reads imagePath, so the new path must be stored first.
    imagePath = path;
    Resolve(CurrentUITheme());
    isSvg = IsSvgPath(path);
    setFixedSize(width, height);
    update();
}

void ImageLabel::SetUITheme(UITheme theme)
{
    Resolve(theme);
    update();
}

// QLabel's own painting is not called, so the picture is all that is drawn.
void ImageLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintImageFile(painter, QRectF(rect()), CurrentImage(), isSvg);
}

}  // namespace Corvane::Qira
