#pragma once
// Which predefined stamp new stamp annotations show: one list of the PDF
// stamp names (the page's stamp table), "Draft" at first.

#include "Qira/Dialogs/Dialog.h"

class QKeyEvent;

namespace Corvane::Qira {

class ComboBox;
class StandardButton;

class AddStampDialog : public Dialog {
    Q_OBJECT

public:
    static constexpr int kDefaultStamp = 4;

    explicit AddStampDialog(QWidget* parent = nullptr);
    ~AddStampDialog() override;

    // The stamp number of the current row.
    int GetStampType() const;

    ComboBox* StampBox() const { return stampBox; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnFinished(int status);

private:
    int defaultRow = 0;
    ComboBox* stampBox;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
