#include "Qira/Dialogs/OptionsDialogs.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kPageLayouts[] = {"Automatic", "Single Page", "Single Page Continuous", "Two Page",
                                        "Two Page Continuous"};
constexpr const char* kZooms[] = {"Automatic", "Actual Size", "Fit Page", "Fit Width", "400%",
                                  "300%",      "200%",        "150%",     "125%",      "100%",
                                  "75%",       "50%",         "25%",      "10%",       "5%"};

// An editable box of the items that shows the stored text, one of them or
// not.
template <std::size_t N>
ComboBox* ChoiceBox(const char* const (&items)[N], const QString& stored, QWidget* parent)
{
    auto* box = new ComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : items) box->addItem(OptionsDialog::tr(item));
    box->setMinimumWidth(UIScaled(80));
    // Wide enough for its longest item, in the box and in its list (the
    // style sheet's font would elide them at the minimum width).
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumContentsLength(0);
    if (QAbstractItemView* list = box->view())
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + UIScaled(24));
    const int index = box->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0) box->setCurrentIndex(index);
    else box->setEditText(stored);
    return box;
}

QHBoxLayout* IndentedRow(Label* label, ComboBox* box)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(UIScaled(10));
    row->addSpacing(UIScaled(20));
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch();
    return row;
}

}  // namespace

// --- viewer options ---------------------------------------------------------------

OptionsDialog::OptionsDialog(QWidget* parent)
    : Dialog(parent),
      readButton(new RadioButton(tr("Read and apply document viewer preferences"), this)),
      defaultButton(new RadioButton(tr("Use default application viewer preferences"), this)),
      okButton(new StandardButton(tr("&OK"), this)),
      cancelButton(new StandardButton(tr("&Cancel"), this))
{
    setWindowTitle(tr("Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const MainUIOptions* options = MainUIOptions::GetInstance();

    auto* outer = new QVBoxLayout;
    outer->setSpacing(UIScaled(10));
    auto* group = new GroupBox(tr("Viewer Preferences"), this);
    auto* inner = new QVBoxLayout(group);
    inner->setSpacing(UIScaled(10));
    auto* buttons = new QButtonGroup(this);
    buttons->setExclusive(true);
    buttons->addButton(readButton);
    buttons->addButton(defaultButton);
    // An exclusive group starts with none checked; both flags set check the
    // second.
    readButton->setChecked(options->GetReadApplyDocViewerPreferences());
    defaultButton->setChecked(options->GetUseViewerPreferencesForAllDocs());
    inner->addWidget(readButton);
    inner->addWidget(defaultButton);
    pageLayoutBox = ChoiceBox(kPageLayouts, options->GetViewerPreferencesPageLayout(), group);
    zoomBox = ChoiceBox(kZooms, options->GetViewerPreferencesZoom(), group);
    inner->addLayout(IndentedRow(new Label(tr("Page Layout:"), group), pageLayoutBox));
    inner->addLayout(IndentedRow(new Label(tr("Zoom:"), group), zoomBox));
    outer->addWidget(group);
    MainLayout()->addLayout(outer);

    const bool forAll = options->GetUseViewerPreferencesForAllDocs();
    pageLayoutBox->setEnabled(forAll);
    zoomBox->setEnabled(forAll);
    connect(readButton, &QRadioButton::toggled, this, &OptionsDialog::ViewPrefRadioButtonToggled);
    connect(defaultButton, &QRadioButton::toggled, this, &OptionsDialog::ViewPrefRadioButtonToggled);

    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &OptionsDialog::OnOKButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddButtonBar(nullptr, okButton, cancelButton);
}

void OptionsDialog::ViewPrefRadioButtonToggled(bool)
{
    if (pageLayoutBox == nullptr || zoomBox == nullptr) return;
    const bool enabled = defaultButton->isChecked();
    pageLayoutBox->setEnabled(enabled);
    zoomBox->setEnabled(enabled);
}

void OptionsDialog::OnOKButtonClicked()
{
    MainUIOptions* options = MainUIOptions::GetInstance();
    options->SetReadApplyDocViewerPreferences(readButton->isChecked());
    if (defaultButton->isChecked()) {
        options->SetUseViewerPreferencesForAllDocs(true);
        options->SetViewerPreferencesPageLayout(pageLayoutBox->currentText());
        options->SetViewerPreferencesZoom(zoomBox->currentText());
    } else {
        options->SetUseViewerPreferencesForAllDocs(false);
    }
    accept();
}

// --- UI scale ---------------------------------------------------------------------

namespace {

DoubleSpinBox* ScaleBox(double value, double maximum, QWidget* parent)
{
    auto* box = new DoubleSpinBox(parent);
    box->setMinimumWidth(UIScaled(80));
    box->setRange(0, maximum);
    box->setSingleStep(0.1);
    box->setDecimals(5);
    box->setValue(value);
    return box;
}

QString CurrentText(double value) { return AdvancedUIOptionsDialog::tr("(current: %1)").arg(value, 0, 'g', -1); }

}  // namespace

AdvancedUIOptionsDialog::AdvancedUIOptionsDialog(QWidget* parent, Qt::WindowFlags flags)
    : Dialog(parent, flags),
      uiScaleBox(ScaleBox(CommonUIOptions::GetInstance().GetUIScaleFactorOption(), 100, this)),
      // The box offers no more than the option keeps, so that what it shows
      // is what is stored.
      contentScaleBox(
          ScaleBox(CommonUIOptions::GetInstance().GetContentScaleFactorOption(), kMaxContentScale, this)),
      okButton(new StandardButton(tr("&OK"), this)),
      cancelButton(new StandardButton(tr("&Cancel"), this))
{
    setWindowTitle(tr("Advanced UI Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(UIScaled(10));
    grid->addWidget(new Label(tr("UI Scale Factor (Set to 0 to Use System Default):"), this), 0, 0);
    grid->addWidget(uiScaleBox, 0, 1);
    grid->addWidget(new Label(CurrentText(GetUIScaleFactor()), this), 0, 2);
    grid->addWidget(new Label(tr("Content Scale Factor (Set to 0 to Use System Default):"), this), 1, 0);
    grid->addWidget(contentScaleBox, 1, 1);
    grid->addWidget(new Label(CurrentText(GetContentScaleFactor()), this), 1, 2);
    MainLayout()->addLayout(grid);
    auto* notice = new Label(tr("Notice: You Must Restart Application to Apply Changes"), this);
    notice->setWordWrap(true);
    MainLayout()->addWidget(notice);

    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &AdvancedUIOptionsDialog::Accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddButtonBar(nullptr, okButton, cancelButton);
    uiScaleBox->setFocus(Qt::OtherFocusReason);
}

void AdvancedUIOptionsDialog::Accept()
{
    CommonUIOptions& options = CommonUIOptions::GetInstance();
    options.SetUIScaleFactor(uiScaleBox->value());
    options.SetContentScaleFactor(contentScaleBox->value());
    if (!options.Save())
        LogMessage(LOG_AT("Corvane::Qira::AdvancedUIOptionsDialog::Accept"),
                   QStringLiteral("The UI options could not be saved"));
    QDialog::accept();
}

}  // namespace Corvane::Qira
