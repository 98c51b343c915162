#pragma once
// The items of the annotations a document draws as shapes: squares and
// circles (their border inside Rect by RD, optionally filled) and the kinds
// drawn through their points (lines, polygons, polylines, ink). Each takes
// the pointer only where its drawing is: along its stroke in a band at least
// 4 interface pixels wide on either side at any zoom, and over its area
// where the shape is filled (a filled square or circle, every polygon). The
// band is rebuilt when the geometry or the zoom changes.
//
// Points from a file are untrusted: a point that is not finite or lies
// absurdly far off the page is left out of what the item holds and hits.

#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QVector>

#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/Shapes/shapeannotationviewitem.h"

namespace Corvane::Qira {

// Gives pen a border's dashes: a pen takes only pairs of positive lengths,
// so an odd array repeats (as in PDF) and one with a length that is not
// positive and finite, or with no lengths, draws solid.
void ApplyDashPattern(QPen& pen, const DashPattern& dashPattern);

class InnerRectAnnotation;
class PointsShapeAnnotation;

class DrawnShapeAnnotationViewItem : public GeometricalShapeAnnotationViewItem {
    Q_OBJECT
public:
    QPainterPath shape() const override { return hitPath; }
    // The item's rectangle and its band, which may stand out of a Rect that
    // hugs the stroke: the scene finds the item wherever the band is.
    QRectF boundingRect() const override { return rect.united(hitPath.boundingRect()); }
    // The half width of the hit band around a stroke of width (page points):
    // half the stroke in item units plus 4 interface pixels at the zoom.
    double HitHalfWidth(double strokeWidth) const;
    // The points the item holds (0 for the rectangle kinds).
    virtual int GetPointCount() const { return 0; }
    void AdjustPredictionOnScale() override;

protected:
    DrawnShapeAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // Builds the outline once the subclass is complete: outline when given
    // (the item adopts it), else the plain rectangle one.
    void Finish(GeometricalShapeAnnotationPrediction* outline = nullptr);
    // Re-reads the geometry (after the item's rectangle was laid out), then
    // lays the outline over it and rebuilds the hit path.
    void AlignOutline() override;
    virtual void ReadGeometry();
    // The outline over what it frames (the item's rectangle here).
    virtual void AlignFrame();
    virtual QPainterPath BuildHitPath() const = 0;
    // The band of half width half around path.
    static QPainterPath Band(const QPainterPath& path, double half);

    QPainterPath hitPath;
    // The drawn border width in page points.
    double strokeWidth = 0;
};

// Squares and circles: the outline frames the inner rectangle, where the
// border is drawn; a resize of that frame keeps RD as it is.
class InnerRectShapeViewItem : public DrawnShapeAnnotationViewItem {
    Q_OBJECT
public:
    QRectF GetInnerRect() const { return innerRect; }
    void EmitResizeOperation(QRectF rect) override;

public slots:
    void SetFillColor(QColor color) override;
    void SetPenThickness(double width) override;
    void SetInnerRect(Qira::RectXUS innerRectInUserSpace);

protected:
    // outline: the kind's own outline (adopted), or null for the plain one.
    InnerRectShapeViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent, bool ellipse,
                           GeometricalShapeAnnotationPrediction* outline = nullptr);
    void ReadGeometry() override;
    void AlignFrame() override;
    QPainterPath BuildHitPath() const override;

    std::shared_ptr<InnerRectAnnotation> typed;
    QRectF innerRect;
    bool ellipse;
};

// A square's outline: only the frame and handles of every shape outline,
// over the square's inner rectangle, while the square is moved or resized.
class SquareAnnotationPrediction : public GeometricalShapeAnnotationPrediction {
    Q_OBJECT
public:
    SquareAnnotationPrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // The outline's rectangle stays as it is.
    void Resize(double width, double height) override;
    const DashPattern& GetDashPattern() const { return dashPattern; }

private slots:
    // Only keeps the pattern and its offset.
    void SetBorderDashPattern(Qira::DashPattern dashPattern);

protected:
    // Nothing besides the frame and handles.
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    AnnotationPtr annotation;
    DashPattern dashPattern;
};

class SquareAnnotationViewItem : public InnerRectShapeViewItem {
    Q_OBJECT
public:
    SquareAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // Grows the inner rectangle and the item's rectangle by (dw, dh).
    void Resize(double dw, double dh) override;

protected slots:
    void SetBorderRect(Qira::RectXUS rectInUserSpace) override;
};

