// The widget kit's paint costs: hovering across a row of 30 picture buttons
// (a synthetic enter and leave per button, each followed by its repaint),
// with the 95th percentile of one event's time as a counter, and a theme
// switch over the gallery of every control. Headless (offscreen).

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/WidgetGallery.h"
#include "QiraBench.h"

namespace {

using namespace Corvane::Qira;

using TavroBench::App;

// Each iteration sends 60 events, an enter and then a leave for each of 30 buttons, so a button is
// unhovered again before the next one is entered.
void HoverAcrossImageButtons(benchmark::State& state)
{
    // Qt widgets need a QApplication, so this call comes before the first one is built.
    App();
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    std::vector<ImageButton*> buttons;
    for (int i = 0; i < 30; ++i) {
        auto* b = new ImageButton(QStringLiteral(":/Images/MainTabWidget/close.svg"), &row);
        b->setFixedSize(UIScaled(24), UIScaled(24));
        // The row owns the buttons, and the vector only borrows them.
        layout->addWidget(b);
        buttons.push_back(b);
    }
    row.show();
    // Handles the events that showing the row queued, so that they don't fall into the first
    // sample.
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (auto _ : state) {
        for (ImageButton* b : buttons) {
            for (bool enter : {true, false}) {
                const auto start = std::chrono::steady_clock::now();
                if (enter) {
                    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
                    QCoreApplication::sendEvent(b, &event);
                } else {
                    QEvent event(QEvent::Leave);
                    QCoreApplication::sendEvent(b, &event);
                }
                // repaint() paints before it returns; update() would queue the painting, which
                // would then miss the sample.
                b->repaint();
                times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        }
    }
    std::sort(times.begin(), times.end());
    // The index stays below the size: one iteration's 60 samples give 60 * 95 / 100 = 57, the 58th
    // smallest.
    if (!times.empty()) state.counters["p95_ms_per_event"] = times[times.size() * 95 / 100];
    state.SetItemsProcessed(static_cast<int64_t>(times.size()));
}
BENCHMARK(HoverAcrossImageButtons)->Unit(benchmark::kMillisecond);

void ThemeSwitchOverGallery(benchmark::State& state)
{
    App();
    WidgetGallery gallery;
    gallery.resize(gallery.sizeHint());
    gallery.show();
    QCoreApplication::processEvents();
    UITheme theme = UITheme::Dark;
    for (auto _ : state) {
        // Flipping before use makes the first pass apply Light, and each later pass differs from
        // the one before.
        theme = theme == UITheme::Dark ? UITheme::Light : UITheme::Dark;
        // This setting is shared and outlives the benchmark: an odd number of passes leaves it at
        // Light.
        CommonUIOptions::GetInstance().SetUITheme(theme);
        ApplyUIThemeToDescendants(&gallery, theme);
        gallery.repaint();
    }
}
BENCHMARK(ThemeSwitchOverGallery)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
