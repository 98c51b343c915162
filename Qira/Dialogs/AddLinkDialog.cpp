/*
 * Asks where a new link should lead, to an address or to a page, and enables OK only for a
 * complete choice. Two radio buttons carry the choice: editing a field on either side checks its
 * button, and that button's toggled handler enables its own side, disables the other and sets OK.
 * The controls themselves hold the result, and the getters read it from them while the dialog
 * object exists. The window position outlives the dialog in a static object, which the constructor
 * restores from and OnFinished writes to.
 */
#include "Qira/Dialogs/AddLinkDialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/StoredPosition.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/BasicControls.h"
#include "varn/dal/Action.h"

namespace Corvane::Qira {

namespace {

StoredDialogPosition& LinkDialogPosition()
{
    static StoredDialogPosition position;
    return position;
}

}  // namespace

QValidator::State URIValidator::validate(QString& input, int&) const
{
    // simplified() turns each run of white space into one plain space, so removing the spaces
    // afterwards clears tabs and line breaks too: " a\tb c" becomes "abc". The validator only
    // rewrites the text and refuses nothing; UpdateUrlOk judges the address.
    input = input.simplified();
    input.remove(QLatin1Char(' '));
    return Acceptable;
}

AddLinkDialog::AddLinkDialog(int pageCount_, QWidget* parent) : Dialog(parent), pageCount(pageCount_)
{
    setWindowTitle(tr("Add Link"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* group = new GroupBox(tr("Go To"), this);
    auto* grid = new QGridLayout(group);
    urlChoice = new RadioButton(tr("URL:"), group);
    connect(urlChoice, &QAbstractButton::toggled, this, &AddLinkDialog::OnGoToUrlButtonToggled);
    grid->addWidget(urlChoice, 0, 0);
    urlField = new LineEdit(group);
    urlField->setMinimumWidth(UIScaled(200));
    urlField->setValidator(new URIValidator(urlField));
    urlField->setPlaceholderText(tr("Type, paste or drop URL address..."));
    connect(urlField, &QLineEdit::textEdited, this, &AddLinkDialog::OnGoToUrlTextEdited);
    grid->addWidget(urlField, 0, 1, 1, 5);

    pageChoice = new RadioButton(tr("Page:"), group);
    connect(pageChoice, &QAbstractButton::toggled, this, &AddLinkDialog::OnGoToPageButtonToggled);
    grid->addWidget(pageChoice, 1, 0);
    pageBox = new SpinBox(group);
    // A page count of 0 still gives the valid range 1 to 1. The range is set before the signal is
    // connected, because moving the value from 0 to 1 would otherwise check the page choice during
    // construction.
    pageBox->setRange(1, std::max(1, pageCount));
    pageBox->setMinimumWidth(UIScaled(50));
    pageBox->setEnabled(pageCount > 1);
    connect(pageBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddLinkDialog::OnGoToPageValueChanged);
    grid->addWidget(pageBox, 1, 1);
    fittingLabel = new Label(tr("Fitting:"), group);
    grid->addWidget(fittingLabel, 1, 2);
    fittingBox = new ComboBox(group);
    fittingBox->setMinimumWidth(UIScaled(50));
    // TopLeft must stay in row 0: the zoom box is enabled by testing for index 0, not for the
    // item's data. The slot is connected after the rows are added, since the first row changes the
    // current index and the slot uses the zoom box, which does not exist yet.
    fittingBox->addItem(QIcon(), tr("Top-Left"), TopLeft);
    fittingBox->addItem(QIcon(), tr("Whole page"), WholePage);
    fittingBox->addItem(QIcon(), tr("Page width"), PageWidth);
    connect(fittingBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AddLinkDialog::OnGoToPageFittingChanged);
    grid->addWidget(fittingBox, 1, 3);
    zoomLabel = new Label(tr("Zoom:"), group);
    grid->addWidget(zoomLabel, 1, 4);
    zoomBox = new SpinBox(group);
    zoomBox->setMinimumWidth(UIScaled(50));
    zoomBox->setRange(0, 400);
    zoomBox->setValue(0);
    zoomBox->setSpecialValueText(tr("Same"));
    zoomBox->setSuffix(QStringLiteral(" %"));
    // The box snaps values below 5 % to 5 % or "Same"; while a number is being
    // typed its first digit must not be snapped (150 % would end as 55 %), so
    // a typed value counts once the typing ends (Return, Tab, leaving the box).
    zoomBox->setKeyboardTracking(false);
    lastZoom = zoomBox->value();
    zoomBox->setEnabled(fittingBox->currentIndex() == 0);
    connect(zoomBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddLinkDialog::OnGoToPageZoomChanged);
    grid->addWidget(zoomBox, 1, 5);
    MainLayout()->addWidget(group);

    okButton = new StandardButton(tr("&OK"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // finished follows accept and reject alike, so the position is remembered after a cancel too.
    connect(this, &QDialog::finished, this, &AddLinkDialog::OnFinished);

    urlChoice->setFocus(Qt::OtherFocusReason);
    AddButtonBar(nullptr, okButton, cancelButton);
    okButton->setDefault(true);
    // Neither choice is checked yet, so there is nothing to accept.
    okButton->setEnabled(false);
    LinkDialogPosition().Restore(this);
}

AddLinkDialog::~AddLinkDialog() = default;

bool AddLinkDialog::IsGoToUrl() const { return urlChoice->isChecked(); }
bool AddLinkDialog::IsGoToPage() const { return pageChoice->isChecked(); }

QString AddLinkDialog::GetDestUrl() const
{
    if (IsGoToUrl()) return urlField->text();
    LogMessage(LOG_AT("Corvane::Qira::AddLinkDialog::GetDestUrl"), QStringLiteral("Inapropriate context for this call!"));
    return QString();
}

int AddLinkDialog::GetPageNumber() const { return pageBox->value(); }
int AddLinkDialog::GetFitting() const { return fittingBox->currentData().toInt(); }
// 150 % gives 1.5. The box keeps its value while disabled, so the zoom has a meaning only when
// GetFitting() returns TopLeft.
double AddLinkDialog::GetZoom() const { return zoomBox->value() / 100.0; }

void AddLinkDialog::UpdateUrlOk()
{
    const QString text = urlField->text();
    bool allowed = false;
    if (!text.isEmpty()) allowed = Varn::DAL::ResolveURITarget(text.toStdString(), std::string()).allowed;
    okButton->setEnabled(allowed);
    // An empty field disables OK without a tool tip; an ftp address, for example, disables it and
    // gets the explanation.
    okButton->setToolTip(text.isEmpty() || allowed
                             ? QString()
                             : tr("This address cannot be opened: only http, https and mailto addresses are allowed."));
}

void AddLinkDialog::OnGoToUrlButtonToggled(bool checked)
{
    // Switching also calls the handler of the button that was unchecked; only the newly checked
    // one sets up the controls.
    if (!checked) return;
    urlField->setEnabled(true);
    urlField->setFocus(Qt::OtherFocusReason);
    UpdateUrlOk();
    for (QWidget* w : {static_cast<QWidget*>(pageBox), static_cast<QWidget*>(fittingLabel),
                       static_cast<QWidget*>(fittingBox), static_cast<QWidget*>(zoomLabel),
                       static_cast<QWidget*>(zoomBox)})
        w->setEnabled(false);
}

void AddLinkDialog::OnGoToUrlTextEdited(const QString&)
{
    // setChecked emits nothing when the URL choice is already checked, so OK has to be updated
    // here for every further edit.
    urlChoice->setChecked(true);
    UpdateUrlOk();
}

void AddLinkDialog::OnGoToPageButtonToggled(bool checked)
{
    if (!checked) return;
    pageBox->setEnabled(pageCount > 1);
    fittingLabel->setEnabled(true);
    fittingBox->setEnabled(true);
    zoomLabel->setEnabled(true);
    // With a single page the page box is disabled and cannot take the focus.
    if (pageCount < 2) fittingBox->setFocus(Qt::OtherFocusReason);
    else pageBox->setFocus(Qt::OtherFocusReason);
    zoomBox->setEnabled(fittingBox->currentIndex() == 0);
    okButton->setEnabled(true);
    okButton->setToolTip(QString());
    urlField->setEnabled(false);
}

void AddLinkDialog::OnGoToPageValueChanged(int) { pageChoice->setChecked(true); }

void AddLinkDialog::OnGoToPageFittingChanged(int index)
{
    pageChoice->setChecked(true);
    zoomBox->setEnabled(index == 0);
    okButton->setEnabled(true);
}

void AddLinkDialog::OnGoToPageZoomChanged(int value)
{
    // Values 1 to 4 are skipped in the direction of the change: a step up from 0 gives 1 and
    // becomes 5, a step down from 5 gives 4 and becomes 0 ("Same"). The blocker keeps setValue
    // from entering this slot again while lastZoom is still the old value.
    if (value < 5) {
        const QSignalBlocker blocker(zoomBox);
        if (lastZoom > value) zoomBox->setValue(0);
        else if (lastZoom < value) zoomBox->setValue(5);
    }
    // Read back after the snap, so lastZoom is 0 or at least 5.
    lastZoom = zoomBox->value();
    pageChoice->setChecked(true);
}

void AddLinkDialog::OnFinished(int) { LinkDialogPosition().Remember(this); }

void AddLinkDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: reject(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base class's key handling is not called, so the state of OK has to be tested here.
        if ((IsGoToUrl() || IsGoToPage()) && okButton->isEnabled()) accept();
        break;
    default: break;
    }
    event->accept();
}

}  // namespace Corvane::Qira
