#pragma once
// The wrappers of the annotations drawn as shapes from the document's own
// geometry: squares and circles (a rectangle or an ellipse inside Rect by
// RD, optionally filled) and the kinds drawn through their points (lines,
// polygons, polylines, ink). Every geometry change goes through the library,
// which rebuilds the appearance; the kinds drawn through points keep Rect
// around their drawing, so a resize writes the points first and then the
// rectangle (which the library grows to hold the drawing). A move is the
// library's, which keeps a look another program wrote.

#include <QColor>
#include <QVector>

#include "Qira/Annotations/markupannotation.h"

namespace Corvane::Varn::DAL {
class Circle;
class Ink;
class Line;
class PolyAnnotation;
class Polygon;
class PolyLine;
class ShapeAnnotation;
class Square;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

// One stroke of points in the page space.
using LineXUS = QVector<PointXUS>;

// Squares and circles: the inner rectangle and the interior colour.
class InnerRectAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    // className names the derived wrapper in the log lines of failures.
    InnerRectAnnotation(std::shared_ptr<Varn::DAL::ShapeAnnotation> annotation, PdfDocument* document,
                        std::shared_ptr<PdfPage> page, const char* className, QObject* parent = nullptr);
    ~InnerRectAnnotation() override;
    // Rect and RD move; a look another program wrote is kept.
    void MoveOrThrow(OffsetXUS offset) override;
    // Rect inside RD (an absent RD indents nothing), taken in the PDF space
    // and then mapped; the zero rectangle when RD does not fit Rect or on
    // failure (logged).
    RectXUS GetInnerRect() const;
    // The RD distances in the page space as they lie on the screen: left,
    // top, right, bottom of the inner rectangle inside Rect (zeros on
    // failure, logged).
    void GetInnerIndents(double& left, double& top, double& right, double& bottom) const;
    // Opaque, or transparent when there is none or on failure (logged).
    QColor GetInteriorColor() const;

private:
    std::shared_ptr<Varn::DAL::ShapeAnnotation> shape;
    const std::string innerRectSource, interiorColorSource;  // the functions' names in log lines
};

