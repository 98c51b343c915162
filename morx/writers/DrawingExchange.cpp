/*
 * Turns a page's strokes and fills into a text drawing of tagged groups, with lines as LWPOLYLINE
 * entities and fills as solid HATCH entities. Shapes are read from the page's shape list one by
 * one and collected in a DrawingExchangeEntities object, which converts points to inches or
 * millimetres and appends each finished entity to its text. Line segments gather in a pending
 * polyline there, and a flush must write it out before the text, the counts or the extents are
 * read. The finished entity text is then set between the header, tables, blocks and objects that
 * refer to it by handle and layer name. Nothing is written to disk until the whole document has
 * been built in memory.
 */
#include "morx/writers/DrawingExchange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "morx/AsyncDraw.h"
#include "bast/Error.h"
#include "morx/Draw.h"
#include "morx/Page.h"
#include "morx/Shapes.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

namespace {

// One point is 1/72 inch, or 25.4/72 millimetres, so 72 points give 1 inch or 25.4 mm.
constexpr double kInchesPerPoint = 0.0138888888888889;
constexpr double kMillimetresPerPoint = 0.352777777777778;

struct Rgb {
    std::uint8_t r, g, b;
};

// The standard palette of colour numbers 1 to 255: the seven named colours
// and two grays, 24 hues in steps of 15 degrees at five brightness levels,
// each full and pale, and six grays.
std::array<Rgb, 255> MakePalette()
{
    std::array<Rgb, 255> p{};
    const Rgb named[9] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},  {0, 0, 255},
                          {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 9; ++i) p[i] = named[i];
    const double levels[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    // Ten numbers share a hue, and within them even steps are full and odd steps pale. Number 31
    // has hue 2 (30 degrees), step 1 and level 1.0: h is 0.5, so c is {1, 0.5, 0}, and the pale
    // form gives 255, 191, 127 after truncation.
    for (int n = 10; n <= 249; ++n) {
        const int hue = (n - 10) / 10, step = (n - 10) % 10;
        const double v = 255.0 * levels[step / 2];
        const bool pale = step % 2 == 1;
        // The hue's channels at full saturation, 0..1.
        const double h = hue * 15.0 / 60.0;
        // The sector is the 60-degree part of the colour circle. In each one, one channel is full,
        // one is zero, and the third rises or falls with f.
        const int sector = int(h) % 6;
        const double f = h - std::floor(h);
        double c[3];
        switch (sector) {
        case 0: c[0] = 1, c[1] = f, c[2] = 0; break;
        case 1: c[0] = 1 - f, c[1] = 1, c[2] = 0; break;
        case 2: c[0] = 0, c[1] = 1, c[2] = f; break;
        case 3: c[0] = 0, c[1] = 1 - f, c[2] = 1; break;
        case 4: c[0] = f, c[1] = 0, c[2] = 1; break;
        default: c[0] = 1, c[1] = 0, c[2] = 1 - f; break;
        }
        std::uint8_t out[3];
        // A pale channel runs from half of v up to v instead of from 0, which mixes the hue with
        // an equal part of gray.
        for (int k = 0; k < 3; ++k) out[k] = std::uint8_t(pale ? v * (0.5 + 0.5 * c[k]) : v * c[k]);
        // Colour numbers start at 1 and the array at 0, so number n sits at n - 1. The grays that
        // follow fill indices 249 to 254, which are numbers 250 to 255.
        p[n - 1] = {out[0], out[1], out[2]};
    }
    const std::uint8_t grays[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i) p[249 + i] = {grays[i], grays[i], grays[i]};
    return p;
}

const std::array<Rgb, 255>& Palette()
{
    // Built on the first call and kept, since the nearest-colour search reads the whole table for
    // each coloured entity.
    static const std::array<Rgb, 255> palette = MakePalette();
    return palette;
}

// Formats a number with three decimals. A small negative such as -0.0004 rounds to "-0.000", which
// is turned into "0.000" so that zero has a single spelling.
std::string Real(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    if (s == "-0.000") s = "0.000";
    return s;
}

// Builds one group: the code right-aligned in three characters on its own line, then the value on
// the next. Group(5, "1F") gives "  5", a line break, "1F" and a line break. A value must not
// contain a line break itself, or the pairing of codes and values shifts for the rest of the file.
std::string Group(int code, const std::string& value)
{
    char head[16];
    std::snprintf(head, sizeof head, "%3d\n", code);
    return head + value + "\n";
}

std::string Hex(std::uint64_t v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v));
    return buffer;
}

