#pragma once
// The receiving end of one page's drawing. A concrete drawer walks the
// page's content and hands text, images and paths to the state kept here:
// the page's tokenizer, the text collector of the pass in progress and the
// switches of the pass. The frame runs the drawer's page routine for the
// tokenizing pass and for the document writers' image pass, and turns the
// collected characters into text tokens at the end of a pass.
//
// A drawer is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "morx/PageImageCrop.h"
#include "morx/PageStatistics.h"
#include "morx/layout/TextCollector.h"

namespace Corvane::Morx {

class Document;
class FontTrackers;
class ImageConverter;
class Options;
class Page;
class ProgressMonitor;
class Tokenizer;
struct RuleIndexes;
class RegionIndex;
struct Shape;
struct DrawSettings;

// The switches of one drawing pass.
struct DrawPassFlags {
    DrawPassFlags() = default;
    DrawPassFlags(bool skip, bool record, bool third) : skipFlag(skip), recordRegions(record), passFlag(third) {}
    // Not skipping, regions as the options' region recording says.
    explicit DrawPassFlags(const Options& options);
    // The second pass: the settings' text, raster and vector switches.
    explicit DrawPassFlags(const DrawSettings& settings);

    // Read by the image handling of the content interpreter.
    bool skipFlag{false};
    // Merge the outlines of drawn paths and images into the tokenizer's
    // content regions.
    bool recordRegions{false};
    // Set in every pass; copied, not read.
    bool passFlag{true};
};

class Draw {
public:
    // Pass types: tokenizing without the gutter analysis, the normal
    // tokenizing pass, the document writers' second pass.
    enum PassType : int { plainPass = 0, tokenizingPass = 1, secondPass = 2 };

    // wrongParam for a null document.
    Draw(Document* document, std::shared_ptr<Page> page);
    virtual ~Draw();
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;

    // The page routine. It stores the pass type and flags before drawing,
    // creates the tokenizer when there is none, creates the pass's collector
    // unless the tokenization is done, ends with
    // CompletePageTokenizationProcess(passType) and leaves the image it
    // rendered (or null) in image.
    virtual void DrawThePage(std::shared_ptr<ImageConverter>& image, int passType, const Options& options,
                             std::shared_ptr<FontTrackers> fontTrackers, const DrawSettings& settings,
                             const DrawPassFlags& flags, ProgressMonitor* monitor) = 0;

    // The first pass; the tokenizer after it (a share the caller keeps).
    std::shared_ptr<Tokenizer> DrawPage(const Options& options, std::shared_ptr<FontTrackers> fontTrackers,
                                        const DrawSettings& settings, ProgressMonitor* monitor);
    // As above with a font registry of this call alone, pass type 0.
    std::shared_ptr<Tokenizer> DrawPage(const Options& options, const DrawSettings& settings,
                                        ProgressMonitor* monitor);
    // The document writers' image pass after a first pass: the page image
    // cropped by the margins (points), or null when nothing is left of it.
    // inconsistency without a first pass.
    std::shared_ptr<ImageConverter> Draw2ndPass(const DrawSettings& settings, double left, double right, double top,
                                                double bottom, ProgressMonitor* monitor);
    // Closes a pass: the collected characters become text tokens and the
    // token chain is finished; excluded tokens lose their use mark. While
    // the closing step is held back it only notes the pass type.
    void CompletePageTokenizationProcess(int passType);
    // With hold on, the page routine leaves its characters in the collector
    // instead of closing the pass, and CompleteHeldTokenization closes it
    // later. The closing step reads only the characters, so it may run on
    // another thread than the page routine, which reads the page's content
    // under its document's lock (one thread at a time).
    void HoldTokenizationCompletion(bool hold) noexcept { holdCompletion = hold; }
    // Closes the pass the last page routine held back; nothing when none is.
    void CompleteHeldTokenization();
    // With keep on, the collector of a held pass stays with the drawer after
    // the closing step and goes with it, on the thread that lets the drawer
    // go: that thread's next collectors are then sized as this one was.
    void KeepHeldCollector(bool keep) noexcept { keepHeldCollector = keep; }
    // Gives up the drawer's share of its tokenizer, so that its last holder
    // frees it where it is done with it. The fonts the tokens share stay
    // with the drawer that made them.
    void DropTokenizer() noexcept { tokenizer.reset(); }

    const std::shared_ptr<Tokenizer>& GetTokenizer() const noexcept { return tokenizer; }
    // What the last tokenizing pass drew besides text (the drawer fills it).
    const PageStatistics& Statistics() const noexcept { return statistics; }
    PageStatistics& Statistics() noexcept { return statistics; }
    TextCollector* GetCollector() const noexcept { return collector.get(); }
    const std::shared_ptr<Page>& GetPage() const noexcept { return page; }
    Document* GetDocument() const noexcept { return document; }
    int GetPassType() const noexcept { return passType; }
    const DrawPassFlags& GetPassFlags() const noexcept { return passFlags; }

