/*
 * Keeps the main layout apart from the dialog while a derived constructor fills it, then joins the
 * two when the button row is added. The colours are looked up at each paint, none are stored.
 */
#include "Qira/Dialogs/Dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

namespace Corvane::Qira {

Dialog::Dialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), mainLayout(new QVBoxLayout)
{
    setWindowIcon(*MakeIconFromImageName(QStringLiteral(":/Icons/QiraP")));
    const int gap = UIScaled(10);
    mainLayout->setContentsMargins(gap, gap, gap, gap);
    mainLayout->setSpacing(gap);
    SetUITheme(CurrentUITheme());
}

Dialog::~Dialog()
{
    // Until setLayout runs the layout has no parent, so nothing else would free it; afterwards Qt
    // deletes it with the dialog.
    if (!layoutInstalled) delete mainLayout;
}

void Dialog::AddButtonBar(QWidget* left, QWidget* right1, QWidget* right2, QWidget* right3, QWidget* right4)
{
    if (layoutInstalled) return;
    mainLayout->addSpacing(UIScaled(10));
    auto* row = new QHBoxLayout;
    row->setSpacing(UIScaled(10));
    if (left != nullptr) row->addWidget(left);
    row->addStretch();
    for (QWidget* w : {right1, right2, right3, right4})
        if (w != nullptr) row->addWidget(w);
    mainLayout->addLayout(row);
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(mainLayout);
    layoutInstalled = true;
}

// The argument goes unused because paintEvent asks for the current theme itself.
void Dialog::SetUITheme(UITheme) { update(); }

void Dialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const UITheme theme = CurrentUITheme();
    // With a height of 300 and a band of 46, the upper area fills rows 0 to 253 and the band rows
    // 254 to 299.
    const int band = UIScaled(kButtonBandHeight);
    painter.fillRect(QRect(0, 0, width(), height() - band), GetUIColor(theme, kUpperRole));
    painter.fillRect(QRect(0, height() - band, width(), band), GetUIColor(theme, kBandRole));
}

}  // namespace Corvane::Qira
