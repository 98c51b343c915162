/*
 * Maps an arrangement number to one of the base view's two modes, odd to continuous and even to
 * discrete, at construction and again in SetArrangement.
 */
#include "Qira/Views/ArrangedDocView.h"

namespace Corvane::Qira {

ArrangedDocView::ArrangedDocView(ConversionDocument* document, int arrangement, QWidget* parent, quint16 rotation)
    : ArrangedDocView(document, std::make_shared<BasicPageItemFactory>(), arrangement, parent, rotation)
{
}

ArrangedDocView::ArrangedDocView(ConversionDocument* document, std::shared_ptr<AbstractPageItemFactory> factory,
                                 int arrangement, QWidget* parent, quint16 rotation)
    : BasicDocView(document, std::move(factory), 0, parent, rotation),
      arrangement(arrangement >= 0 && arrangement <= 3 ? arrangement : 1)
{
    continuousViewMode = new ContinuousViewMode(*this, this);
    // Tests the member, not the parameter: 4 is even, but is stored as 1 and so becomes
    // continuous.
    if (this->arrangement % 2 == 1) currentViewMode = continuousViewMode;
}

// Must ascend, as ZoomByStep takes the first step beyond the scale: from 1.1, in gives 1.25 and
// out gives 1.
QVector<double> ArrangedDocView::GetZoomSteps() const { return {0.05, 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4}; }

void ArrangedDocView::SetArrangement(int value)
{
    if (value < 0 || value > 3 || value == arrangement) return;
    // Stored first, because ActivateViewMode lays the pages out at once and IsTwoPageLayout reads
    // this value.
    arrangement = value;
    ActivateViewMode(value % 2 == 1 ? static_cast<AbstractViewMode*>(continuousViewMode) : discreteViewMode);
}

}  // namespace Corvane::Qira
