#include "Qira/Dialogs/GoToPageDialog.h"

#include <QHBoxLayout>
#include <QRegExpValidator>
#include <QVBoxLayout>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

GoToPageDialog::GoToPageDialog(int pageCount, int current, QWidget* parent)
    : Dialog(parent), pageCount(pageCount), pageField(new LineEdit(this))
{
    setWindowTitle(tr("Go to Page"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* row = new QHBoxLayout;
    row->setSpacing(UIScaled(10));
    row->addWidget(new Label(tr("Page:"), this));
    pageField->setMinimumWidth(UIScaled(50));
    pageField->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]*"), Qt::CaseSensitive), this));
    pageField->setText(QString::number(current));
    pageField->selectAll();
    row->addWidget(pageField);
    row->addWidget(new Label(tr("of ") + QString::number(pageCount), this));
    MainLayout()->addLayout(row);

    okButton = new StandardButton(tr("&OK"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(okButton, &QPushButton::clicked, this, &GoToPageDialog::OnAccepted);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the field presses OK.
    okButton->setDefault(true);
    MainLayout()->addStretch();
    AddButtonBar(nullptr, okButton, cancelButton);
    pageField->setFocus(Qt::OtherFocusReason);
}

quint32 GoToPageDialog::GetPageNumber() const
{
    bool ok = false;
    const quint32 page = pageField->text().toUInt(&ok, 10);
    return ok ? page : 0;
}

void GoToPageDialog::OnAccepted()
{
    const quint32 page = GetPageNumber();
    if (page >= 1 && pageCount > 0 && page <= static_cast<quint32>(pageCount)) {
        accept();
        return;
    }
    InfoMessageDialog::ShowInfo(tr("Invalid Page Number!\n\nPlease enter a page number in valid page range"), this, 0);
    pageField->setFocus(Qt::OtherFocusReason);
    pageField->selectAll();
}

}  // namespace Corvane::Qira