// Drops the alpha byte and keeps red, green and blue as one number: 0xFF336699 becomes 0x336699,
// written in decimal as 3368601.
std::uint32_t TrueColor(std::uint32_t argb) { return argb & 0xFFFFFFu; }

// An entity's colour groups: the nearest colour number and the true
// colour, a fill's true colour right-aligned in a field of eleven
// characters. A fill names its nearest colour number too, not 0 ("by
// block"): a reader that knows no true colours (LibreOffice) paints a fill
// of colour 0 black.
std::string ColorGroups(std::uint32_t argb, bool hatch)
{
    const std::uint8_t r = std::uint8_t(argb >> 16), g = std::uint8_t(argb >> 8), b = std::uint8_t(argb);
    if (hatch) {
        char field[16];
        std::snprintf(field, sizeof field, "%11u", unsigned(TrueColor(argb)));
        return Group(62, std::to_string(GetNearestColorIndex(r, g, b))) + " 420\n" + field + "\n";
    }
    return Group(62, std::to_string(GetNearestColorIndex(r, g, b))) + " 420\n" + std::to_string(TrueColor(argb)) +
           "\n";
}

// One NaN or infinite coordinate is enough to reject the list; an empty list passes.
bool AllFinite(const std::vector<std::pair<double, double>>& points)
{
    for (const auto& [x, y] : points)
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
    return true;
}

}  // namespace

// Linear search by straight-line distance in RGB. The comparison is strict, so of equal entries
// the lowest number wins: pure red is in the table as both 1 and 10 and gives 1. White, number 7,
// is the starting answer and stands unless an entry is closer than 255.
int GetNearestColorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    double best = 255;
    int result = 7;
    const auto& p = Palette();
    for (int i = 0; i < 255; ++i) {
        const double dr = double(p[i].r) - red, dg = double(p[i].g) - green, db = double(p[i].b) - blue;
        const double d = std::sqrt(dr * dr + dg * dg + db * db);
        if (d < best) best = d, result = i + 1;
    }
    return result;
}

// The scale is fixed here for all entities. Handles count up from firstHandle, one for each entity
// really written.
DrawingExchangeEntities::DrawingExchangeEntities(const DrawingExchangeSettings& s, double height,
                                                 std::uint64_t firstHandle)
    : settings(s),
      unit(s.metric ? kMillimetresPerPoint : kInchesPerPoint),
      pageHeight(height),
      entityHandle(firstHandle)
{
}

double DrawingExchangeEntities::X(double x) const { return x * unit + settings.offsetX; }
// Flips the vertical axis: page y grows downwards from the top edge, drawing y upwards from the
// bottom. On a page 792 points high, y = 72 in inches gives (792 - 72) / 72 = 10 before the
// offset, which is already in drawing units and is not scaled.
double DrawingExchangeEntities::Y(double y) const { return (pageHeight - y) * unit + settings.offsetY; }

// Writes one closed polygon as a solid hatch. Fewer than three corners enclose no area and are
// ignored without being counted as dropped.
void DrawingExchangeEntities::AddPolygon(const std::vector<std::pair<double, double>>& corners, std::uint32_t color)
{
    // The pending polyline was drawn before this fill, so it has to reach the text first;
    // otherwise the fill would come under a line it should cover.
    Flush();
    if (corners.size() < 3) return;
    // X(0) and Y(0) also bring in the offsets and the page height, so a setting that is not finite
    // drops the entity just as a bad corner does.
    if (!AllFinite(corners) || !std::isfinite(X(0)) || !std::isfinite(Y(0))) {
        ++dropped;
        return;
    }
    // The handle is written with its decimal digits, though handles are read as hexadecimal.
    // Handles 109 and 110 are thus read as 0x109 and 0x110: still distinct and rising, with gaps
    // between them. DrawingExchangeFile relies on this same spelling when it works out the next
    // free handle.
    std::string e = "  0\nHATCH\n" + Group(5, std::to_string(entityHandle)) + Group(8, "H") + Group(6, "CONTINUOUS") +
                    " 100\nAcDbEntity\n";
    if (settings.writeColors) e += ColorGroups(color, true);
    e += " 100\nAcDbHatch\n";
    e += " 10\n0.0\n 20\n0.0\n 30\n0.0\n210\n0.0\n220\n0.0\n230\n1.0\n  2\nSOLID\n";
    e += " 70\n1\n 71\n0\n 91\n1\n 92\n1\n" + Group(93, std::to_string(corners.size()));
    // Each edge is written with both its end points. The modulo leads the last corner back to the
    // first, so a triangle gives the edges 0-1, 1-2 and 2-0, matching the edge count written
    // above.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        e += " 72\n1\n" + Group(10, Real(X(a.first))) + Group(20, Real(Y(a.second))) + Group(11, Real(X(b.first))) +
             Group(21, Real(Y(b.second)));
        Extend(X(a.first), Y(a.second));
    }
    e += " 97\n0\n 75\n0\n 76\n1\n 98\n0\n";
    text += e;
    // Advanced only once the entity is in the text, so NextHandle() - 1 is the handle of the last
    // entity written and a dropped one uses up no handle.
    ++entityHandle;
    ++entities;
}

