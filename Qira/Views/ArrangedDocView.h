#pragma once
// A main-kind document view in one of the four page arrangements (0 single
// page, 1 single page continuous, 2 two pages, 3 two pages continuous) with
// the main view's zoom steps, without the main view's tools: what the
// checks of the page view and `tavro-qt grab` show.

#include "Qira/Views/BasicDocView.h"

namespace Corvane::Qira {

class ArrangedDocView : public BasicDocView {
    Q_OBJECT
public:
    ArrangedDocView(ConversionDocument* document, int arrangement, QWidget* parent, quint16 rotation = 0);
    // With page items of the factory's kind.
    ArrangedDocView(ConversionDocument* document, std::shared_ptr<AbstractPageItemFactory> factory, int arrangement,
                    QWidget* parent, quint16 rotation = 0);

    QVector<double> GetZoomSteps() const override;
    int IsTwoPageLayout() const override { return arrangement >= 2 ? 1 : 0; }
    int GetArrangement() const { return arrangement; }
    // Values outside 0..3 change nothing.
    void SetArrangement(int value);

private:
    int arrangement;
};

}  // namespace Corvane::Qira
