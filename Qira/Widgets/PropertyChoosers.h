#pragma once
// The three small choosers of drawing properties: a button filled with a
// colour that opens the colour dialog, a list of document, standard and
// system fonts under header rows, and an editable list of font sizes that
// checks what is typed.

#include <QColor>
#include <QMap>
#include <QPushButton>
#include <QStringList>

#include <functional>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfFont.h"

namespace Corvane::Qira {

class ColorPickerButton : public QPushButton {
    Q_OBJECT

public:
    // What asks the user for a colour: the colour dialog by default (Qt's
    // own where there is no desktop). An invalid colour means cancelled.
    using ColorDialogFunction = std::function<QColor(const QColor& current, bool showAlpha)>;
    // Installs a function (an empty one restores the dialog); the one
    // replaced is returned.
    static ColorDialogFunction SetColorDialogFunction(ColorDialogFunction function);

    explicit ColorPickerButton(QWidget* parent = nullptr);

    const QColor& GetColor() const { return color; }
    // A different colour repaints and emits ColorChanged; an equal one does
    // nothing.
    void SetColor(const QColor& value);
    // The outline's colour in the present state.
    QColor OutlineColor() const;

public slots:
    void ShowColorDialog();

signals:
    void ColorChanged(QColor newColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(WidgetEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void TakeColor(const QColor& value);

    bool hovered = false;
    bool pressed = false;
    QColor color = Qt::black;
    QColor borderColor = Qt::black;
};

class FontComboBox : public ComboBox {
    Q_OBJECT

public:
    // Section bits.
    static constexpr int kDocumentFonts = 1;
    static constexpr int kStandardFonts = 2;
    static constexpr int kSystemFonts = 4;
    using FontMap = QMap<QString, PdfFont::ConstPtr>;

    explicit FontComboBox(int sections, QWidget* parent = nullptr);

    void SetSysFonts(const FontMap& fonts);
    // Rebuilds the rows from the maps, without FontNameChanged.
    void FillFontList();
    void RebuildList() { FillFontList(); }
    // Makes the first system font of that name current, without
    // FontNameChanged; an unknown name leaves no row current.
    void SelectSysFontByName(const QString& name);
    // Empty for a header row or a row past the fonts.
    PdfFont::ConstPtr GetFontByIndex(int index) const;
    PdfFont::ConstPtr GetCurrentFont() const { return GetFontByIndex(currentIndex()); }

    // The header rows' texts.
    static QString HeaderText(int section);

signals:
    void FontNameChanged(Corvane::Qira::PdfFont::ConstPtr font);

private slots:
    void OnCurrentIndexChanged(int index);

private:
    // The enabled sections in list order with their maps.
    QVector<QPair<int, const FontMap*>> Sections() const;

    int sections;
    FontMap documentFonts;
    FontMap standardFonts;
    FontMap systemFonts;
};

class FontSizeComboBox : public ComboBox {
    Q_OBJECT

public:
    // The two size lists the box offers.
    static const QStringList& StandardSizes();
    static const QStringList& LargeSizes();
    static constexpr double kMinSize = 0.1;
    static constexpr double kMaxSize = 1000;

    explicit FontSizeComboBox(QWidget* parent = nullptr);

    // The large or the standard list, "10" current (row 0 without one).
    void FillSizes(bool large);
    void SetSizeList(bool large) { FillSizes(large); }
    // The text, checked: a text that is no size from 0.1 to 1000 is told
    // to the user, replaced by row 0's size and that is returned.
    double GetFontSize();
    // The text as a size, quietly: false when it is none.
    bool ParseCurrentSize(double& size) const;
    // Selects the row of the size's two-decimal text, or puts that text
    // into the field; no FontSizeChanged.
    void SetFontSize(double size);

signals:
    void FontSizeChanged(double size);

private slots:
    void OnCurrentIndexChanged(int index);
    void OnEditTextFinished();
};

}  // namespace Corvane::Qira
