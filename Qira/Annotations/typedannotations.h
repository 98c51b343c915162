#pragma once
// The wrappers of the annotation kinds that have no behaviour of their own
// here yet: each holds its library object, answers its type code and moves
// as its geometry allows (by its rectangle; the kinds drawn through their
// vertices and the media kinds stay where they are until their own moves
// exist). Everything else is the base's.

#include "Qira/Annotations/markupannotation.h"

namespace Corvane::Varn::DAL {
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

QIRA_PLAIN_ANNOTATION_WRAPPER(LinkAnnotation, Annotation, Link, AnnotationType::Link, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(FreeTextAnnotation, MarkupAnnotation, FreeText, AnnotationType::FreeText, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(LineAnnotation, MarkupAnnotation, Line, AnnotationType::Line, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(SquareAnnotation, MarkupAnnotation, Square, AnnotationType::Square, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(CircleAnnotation, MarkupAnnotation, Circle, AnnotationType::Circle, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(PolygonAnnotation, MarkupAnnotation, Polygon, AnnotationType::Polygon, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(PolyLineAnnotation, MarkupAnnotation, PolyLine, AnnotationType::PolyLine, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(StampAnnotation, MarkupAnnotation, Stamp, AnnotationType::Stamp, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(CaretAnnotation, MarkupAnnotation, Caret, AnnotationType::Caret, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(InkAnnotation, MarkupAnnotation, Ink, AnnotationType::Ink, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(FileAttachmentAnnotation, MarkupAnnotation, FileAttachment,
                              AnnotationType::FileAttachment, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(SoundAnnotation, MarkupAnnotation, Sound, AnnotationType::Sound, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(MovieAnnotation, Annotation, Movie, AnnotationType::Movie, true)
QIRA_PLAIN_ANNOTATION_WRAPPER(ScreenAnnotation, Annotation, Screen, AnnotationType::Screen, false)
QIRA_PLAIN_ANNOTATION_WRAPPER(WatermarkAnnotation, Annotation, Watermark, AnnotationType::Watermark, true)

#undef QIRA_PLAIN_ANNOTATION_WRAPPER

}  // namespace Corvane::Qira
