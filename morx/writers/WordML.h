#pragma once
// WordprocessingML helpers shared by the document writers. The runs,
// fragments, section properties, pictures and the package are members of
// PDF2Document (DocumentConversion.h); the package holds:
//   [Content_Types].xml, _rels/.rels, docProps/core.xml, docProps/app.xml,
//   word/document.xml, word/_rels/document.xml.rels and the parts rId1-rId8
//   name: styles, settings, fontTable, webSettings, theme/theme1,
//   numbering, header1 and footer1 (empty, for pages whose header and
//   footer have no lines); then links, media pictures
//   (word/media/imageN.jpeg) and the pages' header and footer parts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "morx/TrivialDrawer.h"

namespace Corvane::Morx {

// Six upper-case hexadecimal digits of the colour's low 24 bits.
std::string WordMLColour(std::uint32_t rgb);
// A VML colour: "#" and six lower-case hexadecimal digits of the colour's
// low 24 bits (the alpha byte is left out).
std::string VMLColourOfARGB(std::uint32_t argb);
// The opening and the closing of the run that holds one VML drawing.
inline constexpr const char* kShapeRunHead =
    "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n";
inline constexpr const char* kShapeRunEnd = "      </w:pict>\n    </w:r>\n";
// Whether a link target may become a relationship: web and mail
// addresses only.
bool IsWordMLLinkTarget(const std::wstring& uri);
std::string WordMLTheme();

struct RuledTable;

// The borders and cells of the ruled tables the table writer draws (page
// points): a stroke lying on a border, a thin filled rectangle along one
// and a filled rectangle over whole cells are drawn by the table already.
// The tests are those the conversion marks the tables' paths by
// (RuleLiesOnBorder, BoxSpansCells), here applied stroke by stroke.
class TableRuleGrid {
public:
    using Point = TrivialDrawerReceiver::Point;
    void Add(const RuledTable& table);
    bool Empty() const noexcept { return grids.empty(); }
    // Whether fills that shade whole cells count as the table's (on by
    // default; the conversion's TablePostPass); thin filled rules always do.
    void SetCellShading(bool on) noexcept { cellShading = on; }
    bool OnBorder(double x1, double y1, double x2, double y2) const;
    bool Covers(const std::vector<Point>& polygon) const;

private:
    struct Grid {
        std::vector<double> xs, ys;
    };
    std::vector<RuleSegment> horizontal, vertical;
    std::vector<Grid> grids;
    bool cellShading{true};
};

// A page's vector graphics as shapes behind the text: VML shapes, each a
// run of its own, or RTF shape groups placed on the page. Filled polygons
// become freeform shapes, strokes polylines (segments that continue one
// another join, at most kMaxPolylinePoints points each). Shapes with a
// point that is not finite are dropped; after kMaxShapes shapes the rest
// of the page is left out; shapes the tables of rules draw already are
// skipped.
class WordMLShapes final : public TrivialDrawerReceiver {
public:
    static constexpr std::size_t kMaxPolylinePoints = 1000;
    static constexpr std::size_t kMaxShapes = 20000;
    enum class Form { vml, rtf };
    explicit WordMLShapes(Form form = Form::vml, const TableRuleGrid* rules = nullptr) : form(form), rules(rules) {}
    void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
    void OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color, double width) override;
    void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color) override;
    const std::string& Text() const noexcept { return text; }
    std::size_t ShapeCount() const noexcept { return shapes; }
    std::size_t DroppedCount() const noexcept { return dropped; }
    std::size_t LeftOutCount() const noexcept { return leftOut; }
    std::size_t TableRuleCount() const noexcept { return tableRules; }
    // The drawing order the next shapes stack by (VML z-index, RTF \\shpz);
    // until it is set, the number of shapes written so far.
    void SetDrawingOrder(long long zord) noexcept { drawingOrder = zord; }

private:
    long long Z() const noexcept { return drawingOrder >= 0 ? drawingOrder : static_cast<long long>(shapes); }
    void Polyline(const std::vector<Point>& points, std::uint32_t color, double width);
    void RTFPolygon(const std::vector<Point>& points, std::uint32_t color, double width, bool filled);
    bool Room();
    Form form;
    const TableRuleGrid* rules;
    std::string text;
    std::size_t shapes = 0, dropped = 0, leftOut = 0, tableRules = 0;
    long long drawingOrder = -1;
};

}  // namespace Corvane::Morx