class SquareAnnotation : public InnerRectAnnotation {
    Q_OBJECT
public:
    SquareAnnotation(std::shared_ptr<Varn::DAL::Square> annotation, PdfDocument* document,
                     std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~SquareAnnotation() override;
    int GetType() const override { return AnnotationType::Square; }
    const std::shared_ptr<Varn::DAL::Square>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Square> typed;
};

class CircleAnnotation : public InnerRectAnnotation {
    Q_OBJECT
public:
    CircleAnnotation(std::shared_ptr<Varn::DAL::Circle> annotation, PdfDocument* document,
                     std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~CircleAnnotation() override;
    int GetType() const override { return AnnotationType::Circle; }
    const std::shared_ptr<Varn::DAL::Circle>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Circle> typed;
};

// The kinds drawn through their points. Move shifts every point and Rect by
// the offset; ScaleToOrThrow maps every point from Rect onto a new
// rectangle (one factor for both axes, from the widths) and then stores it.
class PointsShapeAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    using MarkupAnnotation::MarkupAnnotation;
    // The strokes in the page space (a line is one stroke of two points, a
    // polygon or polyline one of its vertices); raised.
    virtual QVector<LineXUS> GetStrokesOrThrow() const = 0;
    // Nothing written for strokes equal to the stored ones as the page
    // space shows them (what a round trip through the page's matrix would
    // round is no change); raised (a point that is not finite in the PDF
    // space is refused by the library).
    void SetStrokesOrThrow(const QVector<LineXUS>& strokes);
    // The same, logged: no strokes on failure.
    QVector<LineXUS> GetStrokes() const;
    // 0 to 9 in the order of the PDF names, 5 ("None") where the kind has
    // none or on failure.
    virtual void GetLineEnding(int& first, int& second) const
    {
        first = second = 5;
    }
    virtual QColor GetInteriorColor() const { return Qt::transparent; }
    void MoveOrThrow(OffsetXUS offset) override;
    void ScaleToOrThrow(const RectXUS& newRect);

protected:
    // Stores strokes that differ from the stored ones; raised.
    virtual void WriteStrokesOrThrow(const QVector<LineXUS>& strokes) = 0;
    // Page space to PDF space and back for the points.
    Bast::Point<Varn::UserSpace> ToUserPoint(const PointXUS& p) const;
    PointXUS ToQiraPoint(const Bast::Point<Varn::UserSpace>& p) const;
};

class LineAnnotation : public PointsShapeAnnotation {
    Q_OBJECT
public:
    LineAnnotation(std::shared_ptr<Varn::DAL::Line> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                   QObject* parent = nullptr);
    ~LineAnnotation() override;
    int GetType() const override { return AnnotationType::Line; }
    QVector<LineXUS> GetStrokesOrThrow() const override;
    void GetLineEnding(int& first, int& second) const override;
    QColor GetInteriorColor() const override;
    const std::shared_ptr<Varn::DAL::Line>& GetTyped() const { return typed; }
    // The two points of L in the page space; a failure is logged and raised.
    void GetCoordinates(PointXUS& first, PointXUS& second) const;
    // Nothing written for the points it holds; a failure (a point that is
    // not finite in the PDF space among them) is logged and nothing changes.
    void SetCoordinates(PointXUS first, PointXUS second);
    // The same with the failure raised; false for the points it holds.
    bool SetCoordinatesOrThrow(PointXUS first, PointXUS second);
    // The leader lines in the page space, where the library draws them: the
    // leader at the first point, the one at the second point (each from LLO
    // off its point to LLE past the segment), then the segment drawn between
    // them, LL away from the points (to the other side for a negative LL).
    // Empty without leader lines (LL absent or 0) or on failure; a length,
    // extension or offset that cannot be read counts as 0.
    QVector<LineXUS> GetLeaderLines() const;
    // Cap, CP (0 Inline, 1 Top) and CO (in the page space, as a vector);
    // false, 0 and a zero offset on failure.
    bool GetDisplayCaption() const;
    int GetCaptionPositioning() const;
    QPointF GetCaptionOffset() const;

protected:
    // Exactly one stroke of two points; else ERR_WRONG_PARAM.
    void WriteStrokesOrThrow(const QVector<LineXUS>& strokes) override;

private:
    std::shared_ptr<Varn::DAL::Line> typed;
};

// Polygons and polylines.
class VerticesAnnotation : public PointsShapeAnnotation {
    Q_OBJECT
public:
    // className names the derived wrapper in the log lines of failures.
    VerticesAnnotation(std::shared_ptr<Varn::DAL::PolyAnnotation> annotation, PdfDocument* document,
                       std::shared_ptr<PdfPage> page, const char* className, QObject* parent = nullptr);
    ~VerticesAnnotation() override;
    QVector<LineXUS> GetStrokesOrThrow() const override;
    void GetLineEnding(int& first, int& second) const override;
    QColor GetInteriorColor() const override;

protected:
    // Exactly one stroke; else ERR_WRONG_PARAM.
    void WriteStrokesOrThrow(const QVector<LineXUS>& strokes) override;

private:
    std::shared_ptr<Varn::DAL::PolyAnnotation> poly;
    const std::string lineEndingSource, interiorColorSource;  // the functions' names in log lines
};

class PolygonAnnotation : public VerticesAnnotation {
    Q_OBJECT
public:
    PolygonAnnotation(std::shared_ptr<Varn::DAL::Polygon> annotation, PdfDocument* document,
                      std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~PolygonAnnotation() override;
    int GetType() const override { return AnnotationType::Polygon; }
    // The intent: 1 "PolygonCloud", 2 "PolygonDimension" (compared as
    // written), 0 for none, another one or a failure (logged).
    int GetIntent() const;
    // The vertices in the page space, a stored closing repeat of the first
    // vertex left out; none on failure (logged).
    QVector<PointXUS> GetPolygon() const;
    // Stores the vertices closed (the first repeated at the end unless it
    // already is; a single vertex alone); nothing for the vertices that
    // GetPolygon gives, nothing on failure (logged).
    void SetPolygon(const QVector<PointXUS>& points);
    // The same with the failure raised; false for the vertices it holds.
    bool SetPolygonOrThrow(const QVector<PointXUS>& points);
    const std::shared_ptr<Varn::DAL::Polygon>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Polygon> typed;
};

class PolyLineAnnotation : public VerticesAnnotation {
    Q_OBJECT
public:
    PolyLineAnnotation(std::shared_ptr<Varn::DAL::PolyLine> annotation, PdfDocument* document,
                       std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~PolyLineAnnotation() override;
    int GetType() const override { return AnnotationType::PolyLine; }
    // The vertices in the page space, every one as stored. A failure is
    // logged and raised again: callers that move or lay out the polyline
    // must not take a failed read for a polyline without vertices.
    QVector<PointXUS> GetPolyLine() const;
    // Stores the vertices as given (none added or removed); nothing for the
    // vertices that GetPolyLine gives, nothing on failure (logged).
    void SetPolyLine(const QVector<PointXUS>& points);
    // The same with the failure raised; false for the vertices it holds.
    bool SetPolyLineOrThrow(const QVector<PointXUS>& points);
    const std::shared_ptr<Varn::DAL::PolyLine>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::PolyLine> typed;
};

class InkAnnotation : public PointsShapeAnnotation {
    Q_OBJECT
public:
    InkAnnotation(std::shared_ptr<Varn::DAL::Ink> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                  QObject* parent = nullptr);
    ~InkAnnotation() override;
    int GetType() const override { return AnnotationType::Ink; }
    QVector<LineXUS> GetStrokesOrThrow() const override;
    // The strokes, logged: those converted so far on failure.
    QVector<LineXUS> GetLines() const;
    const std::shared_ptr<Varn::DAL::Ink>& GetTyped() const { return typed; }

public slots:
    // Nothing written for the stored strokes or on failure (logged).
    void SetLines(QVector<Corvane::Qira::LineXUS> linesXUS);

protected:
    void WriteStrokesOrThrow(const QVector<LineXUS>& strokes) override;

private:
    std::shared_ptr<Varn::DAL::Ink> typed;
};

}  // namespace Corvane::Qira