// Adds segments, joining those that meet. Without joinPaths a line never runs on from an earlier
// call, but segments within one call are still joined. The last polyline stays pending when this
// returns.
void DrawingExchangeEntities::AddStroke(const std::vector<StrokeSegment>& segments, std::uint32_t color,
                                        double width)
{
    if (!settings.joinPaths) Flush();
    for (const StrokeSegment& s : segments) {
        // The end points are compared exactly, with no tolerance. A polyline has one colour and
        // one width, so a change in either starts a new one, as does reaching the point limit; in
        // that case the new line starts where the old one ended and leaves no gap.
        const bool continues = !points.empty() && points.back().first == s.x1 && points.back().second == s.y1 &&
                               lineColor == color && lineWidth == width && points.size() < kMaxPolylinePoints;
        if (!continues) {
            // Must run before lineColor and lineWidth are set below, because the polyline being
            // written still takes its colour and width from them.
            Flush();
            points.emplace_back(s.x1, s.y1);
        }
        points.emplace_back(s.x2, s.y2);
        lineColor = color;
        lineWidth = width;
    }
}

// Here the caller decides whether the segment goes on from the last one; coordinates, colour and
// width are not compared. When it does, the segment's own start point is ignored, and the polyline
// takes the colour and width of the segment added last.
void DrawingExchangeEntities::AddChainSegment(const StrokeSegment& segment, std::uint32_t color, double width,
                                              bool continues)
{
    if (!continues || points.empty()) {
        Flush();
        points.emplace_back(segment.x1, segment.y1);
    } else if (points.size() >= kMaxPolylinePoints) {
        // A full polyline is split. Its last point is copied before Flush clears the list and then
        // opens the next polyline, so the two parts touch.
        const std::pair<double, double> last = points.back();
        Flush();
        points.push_back(last);
    }
    points.emplace_back(segment.x2, segment.y2);
    lineColor = color;
    lineWidth = width;
}

// Walks the shape list from the iterator's position and passes each shape on. With textZord at 0
// or above it stops at the first shape of that order or higher and leaves the iterator there; a
// negative value means no limit. With joinPaths a chain already begun is finished first, so that
// it is not cut in two. The caller must call Flush afterwards, as a chain may still be open.
void WriteShapeEntities(ShapeIterator& it, DrawingExchangeEntities& out, int textZord, bool joinPaths)
{
    // The chain in progress: the next segment goes on from the open
    // polyline.
    bool continues = false;
    bool inPolygon = false;
    std::vector<std::pair<double, double>> corners;
    while (!it.IsEnd()) {
        const Shape& s = it.Validate();
        if (textZord >= 0 && s.zord >= textZord && !(joinPaths && continues)) break;
        switch (s.type) {
        case ShapeType::Segment: {
            inPolygon = false;
            // Asked while the iterator still stands on this segment, before MovePrev at the end of
            // the loop.
            const bool join = JoinsNextSegment(it, joinPaths);
            // Shape coordinates are twentieths of a point, so 1440 becomes 72 points. The line
            // width is passed on undivided.
            out.AddChainSegment({s.x1 / 20.0, s.y1 / 20.0, s.x2 / 20.0, s.y2 / 20.0}, UnpackShapeColor(s.colorOrCount),
                                s.lineWidth, continues);
            if (!join) out.Flush();
            continues = join;
            break;
        }
        case ShapeType::PolygonStart:
            // An open chain is not written here: AddPolygon flushes it, or the next segment does
            // because it arrives with continues false.
            continues = false;
            // In a start record colorOrCount is a count, and a polygon with none is skipped up to
            // its end. In the end record the same field holds the colour.
            inPolygon = s.colorOrCount > 0;
            corners.clear();
            break;
        case ShapeType::PolygonPoint:
            if (inPolygon) corners.emplace_back(s.x1 / 20.0, s.y1 / 20.0);
            break;
        case ShapeType::PolygonEnd:
            if (inPolygon) {
                // The end record carries the last corner as well as the colour, so it adds a point
                // before the polygon is handed over.
                corners.emplace_back(s.x1 / 20.0, s.y1 / 20.0);
                out.AddPolygon(corners, UnpackShapeColor(s.colorOrCount));
            }
            inPolygon = false;
            corners.clear();
            break;
        }
        it.MovePrev();
    }
}

