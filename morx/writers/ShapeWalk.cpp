// The walk over a page's shape list that writes its drawing objects as
// native shapes behind the text: filled polygons as freeform shapes, runs
// of stroked segments as lines or polylines, as RTF shape groups or as VML
// runs. The page writer calls it before the paragraphs it may not pass; the
// walk stops at the first object that belongs after them and the next call
// goes on from there.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/WordML.h"

namespace Corvane::Morx {

namespace shape_walk {

constexpr std::size_t kPolylinePoints = 1000;

constexpr const char* kByParagraph = "\\shpfhdr0\\shpbxpage\\shpbypara\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz";
constexpr const char* kByPage = "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz";
constexpr const char* kRunHead = "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n";
constexpr const char* kRunEnd = "      </w:pict>\n    </w:r>\n";

std::int32_t Top(const Shape& s) { return std::min(s.y1, s.y2); }
std::int32_t Bottom(const Shape& s) { return std::max(s.y1, s.y2); }

// Line widths as EMU; a width that is not a number draws a hairline.
long long WidthEMU(double points)
{
    if (!std::isfinite(points) || points < 0) return 0;
    return PointsToEMU(std::min(points, 1584.0));
}

long long ZIndex(std::int32_t zord) { return std::max<long long>(1, 100000LL - zord); }

// The packed colour (red in the low byte) as "#rrggbb".
std::string VMLColour(std::int32_t packed)
{
    static const char digits[] = "0123456789abcdef";
    const std::uint32_t p = std::uint32_t(packed);
    const unsigned char rgb[3] = {static_cast<unsigned char>(p & 0xFF), static_cast<unsigned char>((p >> 8) & 0xFF),
                                  static_cast<unsigned char>((p >> 16) & 0xFF)};
    std::string s = "#";
    for (unsigned char c : rgb) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 0xF]);
    }
    return s;
}

std::string Pt(long long twips, int decimals) { return Fixed(double(twips) * 0.05, decimals); }

}  // namespace shape_walk

namespace sw = shape_walk;

ShapeRecords WithoutTableRules(const ShapeRecords& records, const TableRuleGrid* rules)
{
    ShapeRecords kept;
    std::vector<Shape> polygon;
    std::vector<TrivialDrawerReceiver::Point> corners;
    auto closePolygon = [&] {
        if (polygon.empty()) return;
        corners.clear();
        for (std::size_t k = 1; k < polygon.size(); ++k) corners.emplace_back(polygon[k].x1 / 20.0, polygon[k].y1 / 20.0);
        if (corners.size() >= 3 && !(rules && rules->Covers(corners)))
            for (const Shape& r : polygon) kept.Insert(r);
        polygon.clear();
    };
    for (ShapeIterator it = records.First(); !it.IsEnd(); it.MovePrev()) {
        const Shape& s = it.Validate();
        switch (s.type) {
        case ShapeType::Segment:
            closePolygon();
            if (!(rules && rules->OnBorder(s.x1 / 20.0, s.y1 / 20.0, s.x2 / 20.0, s.y2 / 20.0))) kept.Insert(s);
            break;
        case ShapeType::PolygonStart:
            closePolygon();
            polygon.push_back(s);
            break;
        case ShapeType::PolygonPoint:
        case ShapeType::PolygonEnd:
            // A point without its start record is no object.
            if (!polygon.empty()) polygon.push_back(s);
            if (s.type == ShapeType::PolygonEnd) closePolygon();
            break;
        }
    }
    closePolygon();
    return kept;
}