// A circle's outline: the frame and handles of every shape outline, over
// the circle's inner rectangle; it keeps the border's dashes for the ellipse
// it can draw.
class CirclePredictionItem : public GeometricalShapeAnnotationPrediction {
    Q_OBJECT
public:
    CirclePredictionItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // The outline's rectangle takes the size (its corner stays).
    void Resize(double width, double height) override;
    const DashPattern& GetDashPattern() const { return dashPattern; }

public slots:
    void SetBoundingRect(QRectF rect) override;
    // Only keeps the pattern and its offset.
    void SetBorderDashPattern(Qira::DashPattern dashPattern);

protected:
    // The ellipse inside the frame, dashed as the border.
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    DashPattern dashPattern;
    AnnotationPtr annotation;
};

class CircleAnnotationViewItem : public InnerRectShapeViewItem {
    Q_OBJECT
public:
    CircleAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // Grows the inner rectangle and the item's rectangle by (dw, dh).
    void Resize(double dw, double dh) override;

public slots:
    void SetBorderRect(Qira::RectXUS rectInUserSpace) override;
};

// Lines, polygons, polylines and ink: the strokes in item coordinates. The
// four kinds differ only in how their strokes hit (no meta-object of their
// own).
class PointsShapeViewItem : public DrawnShapeAnnotationViewItem {
    Q_OBJECT
public:
    const QVector<QVector<QPointF>>& GetStrokes() const { return strokes; }
    int GetPointCount() const override;
    // The farthest a usable point may lie from the page, in page points.
    static constexpr double kMaxReach = 1e6;
    // The endings of two styles at the first and last point of a stroke
    // (width in item units); the outlines draw them too.
    static QPainterPath EndingsPath(const QVector<QPointF>& stroke, int firstStyle, int secondStyle, double width);

public slots:
    void SetPenThickness(double width) override;

protected:
    PointsShapeViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent, bool closed,
                        bool filled, GeometricalShapeAnnotationPrediction* outline = nullptr);
    void ReadGeometry() override;
    // Appends the lines, in page points, to the strokes in item coordinates.
    void AppendStrokes(const QVector<LineXUS>& lines);
    QPainterPath BuildHitPath() const override;
    // The path of the endings at the first and last point of one stroke.
    QPainterPath EndingsPath(const QVector<QPointF>& stroke, double width) const;

    std::shared_ptr<PointsShapeAnnotation> typed;
    QVector<QVector<QPointF>> strokes;
    bool closed;
    bool filled;
    int firstEnding = 5, secondEnding = 5;
};

// A segment between two points in the page space.
struct SegmentXUS {
    PointXUS first, second;
    bool operator==(const SegmentXUS&) const = default;
};

// The outline of a shape drawn through its points: while it is dragged or
// resized it draws the shape in the annotation's dash pattern instead of
// the frame, following the frame from where it stood at the press during a
// resize.
class PointsShapePrediction : public GeometricalShapeAnnotationPrediction {
    Q_OBJECT
public:
    const QPen& GetPen() const { return pen; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // fn names the subclass's constructor in the log when the dash pattern
    // cannot be read.
    PointsShapePrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent, const char* fn);
    // Item coordinates where the shape stood at the press to where the frame
    // puts it now: the identity but during a resize.
    QTransform PressToFrame() const;

    AnnotationPtr annotation;
    QPen pen;
};

// The outline of a line: while it is dragged or resized it draws the line
// it frames (its leaders and the endings at the drawn segment's ends too).
class LineAnnotationPrediction : public PointsShapePrediction {
    Q_OBJECT
public:
    LineAnnotationPrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    QLineF GetLine() const { return QLineF(first, second); }
    const QVector<QLineF>& GetLeaderLines() const { return leaderLines; }
    // The endings at the drawn segment and the border width (page points)
    // they are built with; no repaint.
    void SetEndings(int firstStyle, int secondStyle, double width);
    // What the outline draws while dragged, in item coordinates.
    QPainterPath DrawnPath() const;

public slots:
    void SetBoundingRect(QRectF rect) override { PointsShapePrediction::SetBoundingRect(rect); }
    // Replaces the segment (item coordinates); no repaint.
    void SetLine(QLineF line);
    // Replaces the leaders and the drawn segment (empty or three); no repaint.
    void SetLeaderLines(QVector<QLineF> lines);
    void SetBorderDashPattern(Qira::DashPattern dashPattern);

protected:
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF first, second;
    QVector<QLineF> leaderLines;
    int firstEnding = 5, secondEnding = 5;
    double width = 1;
};

