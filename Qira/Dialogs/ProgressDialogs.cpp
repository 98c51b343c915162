#include "Qira/Dialogs/ProgressDialogs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace Corvane::Qira {

namespace {

// The panel's full scale; one step is one pixel of the 300-pixel bar.
constexpr int kFullScale = 300;
constexpr UIColorRole kPanelRole = 7;

QVBoxLayout* Column()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(UIScaled(10));
    return column;
}

}  // namespace

ProgressDialog::ProgressDialog(const QString& message, QWidget* parent)
    : QDialog(parent),
      messages{message},
      cancelButton(new Progress::StandardButton(tr("&Cancel"), this)),
      bar(new Progress::ProgressBar(this)),
      percentage(new Progress::ProgressLabel(this)),
      messageLabel(new Progress::AnimatedDotsLabel(message, this)),
      closeButton(new Progress::CloseButton(this)),
      mainLayout(new QHBoxLayout)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int gap = UIScaled(10);
    mainLayout->setContentsMargins(UIScaled(3), UIScaled(3), UIScaled(3), UIScaled(3));
    mainLayout->setSpacing(gap);
    mainLayout->addSpacing(gap);

    QVBoxLayout* buttons = Column();
    buttons->addStretch();
    buttons->addSpacing(gap);
    buttons->addWidget(cancelButton);
    buttons->addSpacing(gap);
    buttons->addStretch();
    connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::OnAbort);

    QVBoxLayout* progress = Column();
    progress->addStretch();
    progress->addSpacing(gap);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(bar);
    row->addWidget(percentage);
    percentage->setMinimumWidth(UIScaled(35));
    SetRange(0, UIScaled(kFullScale));
    SetValue(0);
    progress->addLayout(row);
    progress->addWidget(messageLabel);
    progress->addSpacing(gap);
    progress->addStretch();

    QVBoxLayout* close = Column();
    close->addWidget(closeButton);
    close->addStretch();
    connect(closeButton, &QAbstractButton::clicked, this, &ProgressDialog::OnAbort);

    mainLayout->addLayout(buttons);
    mainLayout->addLayout(progress);
    mainLayout->addLayout(close);
    cancelButton->setEnabled(true);
    closeButton->setEnabled(true);
    SetUITheme(CurrentUITheme());
}

ProgressDialog::~ProgressDialog()
{
    if (layout() != mainLayout) delete mainLayout;
}

void ProgressDialog::FinishLayout()
{
    if (layout() == nullptr) setLayout(mainLayout);
    messageLabel->Timer()->start();
}

void ProgressDialog::SetRange(int minimum, int maximum)
{
    bar->setRange(minimum, maximum);
    percentage->SetRange(minimum, maximum);
}

void ProgressDialog::SetValue(int value)
{
    bar->setValue(value);
    percentage->SetValue(value);
}

void ProgressDialog::ShowMessage(const QString& text)
{
    if (!aborted) messageLabel->SetBaseText(text);
}

void ProgressDialog::SetUITheme(UITheme) { update(); }

void ProgressDialog::OnProgressShow()
{
    SetValue(0);
    // A new level starts with the message of the level that opened it.
    messages.push_back(messages.back());
}

void ProgressDialog::OnProgressSetProgress(int value) { SetValue(value); }

void ProgressDialog::OnProgressSetMessage(const QString& text)
{
    if (text.isEmpty()) return;
    messages.back() = text;
    ShowMessage(text);
}

void ProgressDialog::OnProgressHide()
{
    SetValue(bar->maximum());
    if (messages.size() < 2) return;
    messages.pop_back();
    ShowMessage(messages.back());
}

void ProgressDialog::OnAbort()
{
    if (aborted) return;
    cancelButton->setEnabled(false);
    messageLabel->SetBaseText(tr("Cancelling..."));
    closeButton->setEnabled(false);
    aborted = true;
    emit Aborted();
}

void ProgressDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GetUIColor(CurrentUITheme(), kPanelRole));
    painter.drawRoundedRect(rect(), 2, 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(160, 160, 160), 2));
    painter.drawRect(rect());
}

// --- the subclasses -------------------------------------------------------------

ConversionProgressDialog::ConversionProgressDialog(const QString& message, bool cancellable, QWidget* parent)
    : ProgressDialog(message, parent)
{
    FinishLayout();
    if (!cancellable) {
        CancelButton()->hide();
        CloseButton()->hide();
    }
}

void ConversionProgressDialog::ConnectProgressCore(ProgressDialog* panel, QObject* source)
{
    if (panel == nullptr || source == nullptr) return;
    connect(source, SIGNAL(ProgressShow()), panel, SLOT(OnProgressShow()));
    connect(source, SIGNAL(ProgressSetProgress(int)), panel, SLOT(OnProgressSetProgress(int)));
    connect(source, SIGNAL(ProgressSetMessage(QString)), panel, SLOT(OnProgressSetMessage(QString)));
    connect(source, SIGNAL(ProgressHide()), panel, SLOT(OnProgressHide()));
    connect(panel, SIGNAL(Aborted()), source, SLOT(OnProcessAbort()), Qt::DirectConnection);
}

void ConversionProgressDialog::OnConversionFinished() { accept(); }

ListeningProgressDialog::ListeningProgressDialog(bool cancellable, QWidget* parent)
    : ConversionProgressDialog(tr("Opening..."), cancellable, parent)
{
}

GeneralProgressDialog::GeneralProgressDialog(const QString& message, QWidget* parent)
    : ProgressDialog(message, parent)
{
    FinishLayout();
}

void GeneralProgressDialog::OnProcessFinished() { accept(); }

TrivialProgressDialog::TrivialProgressDialog(int minimum, int maximum, const QString& message, QWidget* parent)
    : ProgressDialog(message, parent)
{
    FinishLayout();
    SetRange(minimum, maximum);
}

void TrivialProgressDialog::OnProcessFinished() { accept(); }

}  // namespace Corvane::Qira