// Grows the box around all written points, in drawing units. The first point sets both corners, so
// the box does not wrongly take in the origin.
void DrawingExchangeEntities::Extend(double x, double y)
{
    if (!extended) {
        minX = maxX = x, minY = maxY = y;
        extended = true;
        return;
    }
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
}

// Returns false and leaves the arguments untouched when no point has been written yet.
bool DrawingExchangeEntities::GetExtents(double& x0, double& y0, double& x1, double& y1) const noexcept
{
    if (!extended) return false;
    x0 = minX, y0 = minY, x1 = maxX, y1 = maxY;
    return true;
}

// Ends the pending polyline. The points are cleared even if the polyline was too short or was
// dropped, so the next one starts empty.
void DrawingExchangeEntities::Flush()
{
    if (points.size() >= 2) WritePolyline();
    points.clear();
}

// Writes the pending points as one entity on layer P with a single width for its whole length. One
// bad point drops the entire polyline, which counts once however many points it had.
void DrawingExchangeEntities::WritePolyline()
{
    const double width = settings.zeroWidth ? 0.0 : lineWidth * unit;
    if (!AllFinite(points) || !std::isfinite(width) || !std::isfinite(X(0)) || !std::isfinite(Y(0))) {
        ++dropped;
        return;
    }
    std::string e = "  0\nLWPOLYLINE\n" + Group(5, std::to_string(entityHandle)) + " 100\nAcDbEntity\n" +
                    Group(8, "P") + " 100\nAcDbPolyline\n" + " 90\n     " + std::to_string(points.size()) + "\n" +
                    Group(43, Real(width));
    for (const auto& [x, y] : points) {
        e += Group(10, Real(X(x))) + Group(20, Real(Y(y)));
        Extend(X(x), Y(y));
    }
    if (settings.writeColors) e += ColorGroups(lineColor, false);
    text += e;
    ++entityHandle;
    ++entities;
}

void DrawingExchangeReceiver::OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color,
                                                double width)
{
    out.AddStroke(segments, color, width);
}

void DrawingExchangeReceiver::OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color)
{
    // Each polygon becomes a hatch of its own, with its own handle.
    for (const auto& p : polygons) out.AddPolygon(p, color);
}