bool PDF2Document::IsShapeInZone(int zone, const Shape& shape) const
{
    const int t = int(std::trunc(shape.y1 * 0.05));
    const int top = int(std::trunc(sw::Top(shape) * 0.05)), bottom = int(std::trunc(sw::Bottom(shape) * 0.05));
    if (zone < 0) return false;
    if (zone == 1) return IsInHeaderZone(t) && IsInHeaderZone(top);
    if (zone >= 2) return IsInFooterZone(bottom) && (zone != 3 || !IsInHeaderZone(t));
    // The body: what lies outside the zones the page has (all zones when
    // they are assumed).
    const double h = GetHeaderExtent();
    const double f = GetFooterExtent();
    const bool header = options.AlwaysUseHeaderFooterBands || (pageContent && pageContent->headerFound);
    const bool footer = options.AlwaysUseHeaderFooterBands || (pageContent && pageContent->footerFound);
    if (header && h != 0 && sw::Top(shape) * 0.05 < h) return false;
    if (footer && f != 0 && sw::Bottom(shape) * 0.05 > pageHeight - f) return false;
    return true;
}

void PDF2Document::WriteBandShapes(int band, bool vml, TextOut& out)
{
    if (!shapesInFlow || shapes.IsEnd()) return;
    ShapeIterator walk = shapes;
    const int zone = band == 1 ? 1 : options.WriteHeader && headerSize > 0 ? 3 : 2;
    if (vml) {
        WriteShapes(walk, -1, -1, true, out, false, zone);
        return;
    }
    TextOut unused;
    WriteShapes(walk, -1, -1, false, unused, false, zone);
}

namespace {

// The first picture the page writer places in the body among the
// paragraph's tokens (the chain from its first token while they share its
// kind and group) and the token after them; a picture anchor is its own.
// The walk is bounded by the paragraph, so that the page's walks stay
// linear in its tokens.
const Token* FirstPlacedPicture(const Token* chain)
{
    for (const Token* t = chain; t; t = t->next) {
        if (t->type == bitmapToken && t->use && t->headerFooter == 0) return t;
        if (t != chain && (t->type != chain->type || t->groupId != chain->groupId)) break;
    }
    return nullptr;
}

bool PolygonOverlapsPicture(const Shape& start, const Token& picture)
{
    // Whole points; an end of either range inside the other, bounds
    // included, is an overlap.
    auto whole = [](double v) { return std::isfinite(v) ? std::trunc(std::clamp(v, -1e9, 1e9)) : 0.0; };
    const double l = whole(start.x1 * 0.05), r = whole(start.x2 * 0.05);
    const double t = whole(start.y1 * 0.05), b = whole(start.y2 * 0.05);
    const double pl = whole(picture.x1), pr = whole(picture.x2);
    const double pt = whole(std::min(picture.y1, picture.y2)), pb = whole(std::max(picture.y1, picture.y2));
    auto overlaps = [](double a0, double a1, double b0, double b1) {
        auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
        return in(a0, b0, b1) || in(a1, b0, b1) || in(b0, a0, a1) || in(b1, a0, a1);
    };
    return overlaps(l, r, pl, pr) && overlaps(t, b, pt, pb);
}

}  // namespace

