#pragma once
// Where new link annotations lead: a web address, or a page of the same
// document with a fitting and a zoom. The link tool's controller runs the
// dialog and reads the choice through the getters; the dialog itself adds
// nothing to the document.
//
// OK (and Return) accepts only a complete choice: a page, or an address this
// program would open (http, https and mailto); OK's tool tip says why an
// address is refused.

#include <QValidator>

#include "Qira/Dialogs/Dialog.h"

class QKeyEvent;

namespace Corvane::Qira {

class ComboBox;
class Label;
class LineEdit;
class RadioButton;
class SpinBox;
class StandardButton;

// Strips every white space character from what is typed, pasted or dropped.
class URIValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class AddLinkDialog : public Dialog {
    Q_OBJECT

public:
    // The fitting box's rows.
    enum Fitting : int { TopLeft = 0, WholePage = 1, PageWidth = 2 };

    AddLinkDialog(int pageCount, QWidget* parent = nullptr);
    ~AddLinkDialog() override;

    bool IsGoToUrl() const;
    bool IsGoToPage() const;
    // The address when the URL choice is checked; otherwise logged and empty.
    QString GetDestUrl() const;
    int GetPageNumber() const;
    int GetFitting() const;
    // The zoom as a factor; 0 for "Same".
    double GetZoom() const;

    RadioButton* UrlChoice() const { return urlChoice; }
    LineEdit* UrlField() const { return urlField; }
    RadioButton* PageChoice() const { return pageChoice; }
    SpinBox* PageBox() const { return pageBox; }
    ComboBox* FittingBox() const { return fittingBox; }
    SpinBox* ZoomBox() const { return zoomBox; }
    StandardButton* OkButton() const { return okButton; }
    StandardButton* CancelButton() const { return cancelButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnGoToUrlButtonToggled(bool checked);
    void OnGoToUrlTextEdited(const QString& text);
    void OnGoToPageButtonToggled(bool checked);
    void OnGoToPageValueChanged(int value);
    void OnGoToPageFittingChanged(int index);
    void OnGoToPageZoomChanged(int value);
    void OnFinished(int status);

private:
    // OK for the URL choice: a non-empty address that may be opened.
    void UpdateUrlOk();

    int pageCount;
    RadioButton* urlChoice;
    LineEdit* urlField;
    RadioButton* pageChoice;
    SpinBox* pageBox;
    Label* fittingLabel;
    ComboBox* fittingBox;
    Label* zoomLabel;
    SpinBox* zoomBox;
    int lastZoom = 0;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