// Puts the whole document together around the entity text. The entities must have been flushed,
// and pageHeight should be the height they were made with, since the page box is worked out
// through their UnitY.
std::string DrawingExchangeFile(const DrawingExchangeEntities& entities, double pageWidth, double pageHeight)
{
    // Structure handles (hexadecimal, below the entities' first handle read
    // as hexadecimal digits).
    enum : std::uint64_t {
        // The values run on from 0x10, so hDimstyleStandard, the last, is 0x2A and the highest.
        // The search for the next free handle starts from it; a new name added after it would have
        // to take its place there.
        hVport = 0x10, hLtype, hLayer, hStyle, hView, hUcs, hAppid, hDimstyle, hBlockRecord,
        hLtypeByBlock, hLtypeByLayer, hLtypeContinuous, hLayer0, hLayerH, hLayerP, hStyleStandard, hAppidAcad,
        hModelRecord, hPaperRecord, hModelBlock, hModelEnd, hPaperBlock, hPaperEnd, hDictionary, hGroups,
        hVportActive, hDimstyleStandard,
    };
    const std::string model = Hex(hModelRecord), paper = Hex(hPaperRecord);
    // The next free handle above the entities' (their decimal digits read as
    // hexadecimal) and the structure's.
    std::uint64_t last = hDimstyleStandard;
    if (entities.EntityCount() > 0) {
        // The last handle's decimal digits are read as hexadecimal, just as a reader will see
        // them: 109 gives 0x109, and the seed becomes 10A. With no entities the seed is 2B.
        const std::string digits = std::to_string(entities.NextHandle() - 1);
        last = std::max<std::uint64_t>(last, std::stoull(digits, nullptr, 16));
    }
    std::string s;
    s += Group(0, "SECTION") + Group(2, "HEADER");
    s += Group(9, "$ACADVER") + Group(1, "AC1015");
    // Readers size the drawing from its extents (LibreOffice refuses a file
    // without them): the page's box, widened to what the entities reach;
    // the limits are the page's.
    double x0 = entities.UnitX(0), y0 = entities.UnitY(pageHeight), x1 = entities.UnitX(pageWidth),
           y1 = entities.UnitY(0);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) x0 = y0 = x1 = y1 = 0;
    // Kept before the widening below, so the limits stay those of the page even when entities
    // reach beyond it.
    const double l0 = x0, m0 = y0, l1 = x1, m1 = y1;
    if (double ex0, ey0, ex1, ey1; entities.GetExtents(ex0, ey0, ex1, ey1)) {
        x0 = std::min(x0, ex0), y0 = std::min(y0, ey0);
        x1 = std::max(x1, ex1), y1 = std::max(y1, ey1);
    }
    s += Group(9, "$DWGCODEPAGE") + Group(3, "ANSI_1252");
    s += Group(9, "$EXTMIN") + Group(10, Real(x0)) + Group(20, Real(y0)) + Group(30, Real(0));
    s += Group(9, "$EXTMAX") + Group(10, Real(x1)) + Group(20, Real(y1)) + Group(30, Real(0));
    s += Group(9, "$LIMMIN") + Group(10, Real(l0)) + Group(20, Real(m0));
    s += Group(9, "$LIMMAX") + Group(10, Real(l1)) + Group(20, Real(m1));
    s += Group(9, "$HANDSEED") + Group(5, Hex(last + 1));
    // Drawing units: 4 millimetres, 1 inches.
    s += Group(9, "$INSUNITS") + Group(70, entities.Metric() ? "4" : "1");
    s += Group(9, "$MEASUREMENT") + Group(70, entities.Metric() ? "1" : "0");
    s += Group(0, "ENDSEC");

    // Wraps records into one symbol table. The count is passed by hand and has to agree with the
    // records given; extra holds groups that belong to the table itself and must come before its
    // first record.
    auto table = [&](const std::string& name, std::uint64_t h, int count, const std::string& records,
                     const std::string& extra = std::string()) {
        std::string t = Group(0, "TABLE") + Group(2, name) + Group(5, Hex(h)) + Group(330, "0") +
                        Group(100, "AcDbSymbolTable") + Group(70, std::to_string(count)) + extra + records +
                        Group(0, "ENDTAB");
        return t;
    };
    // The opening groups shared by the table records: type, own handle, the owning table's handle
    // and the two subclass markers. The owner must be the handle given to the surrounding table.
    auto record = [&](const std::string& type, std::uint64_t h, std::uint64_t owner, const std::string& subclass) {
        return Group(0, type) + Group(5, Hex(h)) + Group(330, Hex(owner)) + Group(100, "AcDbSymbolTableRecord") +
               Group(100, subclass);
    };
    auto ltype = [&](const std::string& name, std::uint64_t h, const std::string& description) {
        return record("LTYPE", h, hLtype, "AcDbLinetypeTableRecord") + Group(2, name) + Group(70, "0") +
               Group(3, description) + Group(72, "65") + Group(73, "0") + Group(40, "0.0");
    };
    auto layer = [&](const std::string& name, std::uint64_t h) {
        return record("LAYER", h, hLayer, "AcDbLayerTableRecord") + Group(2, name) + Group(70, "0") +
               Group(62, "7") + Group(6, "CONTINUOUS") + Group(370, "-3") + Group(390, "0");
    };
    s += Group(0, "SECTION") + Group(2, "TABLES");
    s += table("VPORT", hVport, 1,
               record("VPORT", hVportActive, hVport, "AcDbViewportTableRecord") + Group(2, "*ACTIVE") +
                   Group(70, "0") + Group(10, "0.0") + Group(20, "0.0") + Group(11, "1.0") + Group(21, "1.0") +
                   Group(12, "0.0") + Group(22, "0.0") + Group(40, "10.0") + Group(41, "1.0"));
    s += table("LTYPE", hLtype, 3,
               ltype("ByBlock", hLtypeByBlock, "") + ltype("ByLayer", hLtypeByLayer, "") +
                   ltype("CONTINUOUS", hLtypeContinuous, "Solid line"));
    // Hatches name layer H and polylines layer P, so both must be defined here under exactly those
    // names.
    s += table("LAYER", hLayer, 3, layer("0", hLayer0) + layer("H", hLayerH) + layer("P", hLayerP));
    s += table("STYLE", hStyle, 1,
               record("STYLE", hStyleStandard, hStyle, "AcDbTextStyleTableRecord") + Group(2, "Standard") +
                   Group(70, "0") + Group(40, "0.0") + Group(41, "1.0") + Group(50, "0.0") + Group(71, "0") +
                   Group(42, "2.5") + Group(3, "txt") + Group(4, ""));
    s += table("VIEW", hView, 0, "");
    s += table("UCS", hUcs, 0, "");
    s += table("APPID", hAppid, 1,
               record("APPID", hAppidAcad, hAppid, "AcDbRegAppTableRecord") + Group(2, "ACAD") + Group(70, "0"));
    // Written out rather than built with record, because a dimension style holds its handle in
    // group 105 instead of 5.
    s += table("DIMSTYLE", hDimstyle, 1,
               Group(0, "DIMSTYLE") + Group(105, Hex(hDimstyleStandard)) + Group(330, Hex(hDimstyle)) +
                   Group(100, "AcDbSymbolTableRecord") + Group(100, "AcDbDimStyleTableRecord") +
                   Group(2, "Standard") + Group(70, "0"),
               Group(100, "AcDbDimStyleTable") + Group(71, "1"));
    s += table("BLOCK_RECORD", hBlockRecord, 2,
               record("BLOCK_RECORD", hModelRecord, hBlockRecord, "AcDbBlockTableRecord") + Group(2, "*Model_Space") +
                   record("BLOCK_RECORD", hPaperRecord, hBlockRecord, "AcDbBlockTableRecord") +
                   Group(2, "*Paper_Space"));
    s += Group(0, "ENDSEC");

    // Writes a block's begin and end together, with nothing in between. Both name the block record
    // as owner, and the block's name must match that record's.
    auto block = [&](const std::string& name, std::uint64_t h, std::uint64_t end, const std::string& owner) {
        return Group(0, "BLOCK") + Group(5, Hex(h)) + Group(330, owner) + Group(100, "AcDbEntity") + Group(8, "0") +
               Group(100, "AcDbBlockBegin") + Group(2, name) + Group(70, "0") + Group(10, "0.0") + Group(20, "0.0") +
               Group(30, "0.0") + Group(3, name) + Group(1, "") + Group(0, "ENDBLK") + Group(5, Hex(end)) +
               Group(330, owner) + Group(100, "AcDbEntity") + Group(8, "0") + Group(100, "AcDbBlockEnd");
    };
    s += Group(0, "SECTION") + Group(2, "BLOCKS");
    s += block("*Model_Space", hModelBlock, hModelEnd, model);
    s += block("*Paper_Space", hPaperBlock, hPaperEnd, paper);
    s += Group(0, "ENDSEC");

    s += Group(0, "SECTION") + Group(2, "ENTITIES");
    s += entities.Text();
    s += Group(0, "ENDSEC");

    s += Group(0, "SECTION") + Group(2, "OBJECTS");
    // The root dictionary has one entry, ACAD_GROUP, which points by handle to the empty
    // dictionary written after it; that one in turn names the root as its owner.
    s += Group(0, "DICTIONARY") + Group(5, Hex(hDictionary)) + Group(330, "0") + Group(100, "AcDbDictionary") +
         Group(281, "1") + Group(3, "ACAD_GROUP") + Group(350, Hex(hGroups));
    s += Group(0, "DICTIONARY") + Group(5, Hex(hGroups)) + Group(330, Hex(hDictionary)) +
         Group(100, "AcDbDictionary") + Group(281, "1");
    s += Group(0, "ENDSEC");
    s += Group(0, "EOF");
    return s;
}

