#pragma once
// Pages as drawing-exchange files (DXF, ASCII, AutoCAD 2000): every filled
// polygon a solid HATCH on layer "H", every stroked line or polyline an
// LWPOLYLINE on layer "P", in drawing units of millimetres (or inches) with
// y upwards. DrawingExchangeEntities writes the entities of one page;
// WriteDrawingExchangeFile wraps them in the sections a reader needs
// (HEADER, TABLES, BLOCKS, ENTITIES, OBJECTS).
//
// Each entity is built whole before it is written, so its colour groups
// always hold numbers; an entity with a non-finite point is dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "morx/Shapes.h"
#include "morx/TrivialDrawer.h"

namespace Corvane::Morx {

class Page;
struct PageSelection;
struct ConversionWarning;

struct DrawingExchangeSettings {
    bool metric = true;         // EntityUnitsMetric: millimetres, else inches
    double offsetX = 0;         // EntityOffsetX
    double offsetY = 0;         // EntityOffsetY
    bool zeroWidth = false;     // EntityZeroWidth
    bool writeColors = true;    // writeEntityColors
    bool joinPaths = false;     // JoinPathsInEntities: segments of different strokes may join
};

// The ACI number (1..255) of the standard palette colour nearest to
// red, green, blue; 7 when none is nearer than 255.
int GetNearestColorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

class DrawingExchangeEntities {
public:
    // Polylines hold at most this many points; a longer chain goes on in a
    // new entity from the last point.
    static constexpr std::size_t kMaxPolylinePoints = 1000;

    // pageHeight: the page's height in points; handles from firstHandle on.
    DrawingExchangeEntities(const DrawingExchangeSettings& settings, double pageHeight, std::uint64_t firstHandle);

    // A filled polygon of page points (y downwards); color 0xAARRGGBB.
    void AddPolygon(const std::vector<std::pair<double, double>>& corners, std::uint32_t color);
    // Stroked segments of one painting operator (page points); segments
    // that continue one another join into one polyline.
    void AddStroke(const std::vector<StrokeSegment>& segments, std::uint32_t color, double lineWidth);
    // One segment of a chain of joined segments (page points): continues
    // says it goes on from the open polyline's last point; otherwise the
    // open polyline is written and a new one starts at the segment's start.
    // A polyline of kMaxPolylinePoints points is written and the chain goes
    // on from its last point; the polyline takes the last segment's colour
    // and width.
    void AddChainSegment(const StrokeSegment& segment, std::uint32_t color, double lineWidth, bool continues);
    // Writes what is pending (the open polyline).
    void Flush();

    const std::string& Text() const noexcept { return text; }
    std::uint64_t NextHandle() const noexcept { return entityHandle; }
    // Handles written so far, in order (decimal digits).
    std::size_t EntityCount() const noexcept { return entities; }
    std::size_t DroppedCount() const noexcept { return dropped; }
    bool Metric() const noexcept { return settings.metric; }
    // The box of the points written, in drawing units; false while none was.
    bool GetExtents(double& x0, double& y0, double& x1, double& y1) const noexcept;
    // The drawing units of a page point (x, y downwards).
    double UnitX(double x) const { return X(x); }
    double UnitY(double y) const { return Y(y); }

private:
    void WritePolyline();
    double X(double x) const;
    double Y(double y) const;

    DrawingExchangeSettings settings;
    double unit;
    double pageHeight;
    // The handle counter: the next entity's handle.
    std::uint64_t entityHandle;
    std::string text;
    std::size_t entities = 0;
    std::size_t dropped = 0;
    // The open polyline.
    std::vector<std::pair<double, double>> points;
    std::uint32_t lineColor = 0;
    double lineWidth = 0;
    // The box of the coordinates written (drawing units).
    void Extend(double x, double y);
    bool extended = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The findings of the trivial drawer as entities (strokes and fills).
class DrawingExchangeReceiver final : public TrivialDrawerReceiver {
public:
    explicit DrawingExchangeReceiver(DrawingExchangeEntities& entities) : out(entities) {}
    void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
    void OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color, double width) override;
    void OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color) override;

private:
    DrawingExchangeEntities& out;
};

// The page's shape list as entities, from it on in drawing order, the walk
// of the document writers' shapes (morx/writers/ShapeWalk.cpp) in entity
// form: a filled polygon is a HATCH, a segment a polyline of its own unless
// it joins the next (JoinsNextSegment; of any path with joinPaths). The walk
// stops at a record whose drawing order is textZord or later (-1: none),
// except in a join with joinPaths; it stands there, or at the end. The open
// polyline stays open for the next walk; Flush ends it.
void WriteShapeEntities(ShapeIterator& it, DrawingExchangeEntities& out, int textZord, bool joinPaths);

// A complete drawing-exchange file around entities (handles below
// kFirstEntityHandle belong to the file's structure); the header's extents
// hold the page of that size (points) and every entity.
inline constexpr std::uint64_t kFirstEntityHandle = 1000;
std::string DrawingExchangeFile(const DrawingExchangeEntities& entities, double pageWidth = 0, double pageHeight = 0);

// Walks page with its trivial drawer and writes the file at path
// (atomically; an existing file only with replace). Warnings of the walk
// and dropped entities are appended to warnings.
void WriteDrawingExchangeFile(Page& page, const DrawingExchangeSettings& settings, const std::wstring& path,
                              bool replace, std::vector<std::wstring>& warnings);

// The file of each page: outputPath for a single page, else outputPath
// with "-N" (the page's number) before its extension.
std::wstring DrawingExchangePagePath(const std::wstring& outputPath, int pageNo, bool several);
// Every page of the list as its file; warnings name the page's position in
// the list (when asked for).
void WriteDrawingExchangePages(const std::vector<PageSelection>& pages, const DrawingExchangeSettings& settings,
                               const std::wstring& outputPath, bool replace, std::vector<ConversionWarning>* warnings);

}  // namespace Corvane::Morx