    // The rule analysis of a painted path (VectorRules.cpp): points in page
    // space with their commands (0 move-to, 1 line-to, 2 closes a subpath),
    // the first count of them used; the clip's four corners (AddVGHL);
    // colour as 0x00BBGGRR. Nearly horizontal (vertical) pieces become and
    // widen the tokenizer's rule segments; a filled box removes the rules it
    // paints over and, with recordBox, is kept as a filled box. wrongParam
    // when count exceeds the points, points and commands differ in number,
    // or the corners are missing.
    using PathPoint = std::pair<double, double>;
    void AddVGHL(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count,
                 const PathPoint* clipCorners, int colour, int drawOrder, bool fill, double lineWidth,
                 bool recordBox = true);
    void AddVGVL(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count, int colour,
                 int drawOrder, bool fill, double lineWidth, bool recordBox = true);

    // The shape analysis of a painted path (VectorShapes.cpp), points and
    // commands as above, the first count of them used: counts its points
    // (countPoints), looks for a filled box (findBoxes: boxAreas and
    // boxOutlines), records the drawn extent and content region (record),
    // or else turns the path into the tokenizer's shapes: a fill into
    // polygons (a contour with holes into one polygon joined to its holes
    // by bridges), a stroke into line segments cut by the clip. clip holds
    // the clip's vertices (commands 0 move-to, 1 line-to); minX..maxY the
    // path's box grown by the line width and 3. widths (or null) holds the
    // drawn width of the segment starting at each point, -1 when none was
    // measured; colour is 0xAARRGGBB; lineWidth the stroke width in points.
    // wrongParam when count exceeds the points or the numbers differ.
    void AddPath(const std::vector<PathPoint>& points, const std::vector<int>& commands, int count,
                 const std::vector<PathPoint>& clip, const std::vector<int>& clipCommands, int maxX, int minY,
                 int minX, int maxY, int drawOrder, bool findBoxes, bool countPoints, bool fill, bool record,
                 const double* widths = nullptr, std::uint32_t colour = 0xFF000000u, double lineWidth = 0);
    // Appends one polygon to the tokenizer's shapes: count points in page
    // points (turned into twips in place), closed for a figure that ends
    // back at its start; commands (or null) as for AddPath.
    void AddShapePolygon(std::vector<PathPoint>& points, int count, int drawOrder, std::uint32_t colour, bool closed,
                         const int* commands, double lineWidth);
    // A pass over the tokenized page that turns every painted path into
    // the tokenizer's shapes and renders nothing; the shapes of an earlier
    // such pass are dropped first. inconsistency without a first pass.
    void DrawShapesPass(ProgressMonitor* monitor);
    // Shapes left out since the drawer was made because the page's shape
    // list was full.
    std::size_t ShapesLeftOut() const noexcept { return shapesLeftOut; }
    static constexpr std::size_t kMaxShapeRecords = 1000000;
    // Merges a rectangle into the tokenizer's content regions.
    void AddRegion(int x1, int y1, int x2, int y2, int drawOrder);

protected:
    // Lets go of the collectors and of the drawer's share of the tokenizer
    // (a drawer whose fonts need its document's lock calls it under it).
    void ReleaseCollected() noexcept
    {
        collector.reset();
        heldCollector.reset();
        tokenizer.reset();
    }

    std::unique_ptr<TextCollector> collector;
    Document* document;
    std::shared_ptr<Page> page;
    std::shared_ptr<Tokenizer> tokenizer;
    DrawPassFlags passFlags{false, false, true};
    int passType{plainPass};
    PageStatistics statistics;

private:
    void CloseTokenization(int passType);

    bool holdCompletion{false};
    bool completionHeld{false};
    bool keepHeldCollector{false};
    std::unique_ptr<TextCollector> heldCollector;
    int heldPassType{plainPass};
    std::shared_ptr<RegionIndex> regionIndex;
    std::size_t shapesLeftOut{0};
    bool ShapeRoom(std::size_t records);
    void AddShapeLine(double x1, double y1, double x2, double y2, double width, std::uint32_t colour, int drawOrder);
    void AddFilledShapes(std::vector<PathPoint> points, std::vector<int> commands, int count, int drawOrder,
                         std::uint32_t colour, double lineWidth);
    RuleIndexes& Indexes();
    std::shared_ptr<RuleIndexes> ruleIndexes;
};

// The shapes of a page drawn for them alone: its fills and strokes as
// DrawShapesPass makes them, in one pass of a drawer of its own. leftOut
// counts the shapes the full list left out. The page's own errors.
std::shared_ptr<std::list<Shape>> DrawPageShapes(Page& page, ProgressMonitor* monitor, std::size_t& leftOut);

}  // namespace Corvane::Morx