// Writes one page to one file and adds to warnings what was left out. Errors from drawing or from
// the file are passed on to the caller.
void WriteDrawingExchangeFile(Page& page, const DrawingExchangeSettings& settings, const std::wstring& path,
                              bool replace, std::vector<std::wstring>& warnings)
{
    const auto size = page.GetOriginalSize();
    // The page's findings become its shape list, whose objects are written
    // in drawing order.
    // The page's drawer turns its fills (holes kept) and strokes (cut by
    // the clip) into shapes; a page without one gives its findings.
    ShapeRecords shapes;
    std::size_t dropped = 0, leftOut = 0;
    std::shared_ptr<ShapeList> drawn;
    try {
        drawn = DrawPageShapes(page, nullptr, leftOut);
    } catch (const Bast::Errors& e) {
        const std::string code = e.LastCode();
        const std::string notAvailable = "operationNotAvailable";
        // An error whose code ends in operationNotAvailable means the page has no such drawer, and
        // drawn stays null for the other way below. Any other error is thrown on. The length is
        // tested first because the subtraction would wrap round for a shorter code.
        if (code.size() < notAvailable.size() || code.compare(code.size() - notAvailable.size(), notAvailable.size(), notAvailable) != 0)
            throw;
    }
    if (drawn) {
        shapes = ShapeRecords(std::move(drawn));
        if (leftOut > 0)
            warnings.push_back(L"the page has more than " + std::to_wstring(Draw::kMaxShapeRecords) +
                               L" shape records; the others are left out");
    } else {
        ShapeRecorder recorder(shapes);
        // The recorder fills shapes while the drawer runs, so its counts are read only after Draw
        // has returned.
        const std::shared_ptr<TrivialDrawer> drawer = page.CreateTrivialDrawer(false, true, &recorder);
        drawer->SetReportFills(true);
        drawer->Draw(nullptr);
        warnings.insert(warnings.end(), drawer->Warnings().begin(), drawer->Warnings().end());
        dropped = recorder.DroppedCount();
        if (recorder.LeftOutCount() > 0)
            warnings.push_back(L"the page has more than " + std::to_wstring(ShapeRecorder::kMaxRecords) +
                               L" shape records; the others are left out");
    }
    DrawingExchangeEntities entities(settings, size.height, kFirstEntityHandle);
    ShapeIterator it = shapes.First();
    // With -1 no shape ends the walk early, so the whole list is written.
    WriteShapeEntities(it, entities, -1, settings.joinPaths);
    // A chain left open by the last shape would otherwise be missing from the text, the extents
    // and the dropped count.
    entities.Flush();
    dropped += entities.DroppedCount();
    if (dropped > 0) warnings.push_back(std::to_wstring(dropped) + L" shapes with points that are not finite left out");
    const std::string text = DrawingExchangeFile(entities, size.width, size.height);
    File file(path, false, true, replace);
    file.Write(text.data(), text.size());
    file.Close();
}