// A line: its stroke is the segment between its two points. With leader
// lines the segment is drawn offset from the points, joined to them by the
// two leaders; the item then takes the pointer on the drawn segment, on the
// leaders and on the endings at the drawn segment's ends, as well as along
// the points' own segment.
class LineAnnotationViewItem : public PointsShapeViewItem {
    Q_OBJECT
public:
    LineAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // The leaders and the drawn segment in item coordinates (empty or three).
    const QVector<QLineF>& GetLeaderLines() const { return leaderLines; }
    // The segment between the two points in item coordinates (null when the
    // points are not usable).
    QLineF GetLine() const;
    void GetLineEnding(int& first, int& second) const { first = firstEnding, second = secondEnding; }
    LineAnnotationPrediction* LineOutline() const;

signals:
    // Declared for a change of the points asked for by the item; the item
    // itself never asks one.
    void LineCoordindatesChanged(int pageNo, Corvane::Qira::SegmentXUS newLine, Corvane::Qira::RectXUS newBorderRect,
                                 Corvane::Qira::LineAnnotationViewItem* invoker);

public slots:
    void SetBorderDashPattern(Corvane::Qira::DashPattern dashPattern) override;
    // which 0 is the first point's ending, 1 the second's; any other which
    // changes nothing, a style outside 0 to 9 is "None".
    void SetLineEnding(int which, int style);
    void SetLineEndings(int firstStyle, int secondStyle);
    void SetPenThickness(double width) override;
    // After the annotation's points were written: the item is laid out
    // again from the annotation's rectangle and takes the given points.
    void SetCoordinates(Corvane::Qira::PointXUS firstEndInUserSpace, Corvane::Qira::PointXUS secondEndInUserSpace);

protected:
    void ReadGeometry() override;
    void AlignFrame() override;
    QPainterPath BuildHitPath() const override;

private:
    // The hit path and the outline after a change of the endings or width.
    void Rebuild();

    QVector<QLineF> leaderLines;
};

class PolygonAnnotation;

// The outline of a polygon: while it is dragged or resized it draws the
// polygon instead of the frame.
class PolygonAnnotationPrediction : public PointsShapePrediction {
    Q_OBJECT
public:
    PolygonAnnotationPrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    const QPolygonF& GetPolygon() const { return polygon; }

public slots:
    void SetBoundingRect(QRectF rect) override { PointsShapePrediction::SetBoundingRect(rect); }
    // Replaces the polygon (item coordinates); no repaint.
    void SetPolygon(QPolygonF polygon);

private slots:
    // The border's dashes on the outline's pen (the item passes its own on).
    void SetBorderDashPattern(Qira::DashPattern dashPattern);

protected:
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    friend class PolygonAnnotationViewItem;
    QPolygonF polygon;
};

class PolygonAnnotationViewItem : public PointsShapeViewItem {
    Q_OBJECT
public:
    PolygonAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    PolygonAnnotationPrediction* PolygonOutline() const;
    // After the annotation's vertices were written: the item is laid out
    // again from the annotation's rectangle and takes the given vertices
    // (the application's page space); the document is not touched.
    // Nothing when a vertex is not usable.
    void SetPolygonPoints(QVector<Corvane::Qira::PointXUS> points);
    // New vertices asked for (the application's page space): emits
    // PolygonPointsCoordindateChanged, through which the controller makes
    // the change an undoable edit (the annotation's Vertices, Rect and
    // appearance follow, and the item is refitted). Nothing for the
    // vertices it holds, for an empty list, or for a point that is not
    // finite.
    void RequestPolygonPoints(QVector<Corvane::Qira::PointXUS> points);
    void SetBorderDashPattern(Corvane::Qira::DashPattern dashPattern) override;

signals:
    // A vertex change asked for, in the application's page space: the
    // rectangle and vertices before, then the new vertices and the box
    // they span.
    void PolygonPointsCoordindateChanged(Corvane::Qira::PolygonAnnotationViewItem* invoker,
                                         Corvane::Qira::RectXUS oldRect, QVector<Corvane::Qira::PointXUS> oldPoints,
                                         Corvane::Qira::RectXUS newRect, QVector<Corvane::Qira::PointXUS> newPoints);

protected:
    void AlignFrame() override;
};


// The outline of a polyline: while it is dragged or resized it draws the
// open line through the vertices and the endings at its first and last
// vertex instead of the frame.
class PolyLineAnnotationPrediction : public PointsShapePrediction {
    Q_OBJECT
public:
    PolyLineAnnotationPrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    const QVector<QPointF>& GetPoints() const { return points; }
    void GetLineEnding(int& first, int& second) const { first = firstEnding, second = secondEnding; }
    double GetBorderLineWidth() const { return width; }
    // What the outline draws while dragged, in item coordinates.
    QPainterPath DrawnPath() const;

public slots:
    // Replaces the vertices (item coordinates); no repaint.
    void SetPoints(QVector<QPointF> points);
    void SetBorderDashPattern(Qira::DashPattern dashPattern);
    // A style outside 0 to 9 is "None".
    void SetLineEndingStyle(int firstStyle, int secondStyle);
    // The border width in page points the endings are built with.
    void SetBorderLineWidth(double width);

protected:
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QVector<QPointF> points;
    int firstEnding = 5, secondEnding = 5;
    double width = 1;
};

