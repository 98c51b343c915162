#pragma once
// The option dialogs of the viewer: "Options" edits the viewer preferences
// applied when documents open (kept in the main options, saved when the
// program ends); "Advanced UI Options" edits the stored UI and content scale
// factors (0: the system default), saved to "Options.UI.xml" at once and in
// effect from the next start.

#include "Qira/Dialogs/Dialog.h"

namespace Corvane::Qira {

class ComboBox;
class DoubleSpinBox;
class RadioButton;
class StandardButton;

class OptionsDialog : public Dialog {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    RadioButton* ReadButton() const { return readButton; }
    RadioButton* DefaultButton() const { return defaultButton; }
    ComboBox* PageLayoutBox() const { return pageLayoutBox; }
    ComboBox* ZoomBox() const { return zoomBox; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

private slots:
    void OnOKButtonClicked();
    void ViewPrefRadioButtonToggled(bool checked);

private:
    RadioButton* readButton;
    RadioButton* defaultButton;
    ComboBox* pageLayoutBox = nullptr;
    ComboBox* zoomBox = nullptr;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

class AdvancedUIOptionsDialog : public Dialog {
    Q_OBJECT

public:
    explicit AdvancedUIOptionsDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    DoubleSpinBox* UIScaleBox() const { return uiScaleBox; }
    DoubleSpinBox* ContentScaleBox() const { return contentScaleBox; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

protected slots:
    // Stores both values, saves the UI options and accepts.
    void Accept();

private:
    DoubleSpinBox* uiScaleBox;
    DoubleSpinBox* contentScaleBox;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
