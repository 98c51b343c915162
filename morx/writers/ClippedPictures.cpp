// Pictures drawn under a clip that is not a rectangle: one freeform shape
// whose subpaths are the polygons of the picture's clip set, filled with
// the picture (an RTF shape with a fill picture, or a VML shape whose fill
// names the picture's media part).

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "morx/Shapes.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/Tokens.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

bool PDF2Document::WriteClippedPicture(const Token& item, const ByteBuffer& jpeg, int left, int top, int right,
                                       int bottom, std::vector<ClipPointIterator>& setStarts, bool byParagraph)
{
    const int set = item.AsBitmap().clipSet;
    if (set < 0 || !pageContent || pageContent->clipPoints.Empty() || !jpeg.Data()) return false;
    // The writers meet the pictures in their own order, not in drawing
    // order: the first record of every set, found in one walk over the
    // list (the sets are numbered 0, 1, 2 ... in drawing order).
    if (setStarts.empty()) {
        for (ClipPointIterator it = pageContent->clipPoints.First(); !it.IsEnd(); it.MovePrev())
            if (it.Validate().clipSet == std::int32_t(setStarts.size())) setStarts.push_back(it);
    }
    if (std::size_t(set) >= setStarts.size()) return false;
    ClipPointIterator clipIterator = setStarts[std::size_t(set)];

    // Every polygon of the set, each a subpath of one shape: the picture
    // is written once, and a hole (a polygon inside another, turned the
    // other way) stays clear.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> polygons;
    std::int32_t spaceX = 0, spaceY = 0;
    std::size_t total = 0;
    while (!clipIterator.IsEnd() && clipIterator.Validate().clipSet == set) {
        const ClipPoint head = clipIterator.Validate();
        std::vector<std::pair<std::int32_t, std::int32_t>> vertices;
        for (clipIterator.MovePrev(); !clipIterator.IsEnd(); clipIterator.MovePrev()) {
            const ClipPoint& p = clipIterator.Validate();
            if (p.clipSet != set || p.polygon != head.polygon) break;
            vertices.emplace_back(p.x, p.y);
        }
        // A polygon of fewer than three corners shows nothing.
        if (vertices.size() < 3) continue;
        if (polygons.empty()) spaceX = head.x, spaceY = head.y;
        total += vertices.size();
        polygons.push_back(std::move(vertices));
    }
    if (polygons.empty()) return false;

    const int z = item.drawOrder;
    if (!wordML) {
        TextOut& out = GetRTFBodyStream();
        out << "{\\shp{\\*\\shpinst" << "\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
            << "\\shpbottom" << bottom
            << (byParagraph ? "\\shpbxpage\\shpbypara\\shpwr3\\shpfblwtxt1\\shpz"
                            : "\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1\\shpz")
            << z << "\\shplid"
            << pictureSerial << "\n{\\sp{\\sn shapeType}{\\sv 0}}" << "\n{\\sp{\\sn fFlipH}{\\sv 0}}"
            << "\n{\\sp{\\sn fFlipV}{\\sv 0}}" << "\n{\\sp{\\sn rotation}{\\sv 0}}"
            << "{\\sp{\\sn geoRight}{\\sv " << spaceX << "}}" << "{\\sp{\\sn geoBottom}{\\sv " << spaceY << "}}"
            << "\n{\\sp{\\sn shapePath}{\\sv 4}}" << "\n{\\sp{\\sn pVerticies}{\\sv 8;" << static_cast<long long>(total) << ";";
        bool first = true;
        for (const auto& polygon : polygons)
            for (const auto& [x, y] : polygon) {
                out << (first ? "(" : ";(") << x << "," << y << ")";
                first = false;
            }
        // Per polygon: a move, a line to each further corner, a close; one
        // end for the whole path.
        out << "}}" << "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;" << static_cast<long long>(2 * total + polygons.size() + 1) << ";";
        for (const auto& polygon : polygons) {
            out << "16384;45824;";
            for (std::size_t k = 1; k < polygon.size(); ++k) out << "1;45824;";
            out << "24577;";
        }
        out << "32768}}" << "\n{\\sp{\\sn fFillOK}{\\sv 1}}" << "{\\sp{\\sn fFilled}{\\sv 1}}"
            << "{\\sp{\\sn fillType}{\\sv 3}}" << "{\\sp{\\sn fLine}{\\sv 0}}" << "{\\sp{\\sn lineColor}{\\sv 0}}"
            << "{\\sp{\\sn lineType}{\\sv 0}}" << "{\\sp{\\sn lineJoinStyle}{\\sv 0}}"
            << "{\\sp{\\sn fBehindDocument}{\\sv 1}}" << "\n{\\sp{\\sn fillBlip}{\\sv {\\pict\\jpegblip\n";
        HexadecimalEncoding(jpeg, out);
        out << "}}}}}\n";
        return true;
    }
    WriteMediaImage(jpeg);
    const int relationship = WriteImageRelationship(wmlRelationships, wmlRelationshipCount);
    const int width = std::abs(right - left), height = std::abs(bottom - top);
    TextOut& out = wmlPendingDrawings;
    out << "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n"
        << "       <v:shape style=\"position:absolute;margin-left:" << Fixed(left * 0.05, 1)
        << "pt;margin-top:" << Fixed(top * 0.05, 1) << "pt;width:" << Fixed(width * 0.05, 1)
        << "pt;height:" << Fixed(height * 0.05, 1) << "pt;z-index:-" << std::max(1, 100000 - z) << ";"
        << (byParagraph ? " mso-position-horizontal-relative:page\" o:allowincell=\"f\" \n"
                        : " mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" o:allowincell=\"f\" \n")
        << " coordsize=\"" << spaceX << "," << spaceY << "\" path=\"";
    for (const auto& polygon : polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto [x, y] = polygon[i];
            if (i == 0)
                out << "m" << x << "," << y << "l";
            else
                out << (i > 1 ? "," : "") << x << "," << y;
        }
        out << "x";
    }
    out << "e\" stroked=\"f\">\n"
        << "        <v:fill r:id=\"rId" << relationship << "\" o:title=\"\" type=\"frame\" /> \n"
        << "        <v:path arrowok=\"t\" />\n"
        << (byParagraph ? "         <w10:wrap anchorx=\"page\" anchory=\"paragraph\" /> \n"
                        : "         <w10:wrap anchorx=\"page\" anchory=\"page\" /> \n")
        << "       </v:shape>\n      </w:pict>\n    </w:r>\n";
    return true;
}

}  // namespace Corvane::Morx