void PDF2Document::WriteShapes(ShapeIterator& shapeIt, int textZord, int yLimit, bool vmlOutput, TextOut& vmlStream,
                               bool ignoreTextZord, int zoneMode, const Token* paragraphTokens)
{
    const int zone = !options.HeaderFooterOnSinglePage && pageNo == 1 ? -1 : zoneMode;
    int paragraphTop = int(std::trunc(previousY + yOffset));
    if (options.MarginsMode == 0 || options.MarginsMode == 2) paragraphTop += PointsToTwips(marginTop);
    const bool byParagraph = ShapesByParagraph() && exactLayout && zone <= 0;
    TextOut& out = vmlOutput ? vmlStream : GetRTFBodyStream();

    long long shapeNumber = 0;
    // The open polygon: its point count (0: none), box, anchoring and the
    // shape as far as it is written; it reaches the output only complete.
    std::int32_t polygonCount = 0, cornersSeen = 0;
    bool skippingPolygon = false;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool polygonByParagraph = false;
    TextOut polygon;
    std::string path;
    std::int32_t maxDx = 0, maxDy = 0;
    // The polyline buffer and its box.
    std::array<std::pair<std::int32_t, std::int32_t>, sw::kPolylinePoints> points;
    std::size_t buffered = 0;
    std::int32_t bl = 0, bt = 0, br = 0, bb = 0;
    std::pair<std::int32_t, std::int32_t> bufferEnd{0, 0};
    bool lastZonePassed = true;
    // The image overlap gate: the last drawing order it tested and the
    // paragraph's first placed picture (looked up once).
    std::int32_t lastGateZord = INT32_MIN;
    const Token* picture = nullptr;
    bool pictureLooked = false;

    // Page limits: after kMaxShapes shapes on a page the rest is left out.
    auto room = [&] {
        if (pageShapesWritten < kMaxShapes) return true;
        ++pageShapesLeftOut;
        return false;
    };
    auto rel = [&](std::int32_t y, bool para) { return para ? y - paragraphTop : y; };

    auto writeLine = [&](const Shape& s) {
        if (!room()) return;
        const int y1 = rel(s.y1, byParagraph), y2 = rel(s.y2, byParagraph);
        TextOut o;
        if (!vmlOutput) {
            // The box is written with left above right and top above bottom;
            // the flips give the line its direction.
            o << "\n{\\shp {\\*\\shpinst" << "\\shpleft" << std::min(s.x1, s.x2) << "\\shptop" << std::min(y1, y2)
              << "\\shpright" << std::max(s.x1, s.x2) << "\\shpbottom" << std::max(y1, y2)
              << (byParagraph ? sw::kByParagraph : sw::kByPage) << s.zord << "\\shplid" << shapeNumber
              << "{\\sp{\\sn shapeType}{\\sv 20}}";
            if ((s.x2 < s.x1) != (y2 < y1)) o << "{\\sp{\\sn fFlipV}{\\sv 1}}";
            o << "{\\sp{\\sn fBehindDocument}{\\sv 1}}" << "{\\sp{\\sn lineColor}{\\sv " << s.colorOrCount << "}}"
              << "{\\sp{\\sn lineWidth}{\\sv " << sw::WidthEMU(s.lineWidth) << "}}\n}}";
        } else {
            o << sw::kRunHead << "       <v:polyline style=\"position:absolute;z-index:-" << sw::ZIndex(s.zord)
              << ";mso-position-horizontal:absolute;mso-position-horizontal-relative:page;"
                 "mso-position-vertical:absolute;mso-position-vertical-relative:"
              << (byParagraph ? "paragraph" : "page") << "\" points=\"" << sw::Pt(s.x1, 2) << "pt," << sw::Pt(y1, 2)
              << "pt," << sw::Pt(s.x2, 2) << "pt," << sw::Pt(y2, 2) << "pt\" coordsize=\""
              << std::max<long long>(1, std::llabs(static_cast<long long>(s.x2) - s.x1)) << ","
              << std::max<long long>(1, std::llabs(static_cast<long long>(s.y2) - s.y1))
              << "\" o:allowincell=\"f\" filled=\"f\" strokecolor=\"" << sw::VMLColour(s.colorOrCount)
              << "\" strokeweight=\"" << sw::WidthEMU(s.lineWidth) << "\">\n"
              << "         <v:path arrowok=\"t\" /> \n";
            if (!byParagraph) o << "         <w10:wrap anchorx=\"page\" anchory=\"page\" /> \n";
            o << "       </v:polyline>\n" << sw::kRunEnd;
        }
        out << o.text;
        ++shapeNumber;
        ++pageShapesWritten;
    };

    // The buffered points and the end point as one polyline, colour, width
    // and drawing order of the last segment.
    auto writePolyline = [&](std::int32_t endX, std::int32_t endY, const Shape& last) {
        const std::size_t n = buffered + 1;
        buffered = 0;
        if (!room()) return;
        bl = std::min(bl, endX), br = std::max(br, endX), bt = std::min(bt, endY), bb = std::max(bb, endY);
        TextOut o;
        if (!vmlOutput) {
            o << "\n\n{\\shp {\\*\\shpinst" << "\\shpleft" << bl << "\\shptop" << rel(bt, byParagraph) << "\\shpright"
              << br << "\\shpbottom" << rel(bb, byParagraph) << (byParagraph ? sw::kByParagraph : sw::kByPage) << last.zord
              << "\\shplid" << shapeNumber << "\n{\\sp{\\sn shapeType}{\\sv 0}}" << "{\\sp{\\sn fFlipH}{\\sv 0}}"
              << "{\\sp{\\sn fFlipV}{\\sv 0}}" << "{\\sp{\\sn geoRight}{\\sv " << br - bl << "}}"
              << "{\\sp{\\sn geoBottom}{\\sv " << bb - bt << "}}" << "{\\sp{\\sn shapePath}{\\sv 4}}"
              << "\n{\\sp{\\sn pVerticies}{\\sv 8;" << static_cast<long long>(n) << ";";
            for (std::size_t k = 0; k + 1 < n; ++k)
                o << "(" << points[k].first - bl << "," << points[k].second - bt << ");";
            o << "(" << endX - bl << "," << endY - bt << ")}}" << "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;"
              << static_cast<long long>(2 * n + 1) << ";16384;45824;";
            for (std::size_t k = 1; k < n; ++k) o << "1;45824;";
            o << "32768}}" << "\n{\\sp{\\sn fFillOK}{\\sv 1}}" << "{\\sp{\\sn fFilled}{\\sv 0}}"
              << "{\\sp{\\sn lineWidth}{\\sv " << sw::WidthEMU(last.lineWidth) << "}}" << "{\\sp{\\sn lineType}{\\sv 0}}";
            if (n == 3) o << "{\\sp{\\sn lineJoinStyle}{\\sv 0}}";
            o << "{\\sp{\\sn fBehindDocument}{\\sv 1}}" << "{\\sp{\\sn lineColor}{\\sv " << last.colorOrCount
              << "}}\n}}";
        } else {
            o << sw::kRunHead << "       <v:polyline style=\"position:absolute;z-index:-" << sw::ZIndex(last.zord)
              << ";mso-position-horizontal:absolute;mso-position-horizontal-relative:page;"
                 "mso-position-vertical:absolute;mso-position-vertical-relative:"
              << (byParagraph ? "paragraph" : "page") << "\" points=\"";
            std::int32_t dx = 0, dy = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const auto [x, y] = k + 1 < n ? points[k] : std::pair<std::int32_t, std::int32_t>(endX, endY);
                o << (k ? "," : "") << sw::Pt(x, 2) << "pt," << sw::Pt(rel(y, byParagraph), 2) << "pt";
                dx = std::max(dx, x - bl);
                dy = std::max(dy, y - bt);
            }
            o << "\" coordsize=\"" << std::max(1, dx) << "," << std::max(1, dy)
              << "\" o:allowincell=\"f\" filled=\"f\" strokecolor=\"" << sw::VMLColour(last.colorOrCount)
              << "\" strokeweight=\"" << sw::WidthEMU(last.lineWidth) << "\">\n"
              << "         <v:stroke joinstyle=\"bevel\" /> \n"
              << "         <w10:wrap anchorx=\"page\" anchory=\"" << (byParagraph ? "paragraph" : "page")
              << "\" /> \n"
              << "         <v:path arrowok=\"t\" /> \n"
              << "       </v:polyline>\n" << sw::kRunEnd;
        }
        out << o.text;
        ++shapeNumber;
        ++pageShapesWritten;
    };

    // Points left in the buffer when their chain is cut (a segment of it
    // skipped, the list's end) end at the last buffered segment's end.
    Shape lastBuffered(0, 0, 0, 0, 0, ShapeType::Segment, 0, 0);
    auto flushBuffer = [&] {
        if (buffered > 0) writePolyline(bufferEnd.first, bufferEnd.second, lastBuffered);
        buffered = 0;
    };

    auto segment = [&](Shape& s) {
        const bool join = zone < 0 && JoinsNextSegment(shapeIt, false);
        if (join || buffered > 0) {
            if (buffered < sw::kPolylinePoints) {
                if (buffered == 0) {
                    bl = std::min(s.x1, s.x2), br = std::max(s.x1, s.x2);
                    bt = std::min(s.y1, s.y2), bb = std::max(s.y1, s.y2);
                } else {
                    bl = std::min({bl, s.x1, s.x2}), br = std::max({br, s.x1, s.x2});
                    bt = std::min({bt, s.y1, s.y2}), bb = std::max({bb, s.y1, s.y2});
                }
                points[buffered++] = {s.x1, s.y1};
                bufferEnd = {s.x2, s.y2};
                lastBuffered = s;
                if (join) return;
            }
            writePolyline(s.x2, s.y2, s);
            return;
        }
        writeLine(s);
    };

    auto polygonStart = [&](const Shape& s) {
        polygonCount = s.colorOrCount;
        cornersSeen = 0;
        left = s.x1, right = s.x2, top = s.y1, bottom = s.y2;
        polygonByParagraph = byParagraph && !(s.y2 * 0.05 > pageHeight - 10);
        polygon.text.clear();
        const int t = rel(top, polygonByParagraph), b = rel(bottom, polygonByParagraph);
        if (!vmlOutput) {
            polygon << "\n\n{\\shp {\\*\\shpinst" << "\\shpleft" << left << "\\shptop" << t << "\\shpright" << right
                    << "\\shpbottom" << b << (polygonByParagraph ? sw::kByParagraph : sw::kByPage) << s.zord << "\\shplid"
                    << shapeNumber << "\n{\\sp{\\sn shapeType}{\\sv 0}}" << "{\\sp{\\sn fFlipH}{\\sv 0}}"
                    << "{\\sp{\\sn fFlipV}{\\sv 0}}" << "{\\sp{\\sn geoRight}{\\sv " << right - left << "}}"
                    << "{\\sp{\\sn geoBottom}{\\sv " << bottom - top << "}}" << "\n{\\sp{\\sn pVerticies}{\\sv 8;"
                    << polygonCount << ";";
        } else {
            polygon << sw::kRunHead << "       <v:shape style=\"position:absolute;margin-left:" << sw::Pt(left, 1)
                    << "pt;margin-top:" << sw::Pt(t, 1) << "pt;width:" << sw::Pt(static_cast<long long>(right) - left, 1)
                    << "pt;height:" << sw::Pt(std::llabs(static_cast<long long>(bottom) - top), 1) << "pt;"
                    << "z-index:-" << sw::ZIndex(s.zord) << ";"
                    << (polygonByParagraph
                            ? "mso-position-horizontal-relative:page;mso-position-vertical-relative:paragraph"
                            : " mso-position-horizontal-relative:page;mso-position-vertical-relative:page");
            path.clear();
            maxDx = maxDy = 0;
        }
    };

    auto polygonPoint = [&](const Shape& s) {
        ++cornersSeen;
        const std::int32_t dx = s.x1 - left, dy = s.y1 - top;
        if (!vmlOutput) {
            polygon << "(" << dx << "," << dy << ");";
            return;
        }
        maxDx = std::max(maxDx, dx);
        maxDy = std::max(maxDy, dy);
        if (path.empty()) {
            path = "m" + std::to_string(dx) + "," + std::to_string(dy) + "l";
            return;
        }
        if (path.back() != 'l') path += ",";
        path += std::to_string(dx) + "," + std::to_string(dy);
    };

    auto polygonEnd = [&](const Shape& s) {
        const std::int32_t count = polygonCount;
        polygonCount = 0;
        // A polygon whose corners are not the number its start record
        // gives is not written: its vertex list would not read.
        if (cornersSeen + 1 != count) return;
        if (!room()) return;
        if (vmlOutput) {
            // The last corner closes the path unless it repeats the first.
            const std::string corner = std::to_string(s.x1 - left) + "," + std::to_string(s.y1 - top);
            if (path.empty()) {
                path = "m" + corner;
            } else if (path.compare(1, corner.size() + 1, corner + "l") != 0) {
                if (path.back() != 'l') path += ",";
                path += corner;
            }
            maxDx = std::max(maxDx, s.x1 - left);
            maxDy = std::max(maxDy, s.y1 - top);
        }
        if (!vmlOutput) {
            polygon << "(" << s.x1 - left << "," << s.y1 - top << ")}}" << "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;"
                    << 2LL * count + 1 << ";16384;45824;";
            for (std::int32_t k = 1; k < count; ++k) polygon << "1;45824;";
            polygon << "32768}}" << "\n{\\sp{\\sn fFillOK}{\\sv 1}}" << "{\\sp{\\sn fFilled}{\\sv 1}}"
                    << "{\\sp{\\sn fillColor}{\\sv " << s.colorOrCount << "}}" << "{\\sp{\\sn fLine}{\\sv 0}}"
                    << "{\\sp{\\sn lineType}{\\sv 0}}" << "{\\sp{\\sn fBehindDocument}{\\sv 1}}"
                    << "{\\sp{\\sn lineColor}{\\sv 0}}\n}}";
        } else {
            polygon << "\" coordsize=\"" << std::max(1, maxDx) << "," << std::max(1, maxDy)
                    << "\" o:allowincell=\"f\" path=\"" << path << "xe\" fillcolor=\"" << sw::VMLColour(s.colorOrCount)
                    << "\" stroked=\"f\">\n"
                    << "         <v:path arrowok=\"t\" /> \n"
                    << "         <w10:wrap anchorx=\"page\"" << (polygonByParagraph ? "" : " anchory=\"page\"")
                    << " /> \n"
                    << "       </v:shape>\n" << sw::kRunEnd;
        }
        out << polygon.text;
        polygon.text.clear();
        ++shapeNumber;
        ++pageShapesWritten;
    };

    while (!shapeIt.IsEnd()) {
        Shape& s = shapeIt.Validate();
        const bool starts = s.type == ShapeType::Segment || s.type == ShapeType::PolygonStart;
        // Zone filter: point records go with their start record.
        if (zone >= 0 && exactLayout && starts) lastZonePassed = IsShapeInZone(zone, s);
        if (zone >= 0 && exactLayout && !lastZonePassed) {
            flushBuffer();
            polygonCount = 0;
            shapeIt.MovePrev();
            continue;
        }
        // Drawing-order gate: the text about to be written comes first.
        if (exactLayout && !ignoreTextZord && options.WriterFlagI && textZord >= 0 && s.zord >= textZord) break;
        // The y limit: objects below it wait for later paragraphs.
        if ((zone < 0 || (zone == 0 && lastZonePassed)) && byParagraph && yLimit >= 0 && polygonCount == 0 &&
            buffered == 0 && starts && sw::Top(s) > yLimit)
            break;
        // Image overlap gate: a polygon painted after the paragraph's
        // picture and lying on it waits until the picture is written.
        if (paragraphTokens && s.zord != lastGateZord) {
            lastGateZord = s.zord;
            if (s.type == ShapeType::PolygonStart && byParagraph && !(s.y2 * 0.05 > pageHeight - 10)) {
                if (!pictureLooked) picture = FirstPlacedPicture(paragraphTokens), pictureLooked = true;
                if (picture && picture->drawOrder < s.zord && PolygonOverlapsPicture(s, *picture)) break;
            }
        }
        switch (s.type) {
        case ShapeType::Segment:
            // A polygon cut short is not written.
            polygonCount = 0;
            skippingPolygon = false;
            segment(s);
            break;
        case ShapeType::PolygonStart:
            flushBuffer();
            skippingPolygon = s.colorOrCount <= 0;
            polygonCount = 0;
            if (!skippingPolygon) polygonStart(s);
            break;
        case ShapeType::PolygonPoint:
            if (polygonCount > 0 && !skippingPolygon) polygonPoint(s);
            break;
        case ShapeType::PolygonEnd:
            if (polygonCount > 0 && !skippingPolygon) polygonEnd(s);
            polygonCount = 0;
            skippingPolygon = false;
            break;
        }
        shapeIt.MovePrev();
    }
    flushBuffer();
}

}  // namespace Corvane::Morx