// Gives each page its own name by putting the page number before the extension: "out/plan.dxf"
// with page 3 becomes "out/plan-3.dxf". A dot in a folder name is no extension, so "out.d/plan"
// becomes "out.d/plan-3". A single page keeps the path as given.
std::wstring DrawingExchangePagePath(const std::wstring& outputPath, int pageNo, bool several)
{
    if (!several) return outputPath;
    const std::size_t dot = outputPath.rfind(L'.');
    const std::size_t slash = outputPath.rfind(L'/');
    const std::wstring number = L"-" + std::to_wstring(pageNo);
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return outputPath + number;
    return outputPath.substr(0, dot) + number + outputPath.substr(dot);
}

void WriteDrawingExchangePages(const std::vector<PageSelection>& pages, const DrawingExchangeSettings& settings,
                               const std::wstring& outputPath, bool replace, std::vector<ConversionWarning>* warnings)
{
    // Counts the entries of the selection, including those without a page, so one real page beside
    // an empty entry still gets a numbered name.
    const bool several = pages.size() > 1;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].page) continue;
        std::vector<std::wstring> found;
        Page& page = *pages[i].page;
        WriteDrawingExchangeFile(page, settings, DrawingExchangePagePath(outputPath, page.GetPageNo(), several),
                                 replace, found);
        if (warnings)
            for (std::wstring& w : found) warnings->push_back({int(i + 1), std::move(w)});
    }
}

}  // namespace Corvane::Morx
