#pragma once
// The wrappers of the annotation kinds that have no behaviour of their own
// here: each holds its library object, answers its type code and moves as
// its geometry allows (by its rectangle; screens stay where they are).
// Everything else is the base's. The shapes have their own header.

#include <QImage>
#include <QPainterPath>
#include <QPair>

#include <vector>

#include "Qira/Annotations/Shapes/shapeannotations.h"
#include "Qira/Annotations/markupannotation.h"
#include "Qira/Wrappers/ActionExecuter.h"

namespace Corvane::Varn::DAL {
class Action;
class Destination;
class Caret;
class Circle;
class FileAttachment;
class FreeText;
class Ink;
class Line;
class Link;
class Movie;
class Polygon;
class PolyLine;
class Screen;
class Sound;
class Square;
class Stamp;
class Watermark;
struct PathElement;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

// moveByRect: whether Move shifts the rectangle (else it does nothing).
#define QIRA_PLAIN_ANNOTATION_WRAPPER(Name, BaseClass, Native, Code, moveByRect)                               \
    class Name : public BaseClass {                                                                           \
    public:                                                                                                   \
        Name(std::shared_ptr<Varn::DAL::Native> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page, \
             QObject* parent = nullptr);                                                                      \
        ~Name() override;                                                                                     \
        int GetType() const override { return Code; }                                                         \
        void MoveOrThrow(OffsetXUS offset) override                                                           \
        {                                                                                                     \
            if (moveByRect) MoveRectangleOrThrow(offset);                                                     \
        }                                                                                                     \
        const std::shared_ptr<Varn::DAL::Native>& GetTyped() const { return typed; }                          \
                                                                                                              \
    private:                                                                                                  \
        std::shared_ptr<Varn::DAL::Native> typed;                                                             \
    };

QIRA_PLAIN_ANNOTATION_WRAPPER(CaretAnnotation, MarkupAnnotation, Caret, AnnotationType::Caret, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(MovieAnnotation, Annotation, Movie, AnnotationType::Movie, true)

#undef QIRA_PLAIN_ANNOTATION_WRAPPER

// A sound: its icon, 0 "Speaker", 1 "Mic", 2 "Ear", 4 any other name and on
// failure (logged). Nothing plays it.
class SoundAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    SoundAnnotation(std::shared_ptr<Varn::DAL::Sound> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                    QObject* parent = nullptr);
    ~SoundAnnotation() override;
    int GetType() const override { return AnnotationType::Sound; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    int GetIconType() const;
    const std::shared_ptr<Varn::DAL::Sound>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Sound> typed;
};

// A screen: where a rendition would play. It stays where it is when moved.
// Reads log their failures and give an empty title, no action or a
// transparent line colour.
class ScreenAnnotation : public Annotation {
    Q_OBJECT
public:
    ScreenAnnotation(std::shared_ptr<Varn::DAL::Screen> annotation, PdfDocument* document,
                     std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~ScreenAnnotation() override;
    int GetType() const override { return AnnotationType::Screen; }
    void MoveOrThrow(OffsetXUS) override {}
    QString GetTitle() const override;
    // A new application wrapper of the screen's action, the caller's alone;
    // none when the screen has no action, when its kind has no wrapper or
    // on failure (logged).
    std::unique_ptr<PDFAction> GetAction() const;
    // Whether the screen holds an action at all (of a kind with a wrapper
    // or not); false on failure (logged).
    bool HasAction() const;
    // The border colour, opaque from exactly three RGB components; any
    // other count (a gray, CMYK, none) and failure give Qt::transparent.
    QColor GetLineColor() const;
    const std::shared_ptr<Varn::DAL::Screen>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Screen> typed;
};

// What the outline of a turned annotation (stamp, watermark) reads: the
// corners of its unturned content box as they lie on the page (p1 the
// box's first corner, p2 along its bottom edge, p3 along its left edge, p4
// the opposite one; all (0, 0) on failure, logged) and its clockwise angle.
class TurnedAnnotation {
public:
    virtual ~TurnedAnnotation() = default;
    virtual void GetOrigRectPoints(PointXUS& p1, PointXUS& p2, PointXUS& p3, PointXUS& p4) const = 0;
    // Logged and raised again.
    virtual qreal GetRotate() const = 0;
    // Brought into [0, 360) first; a non-finite angle is refused
    // (ERR_WRONG_PARAM). Logged and raised again.
    virtual void SetRotate(qreal degrees) = 0;
    // The angle brought into [0, 360); ERR_WRONG_PARAM for one not finite.
    static double ReduceAngle(double degrees, const char* function);
};

// A link: its action or destination, read under the lock (none on failure,
// logged). Links have no opacity.
class LinkAnnotation : public Annotation {
    Q_OBJECT
public:
    LinkAnnotation(std::shared_ptr<Varn::DAL::Link> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                   QObject* parent = nullptr);
    ~LinkAnnotation() override;
    int GetType() const override { return AnnotationType::Link; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    qreal GetOpacity() const override { return 1.0; }
    void SetOpacityOrThrow(qreal) override {}
    // A new application wrapper of the link's action, the caller's alone;
    // none when the link has no action, when its kind has no wrapper (such a
    // link counts as one without an action) or on failure (logged).
    std::unique_ptr<PDFAction> GetAction() const;
    std::shared_ptr<Varn::DAL::Destination> GetDestination() const;
    const std::shared_ptr<Varn::DAL::Link>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Link> typed;
};

// A free text: its text box inside Rect, its callout (0, 2 or 3 points,
// start on the page, knee, end at the box) and ending; moving shifts box
// and callout together. Reads log their failures and give empty values.
// One element of a drawn outline in Qira user space: kind 0 close, 1 move-to,
// 2 line-to, 3 curve-to; a move or a line holds its point in end.
struct FreeTextPathElement {
    int kind = 0;
    PointXUS control1, control2, end;
};
// Text runs with their positions, as a free text's appearance gives them.
using FreeTextAppearanceText = QVector<QPair<QString, PointXUS>>;

class FreeTextAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    FreeTextAnnotation(std::shared_ptr<Varn::DAL::FreeText> annotation, PdfDocument* document,
                       std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~FreeTextAnnotation() override;
    int GetType() const override { return AnnotationType::FreeText; }
    void MoveOrThrow(OffsetXUS offset) override;
    // Rect inside the inner indents (none without RD); indents that do not
    // fit Rect give the empty rectangle at the PDF space's origin.
    RectXUS GetInnerRect() const;
    QVector<PointXUS> GetCalloutCoordinates() const;
    // Nothing written for the callout already there; a count other than 1
    // to 3 removes it. Raised.
    // The same, logged: a failure writes nothing.
    void SetCalloutCoordinates(const QVector<PointXUS>& points);
    void SetCalloutCoordinatesOrThrow(const QVector<PointXUS>& points);
    // 0 to 9 in the order of the PDF names; 5 ("None") on failure.
    int GetLineEndingStyle() const;
    // No component: transparent; three: that colour; else invalid.
    QColor GetLineColor() const;
    QColor GetTextColor() const;
    QColor GetInteriorColor() const { return Qt::transparent; }
    // The ending's outline as the appearance draws it, in Qira user space;
    // empty on failure.
    QVector<FreeTextPathElement> GetLineEnding() const;
    // The library's elements mapped by m into a path that starts with one
    // move-to: a move-to replaces a move-to before it, a close removes one
    // (and does not follow a close), a line or curve first met starts at (0, 0).
    static QVector<FreeTextPathElement> MapLineEnding(const std::vector<Varn::DAL::PathElement>& elements,
                                                      const Bast::SimpleMatrix<Varn::UserSpace, QiraUserSpace>& m);
    // The appearance's text runs are not read: always empty.
    FreeTextAppearanceText GetDefaultAppearance() const { return {}; }
    // Changes nothing in the document (the appearance is the library's).
    void SetDefaultAppearance(const QColor&, const QColor&, const QColor&, const QPainterPath&,
                              const FreeTextAppearanceText&)
    {
    }
    // Keeps GetInnerRect as it is now (x, y, width, height); the page's
    // annotation lookups call it when they list the page (there: UpdateInnerRect).
    void StoreInnerRect();
    QRectF GetStoredInnerRect() const { return storedInnerRect; }
    const std::shared_ptr<Varn::DAL::FreeText>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::FreeText> typed;
    QRectF storedInnerRect{0, 0, 0, 0};
};

// A file attachment: its icon and its file, which is written out only to
// a new file (the library never writes over one).
class FileAttachmentAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    FileAttachmentAnnotation(std::shared_ptr<Varn::DAL::FileAttachment> annotation, PdfDocument* document,
                             std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~FileAttachmentAnnotation() override;
    int GetType() const override { return AnnotationType::FileAttachment; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    // "PushPin" on failure.
    QString GetIconType() const;
    // The icon by its name; the current name changes nothing and takes no
    // lock. A failure is logged (SetIconType) or raised (SetIconTypeOrThrow).
    void SetIconType(const QString& name);
    void SetIconTypeOrThrow(const QString& name);
    // The attached file's name as the document gives it (for display); empty
    // on failure.
    QString GetFileName() const;
    // The file's bytes into a new file at path; a failure is logged
    // (ExportFile) or raised (ExportFileOrThrow).
    void ExportFile(const QString& path) const;
    void ExportFileOrThrow(const QString& path) const;
    const std::shared_ptr<Varn::DAL::FileAttachment>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::FileAttachment> typed;
};

class StampAnnotation : public MarkupAnnotation, public TurnedAnnotation {
    Q_OBJECT
public:
    StampAnnotation(std::shared_ptr<Varn::DAL::Stamp> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                    QObject* parent = nullptr);
    ~StampAnnotation() override;
    int GetType() const override { return AnnotationType::Stamp; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    void GetOrigRectPoints(PointXUS& p1, PointXUS& p2, PointXUS& p3, PointXUS& p4) const override;
    qreal GetRotate() const override;
    void SetRotate(qreal degrees) override;
    const std::shared_ptr<Varn::DAL::Stamp>& GetTyped() const { return typed; }

    // The stamp's icon (code 0 to 30) drawn for the adding cursor at zoom,
    // capped at kMaxCursorSide a side; an unknown code is logged and gives
    // the picture of an empty name. The library's failures are raised.
    static void GetCursorImage(int stampType, QImage& image, qreal zoom);
    static constexpr int kMaxCursorSide = 256;

private:
    std::shared_ptr<Varn::DAL::Stamp> typed;
};

class WatermarkAnnotation : public Annotation, public TurnedAnnotation {
    Q_OBJECT
public:
    WatermarkAnnotation(std::shared_ptr<Varn::DAL::Watermark> annotation, PdfDocument* document,
                        std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~WatermarkAnnotation() override;
    int GetType() const override { return AnnotationType::Watermark; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    // 0.5 on failure (logged).
    qreal GetOpacity() const override;
    void SetOpacityOrThrow(qreal opacity) override;
    void GetOrigRectPoints(PointXUS& p1, PointXUS& p2, PointXUS& p3, PointXUS& p4) const override;
    qreal GetRotate() const override;
    void SetRotate(qreal degrees) override;
    // The rectangle (page space) as the watermark's Rect; raised.
    virtual void SetWatermarkRect(const RectXUS& rect);
    const std::shared_ptr<Varn::DAL::Watermark>& GetTyped() const { return typed; }

private:
    std::shared_ptr<Varn::DAL::Watermark> typed;
};

}  // namespace Corvane::Qira
