#pragma once
// The trivial drawer: a light walk over a page's content that reports
// only two findings to a receiver its creator supplies: the text each
// text-showing operator shows, with its corners, and the visible straight
// segments of every stroked path, with the stroke's colour and width. The
// page adapters make it (Page::CreateTrivialDrawer).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Morx {

class Document;
class Page;
class ProgressMonitor;

// One straight segment in page space, from (x1, y1) to (x2, y2).
struct StrokeSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Where the findings go; called on the walking thread. The arguments live
// only for the call.
class TrivialDrawerReceiver {
public:
    using Point = std::pair<double, double>;
    virtual ~TrivialDrawerReceiver() = default;
    // The run's text (code points) and its corners in page space: start and
    // end at ascent, at descent and on the baseline.
    virtual void OnTextRun(const std::wstring& text, Point startAscent, Point endAscent, Point startDescent,
                           Point endDescent, Point startBaseline, Point endBaseline) = 0;
    // color: 0xAARRGGBB; lineWidth in user-space units as w set it.
    virtual void OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color,
                                   double lineWidth) = 0;
    // Filled areas (closed polygons in page space, clipped), for drawers
    // asked to report fills (SetReportFills); nothing by default.
    virtual void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color)
    {
        (void)polygons;
        (void)color;
    }
    // The drawing-order number of the painting operator whose findings
    // follow (before each OnStrokedSegments and OnFilledPolygons call): the
    // page's operators, those of its forms included, counted from 1 in the
    // order they run, which is how the page drawer numbers its tokens.
    virtual void OnDrawingOrder(int order) { (void)order; }
};

class TrivialDrawer {
public:
    // wrongParam for a null document, a null receiver, or both switches
    // off, in that order.
    TrivialDrawer(Document* document, std::shared_ptr<Page> page, bool reportText, bool reportStrokes,
                  TrivialDrawerReceiver* receiver);
    virtual ~TrivialDrawer();
    TrivialDrawer(const TrivialDrawer&) = delete;
    TrivialDrawer& operator=(const TrivialDrawer&) = delete;

    // Walks the page once (monitor may be null); may be called again.
    virtual void Draw(ProgressMonitor* monitor) = 0;
    // Fills go to OnFilledPolygons as well (off by default).
    void SetReportFills(bool on) noexcept { reportFills = on; }
    // What the last walk stepped over (damaged operators, budgets).
    const std::vector<std::wstring>& Warnings() const noexcept { return warnings; }

protected:
    Document* document;
    std::shared_ptr<Page> page;
    TrivialDrawerReceiver* receiver;
    bool reportText;
    bool reportStrokes;
    bool reportFills = false;
    std::vector<std::wstring> warnings;
};

}  // namespace Corvane::Morx
