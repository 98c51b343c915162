#pragma once
// Two small prompts of the viewer's commands. The page range dialog only
// collects the text, which its caller parses. The zoom dialog ("Zoom To")
// offers the view's zoom steps and the three fitting modes, and takes a
// typed magnification in percent, held to the steps' range.

#include <QString>
#include <QVector>

#include "Qira/Dialogs/Dialog.h"
#include "Qira/Widgets/BasicControls.h"

class QKeyEvent;

namespace Corvane::Qira {

// A zoom as the dialog hands it back: a fitting mode (0 actual size, 1 fit
// page, 2 fit width; their factor is 1.0) or mode 3 with a factor (1.0 =
// 100 %).
struct ZoomChoice {
    int mode = 3;
    double scale = 1.0;
    bool operator==(const ZoomChoice& o) const { return mode == o.mode && scale == o.scale; }
};

class SelectPageRangeDialog : public Dialog {
    Q_OBJECT

public:
    explicit SelectPageRangeDialog(QWidget* parent = nullptr);

    // The text exactly as typed.
    QString GetRange() const;

    LineEdit* RangeField() const { return rangeField; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

private:
    StandardButton* okButton;
    StandardButton* cancelButton;
    LineEdit* rangeField;
};

class ZoomToDialog : public Dialog {
    Q_OBJECT

public:
    class ZoomComboBox;

    ZoomToDialog(const QVector<double>& steps, const ZoomChoice& current, QWidget* parent = nullptr);

    ZoomChoice GetZoom() const;

    ZoomComboBox* Combo() const { return comboBox; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

    // A percentage in the list's number form ("33.3333", "150").
    static QString PercentText(double factor);

private:
    ZoomComboBox* comboBox;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

// The magnification box: the steps, the three fitting modes and a typed
// percentage.
class ZoomToDialog::ZoomComboBox : public ComboBox {
    Q_OBJECT

public:
    // steps: ascending factors; the list shows them from the largest.
    ZoomComboBox(const QVector<double>& steps, const ZoomChoice& current, QWidget* parent = nullptr);

    const ZoomChoice& GetZoom() const { return zoom; }

protected:
    // The arrow and page keys do not step through the list.
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void OnCurrentIndexChanged();
    void OnLineEditEditingFinished();

private:
    // Selects index and takes its zoom, also when it was current.
    void SelectItem(int index);

    ZoomChoice zoom;
    QString actualSizeText, fitPageText, fitWidthText;
    double lowest = 0, highest = 0;
};

inline ZoomChoice ZoomToDialog::GetZoom() const { return comboBox->GetZoom(); }

}  // namespace Corvane::Qira
