#pragma once
// Push buttons that draw a picture for their state (disabled, hovered,
// checked, pressed, focused, normal), some with a caption beside it. They
// differ in how the five state pictures are named and where picture and text
// go; the clicked and checked behaviour is the plain QPushButton's.

#include <QPushButton>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

// What the family shares: the five resolved pictures, the hover and press
// flags, and the choice of the picture at paint time.
class PictureButton : public QPushButton {
    Q_OBJECT

public:
    struct Pictures {
        QString normalImage;
        QString pressedImage;
        QString hoverImage;
        QString disabledImage;
        QString focusImage;
    };

    const Pictures& GetPictures() const { return pictures; }
    bool IsSvg() const { return isSvg; }
    // The picture of the present state; the first matching row wins:
    // disabled, hovered and not pressed, checked, pressed, focused, normal.
    const QString& CurrentPicture() const;

protected:
    explicit PictureButton(const QString& text, QWidget* parent);
    void SetPictures(Pictures value, bool svg);
    // Where the picture goes; the whole widget unless a caption follows it.
    virtual QRectF PictureRect() const { return QRectF(rect()); }
    // Runs after the picture is painted.
    virtual void PaintText(QPaintEvent*) {}

    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Pictures pictures;
    bool hovered = false;
    bool pressed = false;
    bool isSvg = false;
};

// Themed state pictures (GetThemedImagePath), resolved again on every theme
// change, drawn over the whole widget; no text.
class ImageButton : public PictureButton, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit ImageButton(const QString& imagePath, QWidget* parent = nullptr);
    // An empty path keeps the present pictures.
    void SetImage(const QString& imagePath);
    void SetUITheme(UITheme theme) override;

private:
    QString imagePath;
};

// Themed state pictures resolved once, in the theme current when the image is
// set; the picture at the top left, its caption to the right of it.
class ImageCaptionButton : public PictureButton {
    Q_OBJECT

public:
    ImageCaptionButton(const QString& imagePath, int imageWidth, int imageHeight, QWidget* parent = nullptr);
    void SetImage(const QString& imagePath);
    QSize sizeHint() const override;

protected:
    QRectF PictureRect() const override { return QRectF(0, 0, imageWidth, imageHeight); }
    void PaintText(QPaintEvent* event) override;

private:
    QString imagePath;
    int imageWidth;
    int imageHeight;
    int spacing;
};

// Pictures named file + "_normal", "_down", "_hover", "_disabled", "_focus";
// the picture at the top left, its caption to the right of it.
class PixmapButton : public PictureButton {
    Q_OBJECT

public:
    PixmapButton(const QString& imagePath, int imageWidth, int imageHeight, const QString& text,
                 QWidget* parent = nullptr);
    void SetImage(const QString& imagePath);
    QSize sizeHint() const override;

protected:
    QRectF PictureRect() const override { return QRectF(0, 0, imageWidth, imageHeight); }
    void PaintText(QPaintEvent* event) override;

private:
    int imageWidth;
    int imageHeight;
    int spacing;
};

// Pictures named file + "-Normal", "-Pressed", "-Hover", "-Disabled",
// "-Focus" (dashSuffixes) or the underscore forms of PixmapButton, drawn over
// the whole widget with the button's own text on top.
class PushButton : public PictureButton {
    Q_OBJECT

public:
    PushButton(const QString& imagePath, bool dashSuffixes, const QString& text, int fontSizePx,
               QWidget* parent = nullptr);
    void SetImage(const QString& imagePath, bool dashSuffixes);

protected:
    void PaintText(QPaintEvent* event) override;
};

// The five state paths of a file with the underscore or dash markers; no file
// is tested for existence.
PictureButton::Pictures MarkedPictures(const QString& imagePath, bool dashSuffixes);

}  // namespace Corvane::Qira
