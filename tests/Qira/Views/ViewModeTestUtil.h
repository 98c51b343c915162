#pragma once
// What the view-mode tests share: a view as a view mode sees it, with real
// page items in a scene, and the fixture of mixed page sizes.

#include <QGraphicsScene>

#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/ViewModes.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Widgets/WidgetTestUtil.h"

namespace Tavro::Test {

using Corvane::Qira::AbstractViewMode;
using Corvane::Qira::BasicPageItem;
using Corvane::Qira::ViewModeHost;
using Corvane::Qira::Zoom;

// A view as the view mode sees it, with page items in a scene.
class FakeHost : public ViewModeHost {
public:
    quint32 GetPageCount() const override { return static_cast<quint32>(items.size()); }
    BasicPageItem* GetPageItem(quint32 pageNo) const override
    {
        return pageNo >= 1 && pageNo <= GetPageCount() ? items[static_cast<int>(pageNo - 1)] : nullptr;
    }
    QSize GetViewportSize() const override { return viewport; }
    int GetScrollValue(Qt::Orientation o) const override { return o == Qt::Vertical ? vValue : hValue; }
    int GetSliderPosition(Qt::Orientation o) const override { return GetScrollValue(o); }
    int GetScrollMaximum(Qt::Orientation o) const override { return o == Qt::Vertical ? vMax : hMax; }
    bool IsScrollBarVisible(Qt::Orientation o) const override { return o == Qt::Vertical ? false : hVisible; }
    int GetScrollBarExtent(Qt::Orientation) const override { return 12; }
    quint32 GetCurrentPageNo() const override { return current; }
    Zoom GetZoom() const override { return zoom; }
    QVector<double> GetZoomSteps() const override { return {0.05, 0.5, 1.0, 2.0, 4.0}; }
    int IsTwoPageLayout() const override { return twoPages; }

    void AddPage(QSizeF points, quint16 rotation = 0)
    {
        auto* item = new BasicPageItem(nullptr, GetPageCount() + 1, points, nullptr);
        scene.addItem(item);
        item->SetRotation(rotation);
        items.append(item);
    }
    void SetItemScale(double s)
    {
        for (auto* item : items) item->setScale(s);
    }
    // Takes the mode's scroll values as the bars would.
    void Apply(AbstractViewMode& mode)
    {
        int vPage = 0, hPage = 0;
        mode.GetScrollBarsValues(vValue, vPage, vMax, hValue, hPage, hMax);
    }

    QGraphicsScene scene;
    QVector<BasicPageItem*> items;
    QSize viewport{800, 600};
    int vValue = 0, hValue = 0, vMax = 0, hMax = 0;
    bool hVisible = false;
    quint32 current = 1;
    Zoom zoom;
    int twoPages = 0;
};


// Letter, A4 landscape, Letter turned by 90 degrees, 3 x 5 in.
inline void AddPageFixture(FakeHost& host)
{
    host.AddPage(QSizeF(612, 792));
    host.AddPage(QSizeF(842, 595));
    host.AddPage(QSizeF(612, 792), 90);
    host.AddPage(QSizeF(216, 360));
}

}  // namespace Tavro::Test
