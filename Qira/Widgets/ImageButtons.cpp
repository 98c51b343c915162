/*
 * Buttons here draw one of five state pictures. A class turns its image path into five paths, by
 * theme or by file-name marker, and hands them to SetPictures. The mouse handlers keep the hovered
 * and pressed flags; paintEvent reads them through CurrentPicture, draws the picture in
 * PictureRect and then lets PaintText add any text. Only paths are stored, so a change shows at
 * the next repaint, which update() requests.
 */
#include "Qira/Widgets/ImageButtons.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

namespace Corvane::Qira {

namespace {

// A state without a picture of its own shows the normal one, so that a
// button never turns blank while hovered, pressed or checked.
void FillMissingStates(PictureButton::Pictures& p)
{
    // An empty normal path is not replaced, so the empty states then stay empty too.
    for (QString* state : {&p.pressedImage, &p.hoverImage, &p.disabledImage, &p.focusImage})
        if (state->isEmpty()) *state = p.normalImage;
}

PictureButton::Pictures ThemedPictures(UITheme theme, const QString& path)
{
    PictureButton::Pictures p{GetThemedImagePath(theme, UIImageStateNormal, path),
                              GetThemedImagePath(theme, UIImageStatePressed, path),
                              GetThemedImagePath(theme, UIImageStateHover, path),
                              GetThemedImagePath(theme, UIImageStateDisabled, path),
                              GetThemedImagePath(theme, UIImageStateFocus, path)};
    FillMissingStates(p);
    return p;
}

// The width is picture, gap and text, the height the picture's alone: a 16 by 16 picture, a gap of
// 5 and text 40 wide give 61 by 16. A null text adds no gap; PaintCaption makes the same test, so
// keep the two in step.
QSize CaptionSizeHint(const QPushButton& button, int imageWidth, int imageHeight, int spacing)
{
    QSize size(imageWidth, imageHeight);
    if (!button.text().isNull())
        size.rwidth() += button.fontMetrics().horizontalAdvance(button.text()) + spacing;
    return size;
}

void PaintCaption(QPushButton& button, int imageWidth, int imageHeight, int spacing)
{
    if (button.text().isNull()) return;
    QPainter painter(&button);
    painter.setFont(button.font());
    const QFontMetrics metrics(button.font());
    // drawText takes y as the baseline: a metrics height of 16 and a picture 24 high give (16 +
    // 24) / 2 = 20.
    const int y = (metrics.boundingRect(QStringLiteral("M")).height() + imageHeight) / 2;
    painter.drawText(imageWidth + spacing, y, button.text());
}

}  // namespace

// --- the shared part ---------------------------------------------------------

PictureButton::PictureButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PictureButton::SetPictures(Pictures value, bool svg)
{
    pictures = std::move(value);
    isSvg = svg;
    update();
}

// Hover is tested before checked, so a checked button under the mouse shows the hover picture.
// While the button is pressed the hover row is skipped and the pressed picture shows. The
// reference points into pictures, so the next SetPictures changes what it refers to.
const QString& PictureButton::CurrentPicture() const
{
    if (!isEnabled()) return pictures.disabledImage;
    if (hovered && !pressed) return pictures.hoverImage;
    if (isChecked() || pressed) return pictures.pressedImage;
    if (hasFocus()) return pictures.focusImage;
    return pictures.normalImage;
}

void PictureButton::enterEvent(WidgetEnterEvent* event)
{
    hovered = true;
    QPushButton::enterEvent(event);
    update();
}

void PictureButton::leaveEvent(QEvent* event)
{
    hovered = false;
    QPushButton::leaveEvent(event);
    update();
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    // Set before the base handler, which emits pressed() and may open the menu, so that a repaint
    // during it already shows the pressed picture.
    pressed = true;
    QPushButton::mousePressEvent(event);
    update();
    // The release can go to the menu and not reach mouseReleaseEvent; without this reset the
    // button could stay drawn as pressed after the menu closes.
    if (menu() != nullptr) {
        // The menu took the mouse.
        hovered = false;
        pressed = false;
        update();
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    QPushButton::mouseReleaseEvent(event);
    update();
}

void PictureButton::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before PaintText runs: PaintCaption and
        // QPushButton::paintEvent open their own, and a widget takes only one active painter at a
        // time.
        QPainter painter(this);
        PaintImageFile(painter, PictureRect(), CurrentPicture(), isSvg);
    }
    PaintText(event);
}

