/*
 * Lets the user pick a signing certificate from a table, has the document check it before closing,
 * and can store the choice as the default. Row n of the table and certificates[n] describe the
 * same record. A selection change only switches the Sign button; a click on Sign first unlocks a
 * password-protected file, then runs the check, and either accepts or clears the selection with a
 * notice. ChooseCertificate runs this modally and reads the current row afterwards.
 */
#include "Qira/Dialogs/SignaturesDialog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SigningCertificateDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/SignatureOptions.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/Errors.h"
#include "varn/dal/Document.h"

namespace Corvane::Qira {

SignaturesDialog::SignaturesDialog(const QVector<CertificateInfo>& certificates_, PdfDocument* document_,
                                   QWidget* parent)
    : Dialog(parent), document(document_), certificates(certificates_)
{
    setWindowTitle(tr("Signatures"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    table = new TableWidget(this);
    table->setFixedSize(UIScaled(500), UIScaled(150));
    // Sorting must stay off: a row number is used directly as an index into certificates, so a
    // reordered table would sign with another record.
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(2);
    auto* header = new HeaderView(Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    table->setHorizontalHeaderLabels({tr("Issued To"), tr("Issued By")});
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setCornerButtonEnabled(false);
    table->setRowCount(static_cast<int>(certificates.size()));
    for (int row = 0; row < certificates.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdWString(certificates[row].issuedTo)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdWString(certificates[row].issuedBy)));
        // A certificate that cannot sign is listed greyed, with the reason.
        if (!certificates[row].unusable.empty()) {
            const QString why = QString::fromStdWString(certificates[row].unusable);
            for (int column = 0; column < 2; ++column) {
                QTableWidgetItem* item = table->item(row, column);
                // Without these flags the user cannot pick the row. The selection slot tests
                // unusable again, so a row made current in code does not enable Sign either.
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
                item->setToolTip(tr("This certificate cannot sign: %1.").arg(why));
            }
        }
    }
    // This runs before the connect and so reaches no slot; the call that ends the constructor sets
    // the button's first state, disabled.
    table->setCurrentItem(nullptr);
    connect(table, &QTableWidget::itemSelectionChanged, this,
            &SignaturesDialog::OnCertificateIDsTableItemSelectionChanged);
    MainLayout()->addWidget(table);

    signButton = new StandardButton(tr("&Sign"), this);
    connect(signButton, &QPushButton::clicked, this, &SignaturesDialog::OnSignButtonClicked);
    defaultCheckBox = new CheckBox(tr("S&ave as Default"), this);
    defaultCheckBox->setChecked(false);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddButtonBar(defaultCheckBox, signButton, cancelButton);
    signButton->setDefault(true);
    OnCertificateIDsTableItemSelectionChanged();
}

QString SignaturesDialog::TokenMessage()
{
    return tr("Please plug in your USB token, wait for a few seconds and after that select the certificate from the "
              "list in order to complete the \"Sign\" operation.");
}

CertificateInfo SignaturesDialog::GetSelectedCertificate() const
{
    // currentRow() is -1 when nothing is current. After UnlockRow the element holds the opened
    // certificate; the caller's own list keeps the locked record.
    const int row = table->currentRow();
    if (row < 0 || row >= certificates.size()) return CertificateInfo();
    return certificates[row];
}

void SignaturesDialog::OnDigitallySignTheDocumentCheckBoxToggled(bool) { OnCertificateIDsTableItemSelectionChanged(); }

void SignaturesDialog::OnCertificateIDsTableItemSelectionChanged()
{
    table->setEnabled(true);
    const int row = table->currentRow();
    // The range tests come first, as row -1 must not reach certificates[row]. A locked file may
    // pass here; its password is asked on Sign.
    signButton->setEnabled(row >= 0 && row < certificates.size() && certificates[row].unusable.empty());
}

// The row must be a valid index, as it is not checked here. Only a wrong password repeats the
// prompt, with wrong set so that it says so; a cancel returns false silently, and other Bast
// errors are logged, shown and end the attempt.
bool SignaturesDialog::UnlockRow(int row)
{
    const QString file = QString::fromStdWString(certificates[row].lockedFile);
    bool wrong = false;
    for (;;) {
        std::optional<QString> password = AskCertificatePassword(file, wrong, this);
        if (!password) return false;
        std::wstring secret = password->toStdWString();
        // The password is overwritten once its wide copy exists; that copy is wiped on success
        // and, in the handler, before the next prompt or the error box opens.
        password->fill(QChar(u'\0'));
        try {
            const CertificateInfo opened = Varn::DAL::Document::UnlockCertificate(certificates[row], secret);
            std::fill(secret.begin(), secret.end(), L'\0');
            certificates[row] = opened;
            table->item(row, 0)->setText(QString::fromStdWString(opened.issuedTo));
            table->item(row, 1)->setText(QString::fromStdWString(opened.issuedBy));
            return true;
        } catch (const Bast::Errors& e) {
            std::fill(secret.begin(), secret.end(), L'\0');
            if (Varn::CheckErrorCode(e, Varn::ERR_PDF_WRONG_PASSWORD)) {
                wrong = true;
                continue;
            }
            LogMessage(LOG_AT("Corvane::Qira::SignaturesDialog::UnlockRow"), ErrorsToQString(e));
            ErrorMessageDialog::ShowError(e, this);
            return false;
        }
    }
}

void SignaturesDialog::OnSignButtonClicked()
{
    // A password-protected file asks for its password first; cancelling
    // leaves the dialog as it was.
    const int row = table->currentRow();
    if (row >= 0 && row < certificates.size() && !certificates[row].lockedFile.empty() && !UnlockRow(row)) return;
    // The certificate is read from the row only now because UnlockRow may just have replaced it. A
    // null document fails the test and leads to the notice.
    if (document != nullptr && table->currentRow() >= 0 && document->CheckCertificate(GetSelectedCertificate())) {
        accept();
        return;
    }
    {
        // clear() drops the current row as well as the selection. The table's signals are blocked
        // meanwhile, so the selection slot does not run and Sign is disabled by hand below.
        const QSignalBlocker blocker(table);
        table->selectionModel()->clear();
        setFocus(Qt::OtherFocusReason);
    }
    signButton->setEnabled(false);
    InfoMessageDialog::ShowInfo(TokenMessage(), nullptr);
}

int SignaturesDialog::ChooseCertificate()
{
    if (exec() != QDialog::Accepted) return SignatureOptions::kNone;
    const bool selected = table->currentRow() >= 0;
    const int result = selected ? SignatureOptions::kDigitalSignatureOnly : SignatureOptions::kNone;
    if (!defaultCheckBox->isChecked()) return result;
    SignatureOptions& options = SignatureOptions::GetInstance();
    // With kNone the certificate held by the options stays as it is and only the type changes.
    // Save() comes last so that the file gets both.
    if (result == SignatureOptions::kDigitalSignatureOnly) options.SetCertificate(GetSelectedCertificate());
    options.SetSigningType(result);
    options.Save();
    return result;
}

}  // namespace Corvane::Qira
