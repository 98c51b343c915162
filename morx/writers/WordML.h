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
// Whether a link target may become a relationship: web and mail
// addresses only.
bool IsWordMLLinkTarget(const std::wstring& uri);
std::string WordMLTheme();

// A page's vector graphics as VML shapes behind the text, each a run of
// its own: filled polygons as freeform shapes, strokes as polylines
// (segments that continue one another join, at most kMaxPolylinePoints
// points each). Shapes with a point that is not finite are dropped; after
// kMaxShapes shapes the rest of the page is left out.
class WordMLShapes final : public TrivialDrawerReceiver {
public:
    static constexpr std::size_t kMaxPolylinePoints = 1000;
    static constexpr std::size_t kMaxShapes = 20000;
    void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
    void OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color, double width) override;
    void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color) override;
    const std::string& Text() const noexcept { return text; }
    std::size_t ShapeCount() const noexcept { return shapes; }
    std::size_t DroppedCount() const noexcept { return dropped; }
    std::size_t LeftOutCount() const noexcept { return leftOut; }

private:
    void Polyline(const std::vector<Point>& points, std::uint32_t color, double width);
    bool Room();
    std::string text;
    std::size_t shapes = 0, dropped = 0, leftOut = 0;
};

}  // namespace Corvane::Morx
