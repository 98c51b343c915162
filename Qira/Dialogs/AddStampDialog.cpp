/*
 * Offers the predefined stamps in one list and returns the number of the chosen one. Each row
 * carries its stamp number as item data, which GetStampType reads back, so callers do not depend
 * on the row order. The window position is kept in a static object between dialogs.
 */
#include "Qira/Dialogs/AddStampDialog.h"

#include <QIcon>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Qira/Dialogs/StoredPosition.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace {

StoredDialogPosition& StampDialogPosition()
{
    static StoredDialogPosition position;
    return position;
}

}  // namespace

AddStampDialog::AddStampDialog(QWidget* parent) : Dialog(parent)
{
    setWindowTitle(tr("Add Stamp"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    stampBox = new ComboBox(this);
    stampBox->setMinimumWidth(UIScaled(200));
    stampBox->setMaxVisibleItems(5);
    // The names are PDF names, shown as they are.
    for (int stamp = 0; stamp < PdfPage::kStampCount; ++stamp) {
        stampBox->addItem(QIcon(), QString::fromLatin1(PdfPage::StampName(stamp)), stamp);
        // The row just added is the last one, hence count() - 1. If no stamp had the default
        // number, defaultRow would stay 0, the first row.
        if (stamp == kDefaultStamp) defaultRow = stampBox->count() - 1;
    }
    stampBox->setCurrentIndex(defaultRow);
    MainLayout()->addWidget(stampBox);

    okButton = new StandardButton(tr("&OK"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after OK and Cancel alike, so the position is remembered either way.
    connect(this, &QDialog::finished, this, &AddStampDialog::OnFinished);

    stampBox->setFocus(Qt::OtherFocusReason);
    AddButtonBar(nullptr, okButton, cancelButton);
    okButton->setDefault(true);
    StampDialogPosition().Restore(this);
}

AddStampDialog::~AddStampDialog() = default;

int AddStampDialog::GetStampType() const { return stampBox->currentData().toInt(); }

void AddStampDialog::OnFinished(int) { StampDialogPosition().Remember(this); }

void AddStampDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: reject(); break;
    case Qt::Key_Return:
    // Needs no test as the list has a current row from the start.
    case Qt::Key_Enter: accept(); break;
    default: break;
    }
    event->accept();
}

}  // namespace Corvane::Qira
