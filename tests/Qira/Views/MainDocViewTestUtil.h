/*
 * Puts a real MainDocView in front of a test and lets the test drive it and look at the result.
 * Show builds the PDF, opens the view and returns once rendering has come to rest at the requested
 * zoom. Mouse and Drag then send input straight to the viewport, and Shot and Scroll read back
 * what it led to. Every one of these helpers dereferences view, which is null until Show has run.
 */
#pragma once
// A main document view on a generated document (five Letter pages and one
// A4 landscape page), shown offscreen with the screen metrics fixed, the
// information messages collected, and mouse events sent as the graphics
// view gets them.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {

using namespace Corvane::Qira;

// The largest channel difference between two equally sized images.
inline int MaxDifference(const QImage& a, const QImage& b)
{
    // b is read at a's coordinates, so the sizes must match. Alpha is ignored: (10, 20, 30)
    // against (12, 20, 25) gives 5.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

class MainDocViewFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        Tavro::Test::UseLargeTestScreen();
        oldInfo = InfoMessageDialog::SetDisplay([this](const QString& text, QWidget*) { infos << text; });
    }
    void TearDown() override
    {
        // The view goes while the collecting handler is still set, so a message during its
        // destruction lands in infos. The handler captures this and must be replaced before the
        // fixture dies.
        view.reset();
        InfoMessageDialog::SetDisplay(oldInfo);
        DocumentFixture::TearDown();
    }
    // Letter pages, then one A4 landscape page.
    MainDocView& Show(double zoom, QSize size = QSize(800, 600))
    {
        std::vector<TestPage> pages(5);
        pages.push_back({"/MediaBox [0 0 842 595]"});
        auto* doc = new PdfDocument(Put("pages.pdf", MakePdf(pages)), QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(size);
        view->show();
        view->Initialize();
        // EXPECT, because ASSERT's bare return does not compile in a function returning a
        // reference.
        EXPECT_TRUE(Settle());
        view->OnZoomToScale(zoom);
        EXPECT_TRUE(Settle());
        return *view;
    }
    bool Settle()
    {
        const std::function<bool()> done = [this] {
            return view->GetDocument()->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent() &&
                   view->AllPredictionRendered() && !view->IsJumpPending();
        };
        if (!WaitFor(done)) return false;
        // Idle may only be momentary: queued events can start new rendering, so they are run and
        // the condition is awaited again.
        QCoreApplication::processEvents();
        return WaitFor(done);
    }
    QWidget* Target() const { return view->GetGraphicsView()->viewport(); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        // Qt reports a move with no causing button; held buttons travel in the separate buttons
        // argument.
        QMouseEvent event(type, at, Target()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(Target(), &event);
    }
    // A left-button drag in graphics-view coordinates, in a few steps.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        // From (10, 10) to (110, 50) the moves hit (35, 20), (60, 30), (85, 40) and (110, 50), so
        // the release adds no movement.
        for (int i = 1; i <= 4; ++i) Mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
    }
    QImage Shot() const { return Target()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    int Scroll(Qt::Orientation o) const { return view->GetScrollValue(o); }
    std::unique_ptr<MainDocView> view;
    QStringList infos;
    InfoMessageDialog::Display oldInfo;
};

}  // namespace Tavro::Test