PictureButton::Pictures MarkedPictures(const QString& imagePath, bool dashSuffixes)
{
    // completeBaseName cuts at the last dot only: icons/zoom.in.svg gives the stem icons/zoom.in,
    // and so icons/zoom.in_normal.svg, or icons/zoom.in-Normal.svg with dashSuffixes.
    const QFileInfo info(imagePath);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString ext = QLatin1Char('.') + info.suffix();
    auto make = [&](const char* dash, const char* underscore) {
        return stem + QLatin1String(dashSuffixes ? dash : underscore) + ext;
    };
    PictureButton::Pictures p{make("-Normal", "_normal"), make("-Pressed", "_down"), make("-Hover", "_hover"),
                              make("-Disabled", "_disabled"), make("-Focus", "_focus")};
    // A state picture the bundle lacks shows the normal one.
    if (QFileInfo::exists(p.normalImage))
        for (QString* state : {&p.pressedImage, &p.hoverImage, &p.disabledImage, &p.focusImage})
            if (!QFileInfo::exists(*state)) *state = p.normalImage;
    return p;
}

// --- ImageButton ---------------------------------------------------------------

ImageButton::ImageButton(const QString& path, QWidget* parent) : PictureButton(QStringLiteral(""), parent), imagePath(path)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    SetUITheme(CurrentUITheme());
}

void ImageButton::SetImage(const QString& path)
{
    if (path.isEmpty()) return;
    imagePath = path;
    SetPictures(ThemedPictures(CurrentUITheme(), imagePath), IsSvgPath(imagePath));
}

// Resolves the stored path for the theme passed in, so imagePath has to be set first, as the
// constructor does.
void ImageButton::SetUITheme(UITheme theme)
{
    if (imagePath.isEmpty()) return;
    SetPictures(ThemedPictures(theme, imagePath), IsSvgPath(imagePath));
}

// --- ImageCaptionButton ----------------------------------------------------------

ImageCaptionButton::ImageCaptionButton(const QString& path, int imageWidth, int imageHeight, QWidget* parent)
    : PictureButton(QString(), parent), imageWidth(imageWidth), imageHeight(imageHeight), spacing(UIScaled(5))
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks and Tab leave the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    SetImage(path);
}

// The pictures follow a new theme only when this is called again, even with the same path.
void ImageCaptionButton::SetImage(const QString& path)
{
    imagePath = path;
    SetPictures(ThemedPictures(CurrentUITheme(), imagePath), IsSvgPath(imagePath));
}

QSize ImageCaptionButton::sizeHint() const { return CaptionSizeHint(*this, imageWidth, imageHeight, spacing); }

void ImageCaptionButton::PaintText(QPaintEvent*) { PaintCaption(*this, imageWidth, imageHeight, spacing); }

// --- PixmapButton ------------------------------------------------------------------

PixmapButton::PixmapButton(const QString& path, int imageWidth, int imageHeight, const QString& text, QWidget* parent)
    : PictureButton(text, parent), imageWidth(imageWidth), imageHeight(imageHeight), spacing(UIScaled(5))
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetImage(path);
}

void PixmapButton::SetImage(const QString& path)
{
    if (path.isEmpty()) return;
    SetPictures(MarkedPictures(path, false), IsSvgPath(path));
}

QSize PixmapButton::sizeHint() const { return CaptionSizeHint(*this, imageWidth, imageHeight, spacing); }

void PixmapButton::PaintText(QPaintEvent*) { PaintCaption(*this, imageWidth, imageHeight, spacing); }

// --- PushButton ----------------------------------------------------------------------

PushButton::PushButton(const QString& path, bool dashSuffixes, const QString& text, int fontSizePx, QWidget* parent)
    : PictureButton(text, parent)
{
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // The transparent, borderless style matters to PaintText: the base class paints after the
    // picture, and a filled background would cover it.
    setStyleSheet(QStringLiteral("QPushButton{background-color: transparent;border: none;font-size: %1px;}")
                      .arg(fontSizePx));
    SetImage(path, dashSuffixes);
}

void PushButton::SetImage(const QString& path, bool dashSuffixes)
{
    if (path.isEmpty()) return;
    SetPictures(MarkedPictures(path, dashSuffixes), IsSvgPath(path));
}

void PushButton::PaintText(QPaintEvent* event) { QPushButton::paintEvent(event); }

}  // namespace Corvane::Qira
