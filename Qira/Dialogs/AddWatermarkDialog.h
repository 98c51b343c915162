#pragma once
// What a new text or image watermark looks like and where it goes: the
// image (with its scale) or the text (alignment, line spacing, font, size,
// colour), opacity, rotation, margin, anchor and page range, with a live
// preview on a miniature of the current page. Settings load from and save
// to watermark template files; OK stores them as the program's watermark
// options, so the next dialog starts from them. The watermark tool's
// controller runs the dialog and reads the getters.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>

#include "Qira/Dialogs/Dialog.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfFont.h"

class QKeyEvent;

namespace Corvane::Qira {

class ColorPickerButton;
class FontComboBox;
class FontSizeComboBox;
class PdfDocument;
class WatermarkOptions;

class AddWatermarkDialog : public Dialog {
    Q_OBJECT

public:
    // A spin box with its text aligned as given.
    class AlignedSpinBox : public SpinBox {
    public:
        AlignedSpinBox(Qt::Alignment alignment, QWidget* parent);
    };

    // The rows of the alignment and anchor boxes: (number, text).
    using Table = QVector<QPair<int, QString>>;
    static const Table& AlignmentTable();
    static const Table& AnchorTable();

    // Images larger than this are refused before they are read.
    static constexpr qint64 kMaxImagePixels = 100'000'000;
    static constexpr int kMaxImageSide = 32767;

    AddWatermarkDialog(PdfDocument* document, QWidget* parent = nullptr);
    ~AddWatermarkDialog() override;

    bool IsImageWatermark() const;
    bool IsTextWatermark() const;
    QString GetImagePath() const;
    double GetImageScale() const;
    QString GetText() const;
    int GetTextAlignment() const;
    double GetLineSpacing() const;
    PdfFont::ConstPtr GetFont() const;
    double GetFontSize() const;
    QColor GetTextColor() const;
    double GetOpacity() const;
    int GetRotation() const;
    double GetMargin() const;
    int GetAnchor() const;
    int GetFirstPage() const;
    int GetLastPage() const;

    void ApplyOptions(const WatermarkOptions& options);
    void StoreOptions(WatermarkOptions& options) const;
    void UpdateOKButton();
    void UpdatePreview();

    // Where a watermark of size, turned by angle radians, puts its origin
    // corner to sit at anchor inside margin on a page of pageSize.
    static QPointF GetWatermarkPosition(int anchor, const QSize& pageSize, double margin, double angle,
                                        const QSize& size);

    // Reads an image for a watermark: false (cause set) for an unreadable
    // one or one over the size limits, which is refused before decoding.
    static bool ReadImage(const QString& path, QImage& image, QString& cause);

    // The last preview and the bounding box of the watermark on it (empty
    // when none was drawn).
    const QPixmap& PreviewPixmap() const { return preview; }
    const QRectF& PreviewPlacement() const { return placement; }

    RadioButton* ImageChoice() const { return imageChoice; }
    LineEdit* ImagePathField() const { return imagePathField; }
    StandardButton* BrowseButton() const { return browseButton; }
    SpinBox* ScaleBox() const { return scaleBox; }
    RadioButton* TextChoice() const { return textChoice; }
    TextEdit* TextField() const { return textField; }
    ComboBox* AlignmentBox() const { return alignmentBox; }
    DoubleSpinBox* SpacingBox() const { return spacingBox; }
    FontComboBox* FontBox() const { return fontBox; }
    FontSizeComboBox* SizeBox() const { return sizeBox; }
    ColorPickerButton* ColorButton() const { return colorButton; }
    SpinBox* OpacityBox() const { return opacityBox; }
    SpinBox* RotationBox() const { return rotationBox; }
    SpinBox* MarginBox() const { return marginBox; }
    ComboBox* AnchorBox() const { return anchorBox; }
    SpinBox* FirstPageBox() const { return firstPageBox; }
    SpinBox* LastPageBox() const { return lastPageBox; }
    Label* PreviewLabel() const { return previewLabel; }
    StandardButton* LoadButton() const { return loadButton; }
    StandardButton* SaveButton() const { return saveButton; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void OnImageRadioToggled(bool checked);
    void OnImageBrowseButtonClicked();
    void OnScaleChanged(int value);
    void OnTextRadioToggled(bool checked);
    void OnTextChanged();
    void OnTextAlignmentChanged(int index);
    void OnTextLineSpacingChanged(double value);
    void OnFontNameChanged(Corvane::Qira::PdfFont::ConstPtr font);
    void OnFontSizeChanged(double size);
    void OnFontSizeEditingFinished();
    void OnTextColorChanged(QColor color);
    void OnOpacityChanged(int value);
    void OnRotationChanged(int value);
    void OnMarginChanged(int value);
    void OnAnchorComboBoxChanged(int index);
    void OnFirstPageChanged(int value);
    void OnLastPageChanged(int value);
    void OnLoadFromFileClicked();
    void OnSaveToFileClicked();
    void OnFinished(int status);
    void OnOKButtonClicked();

private:
    // Reads path into the image; a failure is shown and clears both.
    void LoadImage(const QString& path);
    void DrawMockPage(QPainter& painter, int w, int h, int m) const;
    void DrawImage(QPainter& painter, const QSize& pixmapSize, int m, double angle, double previewScale);
    void DrawText(QPainter& painter, const QSize& pixmapSize, int m, double angle, double previewScale);
    // The turned rectangle's bounding box with its origin corner at p.
    static QRectF PlacedBox(const QPointF& p, const QSize& size, double angle);
    // The size box's size when its text is one, else the last good one.
    double PreviewFontSize() const;

    int pageCount;
    PdfDocument* document;
    Label* previewLabel;
    RadioButton* imageChoice;
    LineEdit* imagePathField;
    StandardButton* browseButton;
    QImage image;
    Label* scaleLabel;
    AlignedSpinBox* scaleBox;
    RadioButton* textChoice;
    TextEdit* textField;
    Label* alignmentLabel;
    ComboBox* alignmentBox;
    Label* spacingLabel;
    DoubleSpinBox* spacingBox;
    Label* fontLabel;
    FontComboBox* fontBox;
    Label* sizeLabel;
    FontSizeComboBox* sizeBox;
    Label* colorLabel;
    ColorPickerButton* colorButton;
    AlignedSpinBox* opacityBox;
    AlignedSpinBox* rotationBox;
    AlignedSpinBox* marginBox;
    ComboBox* anchorBox;
    Label* firstLabel;
    AlignedSpinBox* firstPageBox;
    Label* lastLabel;
    AlignedSpinBox* lastPageBox;
    StandardButton* loadButton;
    StandardButton* saveButton;
    StandardButton* okButton;
    StandardButton* cancelButton;

    double lastFontSize = 72;
    QPixmap preview;
    QRectF placement;
};

}  // namespace Corvane::Qira