// A polyline: an open line through its vertices, with an ending at the
// first and at the last vertex that its hit area and its outline follow.
class PolyLineAnnotationViewItem : public PointsShapeViewItem {
    Q_OBJECT
public:
    PolyLineAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    PolyLineAnnotationPrediction* PolyLineOutline() const;
    // The vertices in item coordinates (empty when none is usable).
    QVector<QPointF> GetPoints() const { return strokes.isEmpty() ? QVector<QPointF>() : strokes.first(); }
    void GetLineEnding(int& first, int& second) const { first = firstEnding, second = secondEnding; }

signals:
    // Declared for a change of the vertices asked for by the item, in the
    // application's page space; the item itself never asks one.
    void PolyLineCoordindatesChanged(Corvane::Qira::AnnotationViewItem* invoker,
                                     QVector<Corvane::Qira::PointXUS> newPoints);

public slots:
    // After the annotation's vertices were written: the item is laid out
    // again from the annotation's rectangle and takes the given vertices
    // (the application's page space). Nothing when a vertex is not usable.
    void SetPolyLinePoints(QVector<Corvane::Qira::PointXUS> lineInUserSpace);
    void SetBorderDashPattern(Corvane::Qira::DashPattern dashPattern) override;
    // which 0 is the first vertex's ending, 1 the last one's; any other
    // which changes nothing, a style outside 0 to 9 is "None".
    void SetLineEnding(int which, int style);
    void SetLineEndings(int firstStyle, int secondStyle);
    void SetPenThickness(double width) override;

protected:
    void AlignFrame() override;

private:
    // The hit path and the outline after a change of the endings or width.
    void Rebuild();
};

// The outline of an ink annotation: a copy of the strokes (item
// coordinates), drawn while the outline is dragged or resized, and a
// reference rectangle that Resize scales them by.
class InkAnnotationPrediction : public PointsShapePrediction {
    Q_OBJECT
public:
    InkAnnotationPrediction(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    // Scales every stroke point about the reference point by the new size
    // over the reference rectangle's, which takes the new size; nothing
    // while the reference rectangle has no area.
    virtual void Resize(double width, double height);
    // Takes a copy of the strokes and repaints.
    void SetLines(const QVector<QVector<QPointF>>& lines);
    const QVector<QVector<QPointF>>& GetLines() const { return strokes; }
    const QVector<qreal>& GetDashArray() const { return dashArray; }
    qreal GetDashOffset() const { return dashOffset; }
    QRectF GetReferenceRect() const { return referenceRect; }

public slots:
    void SetBorderDashPattern(Qira::DashPattern dashPattern);

protected:
    // The reference rectangle dashed, each stroke as a solid polyline, both
    // blue and one interface pixel wide.
    void PaintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QVector<QVector<QPointF>> strokes;
    QVector<qreal> dashArray;
    qreal dashOffset = 0;
    QRectF referenceRect;
    QPointF referencePoint;
    double scaleX = 0, scaleY = 0;
};

// An ink annotation: its strokes in item coordinates, a copy of them on its
// outline.
class InkAnnotationViewItem : public PointsShapeViewItem {
    Q_OBJECT
public:
    InkAnnotationViewItem(AnnotationPtr annotation, BasicPageItem* pageItem, QGraphicsItem* parent);
    const std::shared_ptr<InkAnnotation>& GetInkAnnotation() const { return ink; }
    InkAnnotationPrediction* InkOutline() const;
    // After new strokes were written (the application's page space): the
    // item is laid out again from the annotation's rectangle and takes the
    // given strokes; the outline gets a copy and the item's position.
    void UpdateLines(QVector<Corvane::Qira::LineXUS> lines);

signals:
    // Declared for a scaling of the strokes asked for by the item; the item
    // itself never asks one.
    void BorderRectScaled(Corvane::Qira::InkAnnotationViewItem* invoker, Corvane::Qira::RectXUS oldBorderRect,
                          QVector<Corvane::Qira::LineXUS> oldLines, Corvane::Qira::RectXUS newBorderRect,
                          QVector<Corvane::Qira::LineXUS> newLines);

protected:
    void AlignFrame() override;

private:
    std::shared_ptr<InkAnnotation> ink;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::SegmentXUS)
Q_DECLARE_METATYPE(Corvane::Qira::InkAnnotationViewItem*)
