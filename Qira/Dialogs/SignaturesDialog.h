#pragma once
// The choice of a signing certificate: the user's certificates in a table
// (issued to, issued by), Sign once a row is current, and "Save as Default"
// to remember the choice in the signing options. Sign checks that the
// certificate can really sign (a certificate on a token that was pulled out
// cannot); when it cannot, the dialog says so and stays open.

#include <QVector>

#include "Qira/Dialogs/Dialog.h"
#include "Qira/Wrappers/SignatureAcroForm.h"

namespace Corvane::Qira {

class CheckBox;
class PdfDocument;
class StandardButton;
class TableWidget;

class SignaturesDialog : public Dialog {
    Q_OBJECT

public:
    // document may be null (then no certificate passes the check).
    SignaturesDialog(const QVector<CertificateInfo>& certificates, PdfDocument* document, QWidget* parent);

    // Runs the dialog: 0 (sign with the selected certificate) or 2 (do not
    // sign). With "Save as Default" checked an accepted choice is stored in
    // the signing options and their file is written.
    int ChooseCertificate();
    // The current row's certificate; an empty record without one.
    CertificateInfo GetSelectedCertificate() const;

    TableWidget* Table() const { return table; }
    CheckBox* DefaultCheckBox() const { return defaultCheckBox; }
    StandardButton* SignButton() const { return signButton; }
    StandardButton* CancelButton() const { return cancelButton; }

    // The notice shown for a certificate that cannot sign.
    static QString TokenMessage();

protected slots:
    void OnDigitallySignTheDocumentCheckBoxToggled(bool);
    void OnSignButtonClicked();
    void OnCertificateIDsTableItemSelectionChanged();

private:
    // Asks for the password of the row's locked file until it opens (the
    // row then shows the certificate inside) or the user cancels (false).
    bool UnlockRow(int row);

    PdfDocument* document;
    QVector<CertificateInfo> certificates;
    CheckBox* defaultCheckBox;
    TableWidget* table;
    StandardButton* signButton;
    StandardButton* cancelButton;
};

}  // namespace Corvane::Qira
